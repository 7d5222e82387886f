#pragma once

#include "common/AppLanguage.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <optional>

namespace quillora {

class UserDefaults;

/// The interface language and everything that follows from it: the language's folder in the
/// resource bundle, the locale for numbers, the layout direction and the localized texts. Every
/// user-visible text is an English key looked up here; a missing translation shows the English
/// text.
///
/// The program makes one instance at start-up, before anything shows a text, and installs it
/// with `setShared`; the static lookups (`localizedString`, `format`, ...) use that instance and,
/// while none is installed, behave as if the language were `System`. Nothing that depends on
/// the language is remembered between lookups, so a change takes effect at the next one.
///
/// The resource bundle is the folder "Quillora_Quillora.bundle" compiled into the program as Qt
/// resources; it holds one "<identifier>.lproj" folder per language with the table
/// "Localizable.strings".
class AppLocalization : public QObject {
    Q_OBJECT
    Q_PROPERTY(quillora::AppLanguage language READ language NOTIFY languageChanged)
public:
    struct Options {
        /// The folder that holds the language folders; empty means the compiled-in bundle.
        QString resourceBundle;
        /// The user's preferred interface languages, most preferred first; nothing means the
        /// system's (QLocale::system().uiLanguages()).
        std::optional<QStringList> preferredLanguages;
        /// The bundle's development localization, used when no preferred language matches.
        std::optional<QString> developmentLocalization = QStringLiteral("en");
    };

    /// Reads the language stored under "language"; a missing or unknown text gives `System`.
    explicit AppLocalization(UserDefaults& defaults, QObject* parent = nullptr);
    AppLocalization(UserDefaults& defaults, Options options, QObject* parent = nullptr);
    ~AppLocalization() override;

    AppLanguage language() const { return m_language.load(std::memory_order_relaxed); }

    /// Always stores the identifier under "language" (also when it is the current language);
    /// publishes `languageChanged` only when the language changes. Main thread.
    void setLanguage(AppLanguage language);

    /// Right-to-left when the interface locale's language is written right to left (among the
    /// fixed languages only Arabic; with `System` it follows the system identifier).
    Qt::LayoutDirection layoutDirection() const;

    /// The locale for numbers and other locale-dependent formatting: the chosen language's, or
    /// for `System` the system identifier's (the user's own locale when there is none).
    QLocale locale() const;

    /// Installs the instance the static lookups use (nullptr: none). The instance uninstalls
    /// itself when destroyed.
    static void setShared(AppLocalization* localization);
    static AppLocalization* shared();

    /// The compiled-in resource bundle, ":/Quillora_Quillora.bundle". It is part of the program,
    /// so it cannot go missing; should it ever be absent, the texts simply show in English.
    static QString packagedResourceBundle();

    /// The resource bundle of the shared instance (the compiled-in one when none is installed).
    static QString resourceBundle();

    /// The first of the bundle's localizations that matches the user's preferred languages, else
    /// the development localization ("en"); nothing when there is neither.
    static std::optional<QString> systemResourceIdentifier();

    /// The folder of the interface language: "<identifier>.lproj" in the resource bundle, tried
    /// with the identifier unchanged, then lower-cased; the resource bundle itself when neither
    /// exists (or for `System` without a system identifier).
    static QString localizedBundle();

    /// The interface locale of the shared instance (as `locale()`).
    static QLocale interfaceLocale();

    /// The English text's translation in the interface language: the table "Localizable" of the
    /// language folder; the English text itself when the table has no (or an empty) entry.
    /// Any thread.
    static QString localizedString(const QString& english);

    /// Looks the format up like `localizedString`, then fills in `arguments` in one pass with the
    /// interface locale's digits. The format is always one of the program's own texts, never
    /// outside text. Any thread.
    static QString format(const QString& englishFormat, const QVariantList& arguments);

Q_SIGNALS:
    /// Emitted after `language` changed; carries the new language.
    void languageChanged(quillora::AppLanguage language);

private:
    friend struct AppLocalizationAccess;

    UserDefaults& m_defaults;
    const Options m_options;
    std::atomic<AppLanguage> m_language{AppLanguage::System};
};

} // namespace quillora
