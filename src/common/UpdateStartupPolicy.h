#pragma once

#include <QVariantMap>

namespace quillora {

/// Whether self-updating may run at all in this process.
namespace UpdateStartupPolicy {

/// Never in a debug build, nor when the bundle information holds "QuilloraLocalDevelopment" as
/// the Boolean true (a text does not count); otherwise only with a non-empty feed address text
/// under the updater's feed-address key.
bool canStart(bool isDebugBuild, const QVariantMap& bundleInfo);

} // namespace UpdateStartupPolicy

} // namespace quillora
