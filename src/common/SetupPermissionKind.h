#pragma once

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillora {

/// The three privacy permissions the program needs. The raw texts are the case names; the order
/// of the cases is the order in which the permissions are listed everywhere.
enum class SetupPermissionKind { screenRecording, inputMonitoring, accessibility };

/// Every kind, in listing order.
const QList<SetupPermissionKind>& allSetupPermissionKinds();

/// The raw text ("screenRecording", "inputMonitoring", "accessibility").
QString toString(SetupPermissionKind kind);

/// The kind whose raw text is exactly `text` (case-sensitive); none for any other text.
std::optional<SetupPermissionKind> setupPermissionKindFromString(QStringView text);

/// The kind's name in the interface language.
QString title(SetupPermissionKind kind);

/// One sentence on what the program does with the permission, in the interface language.
QString detail(SetupPermissionKind kind);

/// The anchor of the permission's list in the Privacy & Security pane ("Privacy_ScreenCapture", …).
QString privacyPaneAnchor(SetupPermissionKind kind);

inline size_t qHash(SetupPermissionKind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace quillora

Q_DECLARE_METATYPE(quillora::SetupPermissionKind)
