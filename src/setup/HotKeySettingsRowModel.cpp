/*
 * Keeps one shortcut row's recording session. The constructor takes bindings to the saved shortcut
 * and to a shared recording flag, plus an optional extra validator and message. beginRecording
 * copies the saved shortcut into a draft and raises the flag. Recorded shortcuts must pass the
 * fixed rule and the validator before they replace the draft. confirm writes the draft back
 * through the binding, or an empty shortcut after clearDraft, and then ends as cancel does, which
 * resets the draft state and lowers the flag. Every state change calls onChange through changed.
 */
#include "setup/HotKeySettingsRowModel.h"

#include "input/KeyEventCodes.h"

#include <bit>

namespace quillora {

HotKeySettingsRowModel::HotKeySettingsRowModel(SettingBinding<Shortcut> shortcut, SettingBinding<bool> isRecordingFlag,
                                               std::function<bool(const HotKeyShortcut&)> validatesShortcut,
                                               std::optional<QString> invalidShortcutMessage)
    : m_shortcut(std::move(shortcut)),
      m_isRecordingFlag(std::move(isRecordingFlag)),
      m_validatesShortcut(std::move(validatesShortcut)),
      m_invalidShortcutMessage(std::move(invalidShortcutMessage))
{ }

bool HotKeySettingsRowModel::passesFixedRule(const HotKeyShortcut& shortcut)
{
    // Modifier-only shortcuts count the set bits among the four modifier flags: two flags give 2
    // and pass, one gives 1 and fails. Other shortcuts are judged by isValidKeyShortcut.
    if (shortcut.isModifierOnly())
        return std::popcount(shortcut.modifierRawValue & ModifierFlag::fourModifierMask) >= 2;
    return shortcut.isValidKeyShortcut();
}

void HotKeySettingsRowModel::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    // Disabling mid-recording goes through cancel, which lowers the flag and notifies. Otherwise
    // only a notification is needed.
    if (!enabled && m_isRecording)
        cancel();
    else
        changed();
}

void HotKeySettingsRowModel::beginRecording()
{
    if (!m_isEnabled)
        return;
    // A repeated click keeps the draft and the message, and only renews the focus identifier
    // below.
    if (!m_isRecording) {
        m_isRecording = true;
        m_draftShortcut = m_shortcut.get();
        m_draftWasCleared = false;
        m_validationMessage.reset();
        // Up before the recorder exists, so no monitor acts on the first recorded key.
        m_isRecordingFlag.set(true);
    }
    m_focusID = QUuid::createUuid();
    changed();
}

void HotKeySettingsRowModel::handleRecordedShortcut(const HotKeyShortcut& shortcut)
{
    // The validator is optional, and an empty function counts as passing. A rejected shortcut
    // leaves the draft as it was.
    const bool accepted = passesFixedRule(shortcut) && (!m_validatesShortcut || m_validatesShortcut(shortcut));
    if (!accepted) {
        showValidationMessage();
        return;
    }
    m_draftShortcut = shortcut;
    m_draftWasCleared = false;
    m_validationMessage.reset();
    changed();
}

void HotKeySettingsRowModel::showValidationMessage()
{
    // Uses the owner's message when one was given, else the default text. The draft is not
    // touched.
    m_validationMessage = m_invalidShortcutMessage.value_or(defaultInvalidMessage());
    changed();
}

void HotKeySettingsRowModel::clearDraft()
{
    m_draftShortcut.reset();
    m_draftWasCleared = true;
    m_validationMessage.reset();
    changed();
}

void HotKeySettingsRowModel::confirm()
{
    // A cleared draft saves an empty shortcut. Otherwise it saves the draft, which beginRecording
    // seeded with the saved value.
    m_shortcut.set(m_draftWasCleared ? Shortcut() : m_draftShortcut);
    cancel();
}

void HotKeySettingsRowModel::cancel()
{
    m_isRecording = false;
    m_draftShortcut.reset();
    m_draftWasCleared = false;
    m_validationMessage.reset();
    m_isRecordingFlag.set(false);
    changed();
}

HotKeySettingsRowModel::Shortcut HotKeySettingsRowModel::displayedShortcut() const
{
    // A draft that is still empty while recording falls through to the saved shortcut below.
    if (m_isRecording) {
        if (m_draftWasCleared)
            return std::nullopt;
        if (m_draftShortcut)
            return m_draftShortcut;
    }
    return m_shortcut.get();
}

void HotKeySettingsRowModel::changed()
{
    if (onChange)
        onChange();
}

} // namespace quillora
