/*
 * Picks the first preferred rounded face that the font database lists and applies it to fonts.
 * choose matches candidates against installed families, family caches that result in a
 * function-local static on first use, and applied replaces only the family list.
 */
#include "common/RoundedFace.h"

#include <QFontDatabase>

namespace quillora::RoundedFace {

const QStringList& candidates()
{
    static const QStringList faces{QStringLiteral("SF Pro Rounded"), QStringLiteral("Nunito"),
                                   QStringLiteral("Varela Round"), QStringLiteral("M PLUS Rounded 1c"),
                                   QStringLiteral("Quicksand")};
    return faces;
}

std::optional<QString> choose(const QStringList& installed)
{
    // The outer loop runs over candidates, so preference order wins over the order of the
    // installed list.
    for (const QString& face : candidates())
        for (const QString& family : installed)
            if (family.compare(face, Qt::CaseInsensitive) == 0)
                return family;
    return std::nullopt;
}

std::optional<QString> family()
{
    static const std::optional<QString> found = choose(QFontDatabase::families());
    return found;
}

QFont applied(QFont font)
{
    if (const std::optional<QString> face = family())
        font.setFamilies({*face});
    return font;
}

} // namespace quillora::RoundedFace
