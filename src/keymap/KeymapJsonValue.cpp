#include "keymap/KeymapJsonValue.h"

#include "base/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace quillora::KeymapJsonValue {

std::optional<QJsonObject> readObject(const UserDefaults& defaults, const QString& key)
{
    const std::optional<QByteArray> data = defaults.dataValue(key);
    if (!data)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

void writeObject(UserDefaults& defaults, const QString& key, const QJsonObject& object)
{
    // Texts and whole numbers always encode: a text that is not valid UTF-16 (a lone surrogate)
    // is written as a \u escape and reads back the same.
    defaults.setData(key, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace quillora::KeymapJsonValue
