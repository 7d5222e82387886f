#pragma once

#include <QObject>

#include <memory>

namespace quillora {

class LocalEventMonitor;

/// Delete mode of the launcher: on while Option is held. While started it follows the modifier
/// changes of this program's own windows; it does not read the modifiers at start, so an Option
/// already held counts only from the next modifier change. Main thread only.
class DeleteModeController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDeleteMode READ isDeleteMode NOTIFY isDeleteModeChanged)
public:
    explicit DeleteModeController(QObject* parent = nullptr);
    ~DeleteModeController() override;

    bool isDeleteMode() const { return m_deleteMode; }

    /// Begins following Option. Starting again while started keeps the one monitor.
    void start();
    /// Stops following Option and ends delete mode.
    void stop();
    bool isStarted() const { return m_monitor != nullptr; }

Q_SIGNALS:
    void isDeleteModeChanged(bool isDeleteMode);

private:
    void setDeleteMode(bool on);

    std::unique_ptr<LocalEventMonitor> m_monitor;
    bool m_deleteMode = false;
};

} // namespace quillora
