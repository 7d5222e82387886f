#pragma once

#include <QString>

#include <optional>

namespace quillora {

/// Rules on when global input must stay off.
namespace GlobalInputSafetyPolicy {

/// Whether a system permission interface is frontmost, given the frontmost application's bundle
/// identifier. No frontmost application, or one without an identifier (none or empty), counts as
/// one: while we cannot tell what has the keyboard, we keep our hands off it. Identifiers are
/// compared exactly, case included.
bool isPermissionUIFrontmost(const std::optional<QString>& bundleIdentifier);

} // namespace GlobalInputSafetyPolicy
} // namespace quillora
