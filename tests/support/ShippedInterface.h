#pragma once

#include "base/UserDefaults.h"
#include "common/AppLocalization.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace quillora::test {

/// The program's own string tables as the process's interface texts, in English to begin with,
/// for as long as this lives (the shared localization is uninstalled again on destruction).
/// `localization().setLanguage` switches the language for a case.
class ShippedInterface {
public:
    ShippedInterface()
    {
        AppLocalization::Options english;
        english.preferredLanguages = QStringList{QStringLiteral("en")};
        m_localization = std::make_unique<AppLocalization>(m_defaults, english);
        AppLocalization::setShared(m_localization.get());
    }
    ~ShippedInterface() { AppLocalization::setShared(nullptr); }

    ShippedInterface(const ShippedInterface&) = delete;
    ShippedInterface& operator=(const ShippedInterface&) = delete;

    AppLocalization& localization() { return *m_localization; }

private:
    UserDefaults m_defaults;
    std::unique_ptr<AppLocalization> m_localization;
};

} // namespace quillora::test
