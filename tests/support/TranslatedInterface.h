#pragma once

#include "base/UserDefaults.h"
#include "common/AppLocalization.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace quillora::test {

/// Makes the process's interface language one whose "Localizable" table is `table`, for the
/// length of a test (the shared localization is uninstalled again on destruction).
class TranslatedInterface {
public:
    explicit TranslatedInterface(const QByteArray& table, const QString& language = QStringLiteral("de"))
    {
        QDir(m_dir.path()).mkpath(language + QStringLiteral(".lproj"));
        QFile file(m_dir.filePath(language + QStringLiteral(".lproj/Localizable.strings")));
        if (file.open(QIODevice::WriteOnly))
            file.write(table);
        file.close();
        AppLocalization::Options options;
        options.resourceBundle = m_dir.path();
        options.preferredLanguages = QStringList{language};
        m_localization = std::make_unique<AppLocalization>(m_defaults, options);
        AppLocalization::setShared(m_localization.get());
    }
    ~TranslatedInterface() { AppLocalization::setShared(nullptr); }

    TranslatedInterface(const TranslatedInterface&) = delete;
    TranslatedInterface& operator=(const TranslatedInterface&) = delete;

private:
    QTemporaryDir m_dir;
    UserDefaults m_defaults;
    std::unique_ptr<AppLocalization> m_localization;
};

} // namespace quillora::test
