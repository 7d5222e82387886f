#include "common/SetupPermissionKind.h"

#include "base/EnumText.h"
#include "common/AppLocalization.h"

namespace quillora {

const QList<SetupPermissionKind>& allSetupPermissionKinds()
{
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
        return AppLocalization::localizedString(QStringLiteral("Screen Recording"));
    case SetupPermissionKind::inputMonitoring:
        return AppLocalization::localizedString(QStringLiteral("Input Monitoring"));
    case SetupPermissionKind::accessibility:
        return AppLocalization::localizedString(QStringLiteral("Accessibility"));
    }
    return {};
}

QString detail(SetupPermissionKind kind)
{
    switch (kind) {
    case SetupPermissionKind::screenRecording:
        return AppLocalization::localizedString(QStringLiteral("Creates window previews locally on this Mac."));
    case SetupPermissionKind::inputMonitoring:
        return AppLocalization::localizedString(
            QStringLiteral("Detects your keyboard shortcuts without recording typed keys."));
    case SetupPermissionKind::accessibility:
        return AppLocalization::localizedString(QStringLiteral("Finds and switches between open windows."));
    }
    return {};
}

QString privacyPaneAnchor(SetupPermissionKind kind)
{
    switch (kind) {
    case SetupPermissionKind::screenRecording:
        return QStringLiteral("Privacy_ScreenCapture");
    case SetupPermissionKind::inputMonitoring:
        return QStringLiteral("Privacy_ListenEvent");
    case SetupPermissionKind::accessibility:
        return QStringLiteral("Privacy_Accessibility");
    }
    return {};
}

} // namespace quillora
