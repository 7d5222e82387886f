#include "common/AppLocalization.h"

#include "base/LocalizedFormat.h"
#include "base/UserDefaults.h"
#include "common/StringsTable.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace quillora {

Q_LOGGING_CATEGORY(lcLocalization, "Quillora.Localization")

namespace {

const QString kLanguageKey = QStringLiteral("language");
const QString kTableFile = QStringLiteral("Localizable.strings");
const QString kFolderSuffix = QStringLiteral(".lproj");

std::atomic<AppLocalization*> g_shared{nullptr};

// Everything a lookup depends on, taken from one instance (or the defaults when none is
// installed). The results are worked out again on every lookup.
struct Resolver {
    QString root;
    std::optional<QStringList> preferredLanguages;
    std::optional<QString> developmentLocalization;
    AppLanguage language = AppLanguage::System;

    QStringList preferred() const { return preferredLanguages ? *preferredLanguages : QLocale::system().uiLanguages(); }

    // The bundle's localizations: the names of its "*.lproj" folders without the extension.
    QStringList localizations() const;

    std::optional<QString> systemIdentifier() const
    {
        if (auto match = preferredLocalization(localizations(), preferred()))
            return match;
        return developmentLocalization;
    }

    // The first preferred language that matches one of the localizations, as that localization.
    static std::optional<QString> preferredLocalization(const QStringList& available, const QStringList& preferred);

    // A preferred language matches a localization with the same tag, or else one of the same
    // language and script ("fr-CA" -> "fr", "zh-TW" -> "zh-Hant", but never "zh-TW" -> "zh-Hans"),
    // preferring the one of the same region.
    static std::optional<QString> bestLocalization(const QStringList& available, QString wanted)
    {
        wanted = wanted.trimmed().replace(u'_', u'-');
        if (wanted.isEmpty())
            return std::nullopt;
        for (const QString& name : available)
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                return name;

        const QLocale want(wanted);
        if (want.language() == QLocale::C || want.language() == QLocale::AnyLanguage)
            return std::nullopt; // "C", "POSIX" and unknown tags
        std::optional<QString> best;
        for (const QString& name : available) {
            const QLocale have(name);
            if (have.language() != want.language() || have.script() != want.script())
                continue;
            if (!best || have.territory() == want.territory())
                best = name;
            if (have.territory() == want.territory())
                break;
        }
        return best;
    }

    std::optional<QString> languageFolder(const QString& identifier) const
    {
        for (const QString& name : {identifier, identifier.toLower()}) {
            if (name.isEmpty())
                continue;
            const QString path = root + u'/' + name + kFolderSuffix;
            if (QFileInfo(path).isDir())
                return path;
        }
        return std::nullopt;
    }

    std::optional<QString> identifier() const
    {
        if (language == AppLanguage::System)
            return systemIdentifier();
        return toString(language);
    }

    QString localizedBundle() const
    {
        if (const auto id = identifier())
            if (auto folder = languageFolder(*id))
                return *folder;
        return root;
    }

    QLocale locale() const
    {
        if (const auto id = identifier())
            return QLocale(*id);
        return QLocale::system();
    }

