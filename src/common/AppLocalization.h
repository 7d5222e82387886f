#pragma once

#include <QString>
#include <QVariantList>

namespace quillora {

/// The interface language and the localized texts. Every user-visible text is an English key
/// looked up here; a missing translation shows the English text.
class AppLocalization {
public:
    /// The English text's translation in the interface language (the text itself when none).
    static QString localizedString(const QString& english);

    /// Looks the format up like `localizedString`, then fills in `arguments` in one pass.
    /// The format is always one of the program's own texts, never outside text.
    static QString format(const QString& englishFormat, const QVariantList& arguments);
};

} // namespace quillora
