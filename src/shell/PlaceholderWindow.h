#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

namespace quillora {

/// A plain titled, closable window that holds the place of one of the program's own windows
/// (the settings form, the tour) until that window's real content exists: the program's icon and
/// a heading. Closing it hides it (it is kept for the next show) and calls `onClose`.
class PlaceholderWindow : public QWidget {
    Q_OBJECT
public:
    PlaceholderWindow(const QString& title, const QString& heading, const QSize& size, std::function<void()> onClose,
                      QWidget* parent = nullptr);

    /// Shows the window centred on its screen and in front, ready for keys.
    void present();

    QString heading() const { return m_heading; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_heading;
    std::function<void()> m_onClose;
};

} // namespace quillora
