#include "controls/KeyboardMediaMetadata.h"

#include "base/TextServices.h"

namespace quillora {

namespace {

// The value under `key` when it is a text; none for a missing key or a value of another type.
std::optional<QString> text(const QVariantMap& info, const QString& key)
{
    const auto it = info.constFind(key);
    if (it == info.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

// Trimmed, then cut by user-perceived characters so that no emoji or accented letter is split.
QString cleaned(const QString& value)
{
    const QString trimmed = TextServices::trimmed(value);
    const QStringList characters = TextServices::graphemeClusters(trimmed);
    if (characters.size() <= KeyboardMediaMetadata::maximumLength)
        return trimmed;
    return characters.mid(0, KeyboardMediaMetadata::maximumLength).join(QString());
}

} // namespace

std::optional<KeyboardMediaMetadata> KeyboardMediaMetadata::fromNotificationInfo(const QVariantMap& notificationInfo)
{
    if (text(notificationInfo, QStringLiteral("Player State")) != QStringLiteral("Playing"))
        return std::nullopt;
    const std::optional<QString> name = text(notificationInfo, QStringLiteral("Name"));
    if (!name)
        return std::nullopt;
    KeyboardMediaMetadata metadata;
    metadata.title = cleaned(*name);
    metadata.artist = cleaned(text(notificationInfo, QStringLiteral("Artist")).value_or(QString()));
    if (metadata.title.isEmpty())
        return std::nullopt;
    return metadata;
}

QString KeyboardMediaMetadata::label() const
{
    if (artist.isEmpty())
        return title;
    return title + QStringLiteral(" \u2014 ") + artist;
}

} // namespace quillora