    // The folder whose table answers: the language folder, or when that is the bundle itself,
    // the bundle's own choice, which follows the system's preferences.
    QString tableFolder() const
    {
        const QString bundle = localizedBundle();
        if (bundle != root || language == AppLanguage::System)
            return bundle;
        if (const auto id = systemIdentifier())
            if (auto folder = languageFolder(*id))
                return *folder;
        return root;
    }
};

QStringList listLocalizations(const QString& root)
{
    QStringList names =
        QDir(root).entryList({QStringLiteral("*") + kFolderSuffix}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (QString& name : names)
        name.chop(kFolderSuffix.size());
    names.removeAll(QStringLiteral("Base"));
    return names;
}

// Listing a folder costs far more than the rest of a lookup. Compiled-in resources cannot change
// while the program runs, so their listing is taken once; a folder on disk is listed every time.
QStringList Resolver::localizations() const
{
    if (!root.startsWith(u':'))
        return listLocalizations(root);
    static QMutex mutex;
    static QHash<QString, QStringList> listings;
    QMutexLocker lock(&mutex);
    auto it = listings.find(root);
    if (it == listings.end())
        it = listings.insert(root, listLocalizations(root));
    return *it;
}

// Matching is a pure function of the two lists but builds a locale per localization, so the
// answers are remembered by their inputs; a change of either list gives a new answer at once.
std::optional<QString> Resolver::preferredLocalization(const QStringList& available, const QStringList& preferred)
{
    static QMutex mutex;
    static QHash<QString, std::optional<QString>> answers;
    const QString key = available.join(u'\n') + u'\x1f' + preferred.join(u'\n');
    {
        QMutexLocker lock(&mutex);
        if (const auto it = answers.constFind(key); it != answers.cend())
            return *it;
    }
    std::optional<QString> answer;
    for (const QString& wanted : preferred)
        if ((answer = bestLocalization(available, wanted)))
            break;
    QMutexLocker lock(&mutex);
    if (answers.size() >= 64) // preferences barely change; this only bounds a pathological caller
        answers.clear();
    answers.insert(key, answer);
    return answer;
}

Resolver defaultResolver()
{
    return Resolver{AppLocalization::packagedResourceBundle(), std::nullopt, QStringLiteral("en"), AppLanguage::System};
}

// Parsed tables by file path. The tables are read-only data shipped with the program, so each is
// parsed once; which table a lookup uses is still decided afresh every time.
class TableCache {
public:
    std::shared_ptr<const StringsTable> table(const QString& path)
    {
        {
            QMutexLocker lock(&m_mutex);
            if (const auto it = m_tables.constFind(path); it != m_tables.cend())
                return *it;
        }
        auto parsed = std::make_shared<const StringsTable>(StringsTable::load(path));
        QMutexLocker lock(&m_mutex);
        return *m_tables.insert(path, std::move(parsed));
    }

private:
    QMutex m_mutex;
    QHash<QString, std::shared_ptr<const StringsTable>> m_tables;
};

TableCache& tableCache()
{
    static TableCache cache;
    return cache;
}

// An empty translation counts as missing: the interface never shows a blank text.
QString lookUp(const Resolver& resolver, const QString& english)
{
    const auto table = tableCache().table(resolver.tableFolder() + u'/' + kTableFile);
    const auto value = table->value(english);
    return value && !value->isEmpty() ? *value : english;
}

} // namespace

// Reaches the resolver of the shared instance without widening the public interface.
struct AppLocalizationAccess {
    static Resolver resolver(const AppLocalization& l)
    {
        return Resolver{l.m_options.resourceBundle.isEmpty() ? AppLocalization::packagedResourceBundle()
                                                             : l.m_options.resourceBundle,
                        l.m_options.preferredLanguages, l.m_options.developmentLocalization, l.language()};
    }

    static Resolver current()
    {
        const AppLocalization* shared = g_shared.load(std::memory_order_acquire);
        return shared ? resolver(*shared) : defaultResolver();
    }
};

AppLocalization::AppLocalization(UserDefaults& defaults, QObject* parent)
    : AppLocalization(defaults, Options{}, parent)
{ }

AppLocalization::AppLocalization(UserDefaults& defaults, Options options, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_options(std::move(options))
{
    const auto stored = defaults.stringValue(kLanguageKey);
    if (const auto language = stored ? appLanguageFromString(*stored) : std::nullopt)
        m_language.store(*language);
}

AppLocalization::~AppLocalization()
{
    AppLocalization* self = this;
    g_shared.compare_exchange_strong(self, nullptr);
}

void AppLocalization::setLanguage(AppLanguage language)
{
    m_defaults.setString(kLanguageKey, toString(language));
    if (m_language.exchange(language) == language)
        return;
    Q_EMIT languageChanged(language);
}

Qt::LayoutDirection AppLocalization::layoutDirection() const
{
    return locale().textDirection() == Qt::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
}

QLocale AppLocalization::locale() const
{
    return AppLocalizationAccess::resolver(*this).locale();
}

void AppLocalization::setShared(AppLocalization* localization)
{
    g_shared.store(localization, std::memory_order_release);
}

AppLocalization* AppLocalization::shared()
{
    return g_shared.load(std::memory_order_acquire);
}

QString AppLocalization::packagedResourceBundle()
{
    static const QString path = [] {
        const QString p = QStringLiteral(":/Quillora_Quillora.bundle");
        // The tables are compiled in, so this only fails in a broken build; the texts then show
        // in English rather than the program refusing to start.
        if (!QFileInfo(p).isDir())
            qCWarning(lcLocalization, "The resource bundle %s is missing; texts show in English", qPrintable(p));
        return p;
    }();
    return path;
}

QString AppLocalization::resourceBundle()
{
    return AppLocalizationAccess::current().root;
}

std::optional<QString> AppLocalization::systemResourceIdentifier()
{
    return AppLocalizationAccess::current().systemIdentifier();
}

QString AppLocalization::localizedBundle()
{
    return AppLocalizationAccess::current().localizedBundle();
}

QLocale AppLocalization::interfaceLocale()
{
    return AppLocalizationAccess::current().locale();
}

QString AppLocalization::localizedString(const QString& english)
{
    return lookUp(AppLocalizationAccess::current(), english);
}

QString AppLocalization::format(const QString& englishFormat, const QVariantList& arguments)
{
    const Resolver resolver = AppLocalizationAccess::current();
    return formatPrintf(lookUp(resolver, englishFormat), arguments, resolver.locale());
}

} // namespace quillora
