/*
 * Gives each of the three permission kinds its listing order, raw text, localized title and
 * detail, and the privacy-pane anchor used to open its settings list. Parsing searches
 * allSetupPermissionKinds through enumFromText, so a new kind must be added to that list as well
 * as to each switch here.
 */
#include "common/SetupPermissionKind.h"

#include "base/EnumText.h"
#include "common/SetupCopy.h"

namespace quillora {

const QList<SetupPermissionKind>& allSetupPermissionKinds()
{
    // This order is the listing order the header promises, and the order in which parsing
    // searches.
    static const QList<SetupPermissionKind> kinds{
        SetupPermissionKind::screenRecording, SetupPermissionKind::inputMonitoring, SetupPermissionKind::accessibility};
    return kinds;
}

QString toString(SetupPermissionKind kind)
{
    switch (kind) {
    case SetupPermissionKind::screenRecording:
        return QStringLiteral("screenRecording");
    case SetupPermissionKind::inputMonitoring:
        return QStringLiteral("inputMonitoring");
    case SetupPermissionKind::accessibility:
        return QStringLiteral("accessibility");
    }
    // Reached only by an integer cast outside the three cases, which gives an empty text.
    return {};
}

std::optional<SetupPermissionKind> setupPermissionKindFromString(QStringView text)
{
    return enumFromText(text, allSetupPermissionKinds());
}

QString title(SetupPermissionKind kind)
{
    switch (kind) {
    case SetupPermissionKind::screenRecording:
        // Titles and details come from SetupCopy, so their English texts also serve as translation
        // keys.
        return localized(SetupCopy::screenRecordingTitle);
    case SetupPermissionKind::inputMonitoring:
        return localized(SetupCopy::inputMonitoringTitle);
    case SetupPermissionKind::accessibility:
        return localized(SetupCopy::accessibilityTitle);
    }
    return {};
}

QString detail(SetupPermissionKind kind)
{
    switch (kind) {
    case SetupPermissionKind::screenRecording:
        return localized(SetupCopy::screenRecordingDetail);
    case SetupPermissionKind::inputMonitoring:
        return localized(SetupCopy::inputMonitoringDetail);
    case SetupPermissionKind::accessibility:
        return localized(SetupCopy::accessibilityDetail);
    }
    return {};
}

QString privacyPaneAnchor(SetupPermissionKind kind)
{
    switch (kind) {
    case SetupPermissionKind::screenRecording:
        // The monitor's default request passes these anchors to SetupPermissions::openPrivacyPane.
        return QStringLiteral("Privacy_ScreenCapture");
    case SetupPermissionKind::inputMonitoring:
        return QStringLiteral("Privacy_ListenEvent");
    case SetupPermissionKind::accessibility:
        return QStringLiteral("Privacy_Accessibility");
    }
    return {};
}

} // namespace quillora
