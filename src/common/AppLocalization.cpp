#include "common/AppLocalization.h"

#include "base/LocalizedFormat.h"

namespace quillora {

QString AppLocalization::localizedString(const QString& english)
{
    return english;
}

QString AppLocalization::format(const QString& englishFormat, const QVariantList& arguments)
{
    return formatPrintf(localizedString(englishFormat), arguments);
}

} // namespace quillora
