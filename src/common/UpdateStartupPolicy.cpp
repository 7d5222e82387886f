/*
 * Decides from the build type and the bundle information whether self-updating may start.
 */
#include "common/UpdateStartupPolicy.h"

#include "platform/Updater.h"

namespace quillora::UpdateStartupPolicy {

bool canStart(bool isDebugBuild, const QVariantMap& bundleInfo)
{
    if (isDebugBuild)
        return false;
    const QVariant localDevelopment = bundleInfo.value(QStringLiteral("QuilloraLocalDevelopment"));
    // Only a real Boolean true stops it; the text "true" has another type id and is ignored.
    if (localDevelopment.typeId() == QMetaType::Bool && localDevelopment.toBool())
        return false;
    const QVariant feed = bundleInfo.value(QString::fromLatin1(platform::Updater::feedAddressKey));
    // A missing key gives an invalid variant, whose type is not QString, so updating stays off.
    return feed.typeId() == QMetaType::QString && !feed.toString().isEmpty();
}

} // namespace quillora::UpdateStartupPolicy
