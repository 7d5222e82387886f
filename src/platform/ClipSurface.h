#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace quillora::platform {

/// Where a clip player shows its pictures: the picture it is given, whole and centred with its
/// proportions kept (letterboxed), on a dark frame; without a picture, the caption (if any) in
/// the middle of the frame. Clip players of every kind share it. Main thread.
class ClipSurface : public QWidget {
    Q_OBJECT
public:
    explicit ClipSurface(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    QImage picture() const { return m_picture; }
    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }

    /// Where a picture of `pictureSize` is drawn in `frame`: as large as fits, centred.
    static QRectF letterboxed(const QSizeF& pictureSize, const QRectF& frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    QString m_caption;
};

} // namespace quillora::platform
