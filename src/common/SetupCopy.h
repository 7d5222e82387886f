#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariantList>

#include <optional>

namespace quillora {

/// The English texts of the setup surfaces (the tour, the permission rows and guide, the settings
/// form's setup section, the commands that open the tour). Each raw value is the English text and
/// at the same time its key in the "Localizable" tables, so the raw values are case-sensitive and
/// must stay character for character as they are; no two are equal.
enum class SetupCopy {
    getStarted,
    getStartedCommand,
    openSettings,
    allowed,
    setUpLater,
    skipTour,
    readyTitle,
    readyDetail,
    setUpPermission,
    dragToAllow,
    welcomeTitle,
    welcomeDetail,
    keymapTitle,
    keymapDetail,
    windowsTitle,
    windowsDetail,
    launcherTitle,
    launcherDetail,
    permissionsTitle,
    permissionsDetail,
    back,
    done,
    continueTour,
    stepOfTotal,
    showKeymap,
    showWindowSwitcher,
    showLaunchpad,
    fourFingerPinch,
    fiveFingerPinch,
    startAtLogin,
    setUp,
    screenRecordingTitle,
    screenRecordingDetail,
    inputMonitoringTitle,
    inputMonitoringDetail,
    accessibilityTitle,
    accessibilityDetail,
};

/// Every case, in declaration order.
const QList<SetupCopy>& allSetupCopies();

/// The English text, e.g. "Get Started…" (with U+2026).
QString rawValue(SetupCopy copy);

/// The case whose English text is exactly `text`; none for any other text.
std::optional<SetupCopy> setupCopyFromRawValue(QStringView text);

/// The text in the interface language; the English text where the language's table has none.
QString localized(SetupCopy copy);

/// The text with placeholders ("%@" a text, "%lld" a whole number, in order) in the interface
/// language, filled with `arguments` in that language's locale and in the translation's own
/// argument order.
QString formatted(SetupCopy copy, const QVariantList& arguments);

} // namespace quillora
