#pragma once

#include <QImage>
#include <QPoint>
#include <QUrl>
#include <QWidget>

class QLabel;
class QMimeData;

namespace quillora {

/// The permission guide's chip: the program's icon and name with a hand symbol, on a faint
/// rounded ground. Dragging anywhere on it drags the program's bundle as a file URL, which the
/// settings application's permission list accepts. Main thread.
class PermissionGuideDragChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 10;
    static constexpr int spacing = 12;
    static constexpr int iconSize = 32;
    static constexpr qreal cornerRadius = 10;
    static constexpr qreal fillOpacity = 0.06;
    static constexpr qreal borderOpacity = 0.08;

    PermissionGuideDragChip(const QUrl& appURL, const QImage& icon, const QString& name, QWidget* parent = nullptr);

    QUrl appURL() const { return m_appURL; }
    /// What a drag carries: the bundle's file URL alone.
    QMimeData* makeMimeData() const;
    QLabel* nameLabel() const { return m_name; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QUrl m_appURL;
    QImage m_icon;
    QLabel* m_name = nullptr;
    QPoint m_pressPosition;
    bool m_pressed = false;
};

} // namespace quillora
