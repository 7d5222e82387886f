#pragma once

#include "input/HotKeyShortcut.h"
#include "setup/SettingBinding.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace quillora {

/// The recording state of one shortcut row in the settings: the saved shortcut and the
/// recording flag are the owner's (two-way bindings); the draft, the cleared state, the message
/// about a rejected shortcut and the focus identifier are the row's own.
///
/// Recording starts with the draft set to the saved shortcut; accepted shortcuts replace the
/// draft, rejected ones only set the message; confirming saves the draft (none after a clear),
/// cancelling saves nothing. The recording flag is up exactly while recording runs, so that the
/// global shortcut monitors ignore the keys being recorded. Main thread.
class HotKeySettingsRowModel {
public:
    using Shortcut = std::optional<HotKeyShortcut>;

    /// The default message about a rejected shortcut.
    static QString defaultInvalidMessage() { return QStringLiteral("Use two modifiers, or include a key"); }

    /// `validatesShortcut` is the owner's extra rule (none: every shortcut passes);
    /// `invalidShortcutMessage` an English text shown instead of the default message.
    HotKeySettingsRowModel(SettingBinding<Shortcut> shortcut, SettingBinding<bool> isRecordingFlag,
                           std::function<bool(const HotKeyShortcut&)> validatesShortcut = {},
                           std::optional<QString> invalidShortcutMessage = std::nullopt);

    /// Whether a shortcut passes the rule every row applies: a modifier-only shortcut needs two
    /// or more of the four modifiers; a key needs Control, Option or Command, or is F1 to F20.
    static bool passesFixedRule(const HotKeyShortcut& shortcut);

    bool isEnabled() const { return m_isEnabled; }
    /// Turning the row off while recording ends the recording without saving.
    void setEnabled(bool enabled);

    bool isRecording() const { return m_isRecording; }
    Shortcut draftShortcut() const { return m_draftShortcut; }
    bool draftWasCleared() const { return m_draftWasCleared; }
    /// The English text of the message about the last rejected shortcut.
    std::optional<QString> validationMessage() const { return m_validationMessage; }
    QUuid focusID() const { return m_focusID; }
    /// The saved shortcut, read through the binding.
    Shortcut savedShortcut() const { return m_shortcut.get(); }

    /// The row's click: nothing while disabled; otherwise starts recording (draft = the saved
    /// shortcut, flag up) unless it runs already, and in every case renews the focus identifier
    /// so that the recorder takes the keyboard focus again.
    void beginRecording();
    /// A shortcut the recorder captured: drafted when it passes both rules, else the message.
    void handleRecordedShortcut(const HotKeyShortcut& shortcut);
    void showValidationMessage();
    void clearDraft();
    /// Saves none after a clear, else the draft; then ends as `cancel` does.
    void confirm();
    /// Ends recording without saving and lowers the flag.
    void cancel();

    /// While recording: none after a clear, else the draft when there is one; otherwise the
    /// saved shortcut.
    Shortcut displayedShortcut() const;

    /// Runs after every change of the row's state (the view redraws).
    std::function<void()> onChange;

private:
    void changed();

    SettingBinding<Shortcut> m_shortcut;
    SettingBinding<bool> m_isRecordingFlag;
    std::function<bool(const HotKeyShortcut&)> m_validatesShortcut;
    std::optional<QString> m_invalidShortcutMessage;
    bool m_isEnabled = true;

    bool m_isRecording = false;
    Shortcut m_draftShortcut;
    bool m_draftWasCleared = false;
    std::optional<QString> m_validationMessage;
    QUuid m_focusID = QUuid::createUuid();
};

} // namespace quillora
