#pragma once

#include "input/HotKeyShortcut.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillora {

class HotKeyRecorderNSView;
class Scheduler;

/// Places a shortcut recorder in a form: the owner lays it over the control that shows the
/// shortcut being recorded (clicks pass through to that control), shows it while recording
/// and removes it when recording ends. Each `updateRecorder` hands the recorder the owner's
/// current callbacks; a new focus identifier gives the recorder the keyboard focus again.
class HotKeyRecorderView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const HotKeyShortcut&)> onShortcut;
        std::function<void()> onCancel;
        /// None: the recorder does not offer clearing.
        std::function<void()> onClear;
        std::function<void()> onConfirm;
        std::function<void()> onInvalid;
    };

    HotKeyRecorderView(Scheduler& scheduler, const QUuid& focusID, Callbacks callbacks, QWidget* parent = nullptr);

    /// The owner's new state: copies the callbacks into the recorder and, when `focusID` differs
    /// from the last one seen, asks (on a later main-thread turn) for the recorder's focus.
    void updateRecorder(const QUuid& focusID, Callbacks callbacks);

    QUuid focusID() const { return m_focusID; }
    std::optional<QUuid> lastFocusID() const { return m_lastFocusID; }
    HotKeyRecorderNSView* recorder() const { return m_recorder; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    HotKeyRecorderNSView* m_recorder;
    QUuid m_focusID;
    std::optional<QUuid> m_lastFocusID;
};

} // namespace quillora
