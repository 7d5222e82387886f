#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace quillora {

class LocalEventMonitor;

/// Reports right-clicks on a widget of the Keymap (a key) without taking part in event handling:
/// an application-local monitor sees every right-button press of the program and, while enabled,
/// calls `onRightClick` for one in the widget's own window that lands inside the widget's
/// rectangle. The press always goes on to whatever is under the pointer.
///
/// The monitor exists exactly while the widget is in a window (has a parent, so that its top
/// level is a window other than itself): it is put in when the widget or one of its ancestors
/// comes into a window, replaced when it moves to another one, and removed when it leaves or is
/// destroyed. Each press is judged once, on its way into the window. Lives as long as the
/// widget, as its child. Main thread only.
class KeyRightClickMonitor : public QObject {
    Q_OBJECT
public:
    explicit KeyRightClickMonitor(QWidget& widget, bool isEnabled = false, std::function<void()> onRightClick = {});
    ~KeyRightClickMonitor() override;

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled) { m_isEnabled = enabled; }
    /// Called for a right-click inside the widget. It may destroy the widget, and this monitor
    /// with it.
    void setOnRightClick(std::function<void()> action) { m_onRightClick = std::move(action); }

    /// Whether a monitor is installed now.
    bool isMonitoring() const { return m_monitor != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Follows the widget into its current window: a new monitor when the window changed, none
    /// without a window, and a watch on every ancestor, whose moves move the widget too.
    void windowMaybeChanged();
    void stopMonitoring();
    /// Whether `event`, delivered to `receiver`, is a right-click to report.
    bool isRightClickInside(QObject* receiver, QEvent* event) const;

    QPointer<QWidget> m_widget;
    bool m_isEnabled = false;
    std::function<void()> m_onRightClick;
    std::unique_ptr<LocalEventMonitor> m_monitor;
    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_watched;
};

} // namespace quillora
