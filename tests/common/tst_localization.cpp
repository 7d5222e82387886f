/*
 * Checks the application's language choice and string lookup: how a language is named, stored in
 * and read back from user defaults, how the resource folder for it is chosen, and how translated
 * texts and formats are looked up. Most tests build a UserDefaults, construct an AppLocalization
 * on it, optionally with Options pointing at a temporary bundle or a preferred-language list, and
 * install it with SharedLocalization so the static lookups use it. The last tests check the
 * packaged tables against the German one and check that a damaged table still allows lookups.
 */
#include "base/UserDefaults.h"
#include "common/AppLanguage.h"
#include "common/AppLocalization.h"
#include "common/StringsTable.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

// Lets these types sit in QTest data columns and in QVariant, so signal arguments can be read back
// with value<AppLanguage>().
Q_DECLARE_METATYPE(quillora::AppLanguage)
Q_DECLARE_METATYPE(std::optional<QString>)

// QtTest finds our toString(AppLanguage) (a QString) before its own char* formatters, so the
// tests compare languages by their identifiers, which also reads better when one fails.

namespace {

// Installs a localization as the process's shared one for the length of a test.
struct SharedLocalization {
    // The destructor clears the shared pointer, so a test that fails midway still leaves no
    // instance installed for the next one.
    explicit SharedLocalization(AppLocalization& l) { AppLocalization::setShared(&l); }
    ~SharedLocalization() { AppLocalization::setShared(nullptr); }
};

// A resource bundle on disk with the given language folders, each with its own table.
struct BundleFolder {
    // Deleted with its contents when the struct is destroyed, so each test starts from a fresh
    // bundle.
    QTemporaryDir dir;

    // Creates the folder with the .lproj suffix and writes the bytes as its Localizable.strings; a
    // QVERIFY failing here returns only from this helper, and the caller carries on.
    void addLanguage(const QString& folder, const QByteArray& table)
    {
        QVERIFY(QDir(dir.path()).mkpath(folder + QStringLiteral(".lproj")));
        QFile file(dir.filePath(folder + QStringLiteral(".lproj/Localizable.strings")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(table);
    }

    // Options that make the localization read this bundle, with the given list standing in for the
    // system's preferred languages.
    AppLocalization::Options options(QStringList preferred) const
    {
        AppLocalization::Options o;
        o.resourceBundle = dir.path();
        o.preferredLanguages = std::move(preferred);
        return o;
    }
};

// Options with only the preferred languages set and the resource bundle left unset, which the
// tests use for the packaged tables.
AppLocalization::Options packaged(QStringList preferred)
{
    AppLocalization::Options o;
    o.preferredLanguages = std::move(preferred);
    return o;
}

// The placeholders of a format, in the order of the arguments they take ("%2$lld" counts as the
// second argument whatever its place in the text).
QStringList placeholdersByArgument(const QString& format)
{
    // Group 1 holds an explicit argument number and group 2 the conversion letter; flags, width,
    // precision and length are matched but dropped, so "%lld" and "%d" both read as "d".
    static const QRegularExpression placeholder(QStringLiteral(
        "%(?:([1-9][0-9]*)\\$)?[-+ 0#']*[0-9]*(?:\\.[0-9]+)?(?:hh|h|ll|l|q|L|z|t|j)?([@sdiuxXocCfFeEgG%])"));
    QMap<int, QString> byArgument;
    int next = 1;
    auto it = placeholder.globalMatch(format);
    while (it.hasNext()) {
        const auto m = it.next();
        // "%%" is a literal percent and takes no argument.
        if (m.captured(2) == QLatin1String("%"))
            continue;
        // Unnumbered placeholders count up from 1 in text order; a numbered one takes its own slot
        // without moving the counter. E.g. "%2$@ %1$lld" gives {1: d, 2: @}, the same as "%lld
        // %@".
        const int position = m.captured(1).isEmpty() ? next++ : m.captured(1).toInt();
        byArgument.insert(position, m.captured(2));
    }
    // QMap values come in key order, so the result lists conversions by argument number; a
    // repeated number keeps only the last match.
    return byArgument.values();
}

// The language identifiers in picker order after "system"; the packaged bundle must also hold one
// .lproj folder for each.
const QStringList kFixedLanguageIdentifiers = {
    QStringLiteral("en"), QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("fr"),
    QStringLiteral("de"), QStringLiteral("ja"),      QStringLiteral("es-ES"),   QStringLiteral("nl"),
    QStringLiteral("ko"), QStringLiteral("pl"),      QStringLiteral("sv"),      QStringLiteral("ar"),
    QStringLiteral("it"), QStringLiteral("pt"),      QStringLiteral("vi"),      QStringLiteral("th")};

} // namespace

class TestLocalization : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Drops any shared instance an earlier test left, so each test starts with lookups following
    // the system.
    void init() { AppLocalization::setShared(nullptr); }

    void languagesRoundTripInPickerOrder()
    {
        const auto& all = allAppLanguages();
        // The first entry is the system choice; the remaining ones must match the fixed list
        // exactly and in order.
        QCOMPARE(toString(all.front()), QStringLiteral("system"));
        QStringList identifiers;
        for (std::size_t i = 1; i < all.size(); ++i)
            identifiers << toString(all[i]);
        QCOMPARE(identifiers, kFixedLanguageIdentifiers);
        for (const AppLanguage language : all)
            QCOMPARE(appLanguageFromString(toString(language)), std::optional(language));
        // Display name keys are English texts used as table keys, not identifiers.
        QCOMPARE(displayNameKey(AppLanguage::SpanishSpain), QStringLiteral("Spanish (Spain)"));
        QCOMPARE(displayNameKey(AppLanguage::EnglishUS), QStringLiteral("English (U.S.)"));
    }

    void unknownIdentifiersGiveNoLanguage_data()
    {
        QTest::addColumn<QString>("text");
        // Identifiers match exactly: no case folding, no region fallback, no display names, no
        // trimming.
        QTest::newRow("empty") << QString();
        QTest::newRow("other case") << QStringLiteral("zh-hans");
        QTest::newRow("region variant") << QStringLiteral("en-US");
        QTest::newRow("display name") << QStringLiteral("French");
        QTest::newRow("padded") << QStringLiteral(" fr");
    }

    void unknownIdentifiersGiveNoLanguage()
    {
        QFETCH(QString, text);
        QVERIFY(!appLanguageFromString(text).has_value());
    }

    void storedLanguageIsRead_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<AppLanguage>("expected");
        // Anything that is not a known identifier text, including a number, reads as System rather
        // than failing.
        QTest::newRow("absent") << QVariant() << AppLanguage::System;
        QTest::newRow("known identifier") << QVariant(QStringLiteral("zh-Hant")) << AppLanguage::ChineseTraditional;
        QTest::newRow("stored system") << QVariant(QStringLiteral("system")) << AppLanguage::System;
        QTest::newRow("unknown identifier") << QVariant(QStringLiteral("tlh")) << AppLanguage::System;
        QTest::newRow("empty text") << QVariant(QString()) << AppLanguage::System;
        QTest::newRow("not a text") << QVariant(qint64(4)) << AppLanguage::System;
    }

    void storedLanguageIsRead()
    {
        QFETCH(QVariant, stored);
        QFETCH(AppLanguage, expected);
        UserDefaults defaults;
        // An absent row leaves the key unset, unlike the empty-text row, which stores an empty
        // string.
        if (stored.isValid())
            defaults.setValue(QStringLiteral("language"), stored);
        AppLocalization localization(defaults);
        QCOMPARE(toString(localization.language()), toString(expected));
    }

    void setLanguageAlwaysWritesButPublishesOnlyChanges()
    {
        UserDefaults defaults;
        AppLocalization localization(defaults);
        QSignalSpy published(&localization, &AppLocalization::languageChanged);
        QSignalSpy written(&defaults, &UserDefaults::valueChanged);

        localization.setLanguage(AppLanguage::Korean);
        QCOMPARE(toString(localization.language()), QStringLiteral("ko"));
        QCOMPARE(published.count(), 1);
        QCOMPARE(toString(published.at(0).at(0).value<AppLanguage>()), QStringLiteral("ko"));
        QCOMPARE(defaults.stringValue(QStringLiteral("language")), QStringLiteral("ko"));

        // Something else rewrote the key: choosing the current language stores it again.
        defaults.setString(QStringLiteral("language"), QStringLiteral("fr"));
        // Clearing the spy leaves only the write made by the next call in the count, not the one
        // setString just made.
        written.clear();
        localization.setLanguage(AppLanguage::Korean);
        // No second languageChanged, because the instance's own language is still Korean; only the
        // stored text had gone stale.
        QCOMPARE(published.count(), 1);
        QCOMPARE(written.count(), 1);
        QCOMPARE(defaults.stringValue(QStringLiteral("language")), QStringLiteral("ko"));

        localization.setLanguage(AppLanguage::System);
        QCOMPARE(published.count(), 2);
        QCOMPARE(defaults.stringValue(QStringLiteral("language")), QStringLiteral("system"));
        // The language is also exposed as a Qt property readable through the meta-object system.
        QCOMPARE(toString(localization.property("language").value<AppLanguage>()), QStringLiteral("system"));
    }

    void languageFolderIsFoundByIdentifierThenLowerCase_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("expectedFolder"); // empty: the bundle itself
        QTest::addColumn<QString>("expectedText");
        // An exact-case folder wins over a lower-cased one when both exist.
        QTest::newRow("identifier as it is") << QStringList{QStringLiteral("zh-Hans"), QStringLiteral("zh-hans")}
                                             << QStringLiteral("zh-Hans") << QStringLiteral("from zh-Hans");
        QTest::newRow("lower-cased identifier") << QStringList{QStringLiteral("zh-hans"), QStringLiteral("fr")}
                                                << QStringLiteral("zh-hans") << QStringLiteral("from zh-hans");
        // Without a folder of its own, the bundle answers in the system's language.
        QTest::newRow("no folder follows the system")
            << QStringList{QStringLiteral("fr"), QStringLiteral("zh-Hant")} << QString() << QStringLiteral("from fr");
        // With neither a zh-Hans nor a fr folder, the key itself comes back as the text.
        QTest::newRow("nothing at all shows English")
            << QStringList{QStringLiteral("de")} << QString() << QStringLiteral("Quit");
    }

    void languageFolderIsFoundByIdentifierThenLowerCase()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, expectedFolder);
        QFETCH(QString, expectedText);
        BundleFolder bundle;
        for (const QString& folder : folders)
            bundle.addLanguage(folder, "\"Quit\" = \"from " + folder.toUtf8() + "\";\n");
        UserDefaults defaults;
        // The stored choice is zh-Hans while the system prefers fr-CA, so a folder for either may
        // answer.
        defaults.setString(QStringLiteral("language"), QStringLiteral("zh-Hans"));
        AppLocalization localization(defaults, bundle.options({QStringLiteral("fr-CA")}));
        SharedLocalization installed(localization);

        // resourceBundle reports the configured root; localizedBundle reports the chosen
        // language's folder, or the root when that language has no folder.
        QCOMPARE(AppLocalization::resourceBundle(), bundle.dir.path());
        const QString expectedPath = expectedFolder.isEmpty()
            ? bundle.dir.path()
            : bundle.dir.filePath(expectedFolder + QStringLiteral(".lproj"));
        QCOMPARE(AppLocalization::localizedBundle(), expectedPath);
        QCOMPARE(AppLocalization::localizedString(QStringLiteral("Quit")), expectedText);
    }

    void missingOrEmptyEntriesShowEnglish()
    {
        BundleFolder bundle;
        // Cancel has an empty translation and Search has none; both must fall back to the key.
        bundle.addLanguage(QStringLiteral("fr"), "\"Quit\" = \"Quitter\";\n\"Cancel\" = \"\";\n");
        UserDefaults defaults;
        AppLocalization localization(defaults, bundle.options({}));
        localization.setLanguage(AppLanguage::French);
        SharedLocalization installed(localization);

        QCOMPARE(AppLocalization::localizedString(QStringLiteral("Quit")), QStringLiteral("Quitter"));
        QCOMPARE(AppLocalization::localizedString(QStringLiteral("Search")), QStringLiteral("Search"));
        QCOMPARE(AppLocalization::localizedString(QStringLiteral("Cancel")), QStringLiteral("Cancel"));
        // The format key has no French entry, so the English text is used, and the argument is
        // inserted once: the "%@" inside it is not expanded again.
        QCOMPARE(AppLocalization::format(QStringLiteral("Move “%@” to Trash?"), {QStringLiteral("50%@ Off")}),
                 QStringLiteral("Move “50%@ Off” to Trash?"));
    }

    // The system tag is reduced to a shipped identifier: a region is dropped (fr-CA to fr), an
    // underscore counts as a hyphen, es-MX becomes es-ES, and Chinese goes by region or script to
    // zh-Hant or zh-Hans.
    void systemIdentifierMatchesPreferredLanguages_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<std::optional<QString>>("developmentLocalization");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> en = QStringLiteral("en");
        QTest::newRow("exact tag") << QStringList{QStringLiteral("de")} << en
                                   << std::optional<QString>(QStringLiteral("de"));
        QTest::newRow("regional variant")
            << QStringList{QStringLiteral("fr-CA")} << en << std::optional<QString>(QStringLiteral("fr"));
        QTest::newRow("underscore form") << QStringList{QStringLiteral("pt_PT")} << en
                                         << std::optional<QString>(QStringLiteral("pt"));
        QTest::newRow("other Spanish region")
            << QStringList{QStringLiteral("es-MX")} << en << std::optional<QString>(QStringLiteral("es-ES"));
        QTest::newRow("Taiwan is Traditional")
            << QStringList{QStringLiteral("zh-TW")} << en << std::optional<QString>(QStringLiteral("zh-Hant"));
        QTest::newRow("Hong Kong is Traditional")
            << QStringList{QStringLiteral("zh-HK")} << en << std::optional<QString>(QStringLiteral("zh-Hant"));
        QTest::newRow("mainland is Simplified")
            << QStringList{QStringLiteral("zh-Hans-CN")} << en << std::optional<QString>(QStringLiteral("zh-Hans"));
        QTest::newRow("first match wins")
            << QStringList{QStringLiteral("eo"), QStringLiteral("ja-JP"), QStringLiteral("ko")} << en
            << std::optional<QString>(QStringLiteral("ja"));
        // Without a match, including for "C", the development localization is used; with none of
        // those, there is no identifier at all.
        QTest::newRow("no match: development localization")
            << QStringList{QStringLiteral("C"), QStringLiteral("fi")} << en << en;
        QTest::newRow("no preferences") << QStringList{} << en << en;
        QTest::newRow("no match and no development localization")
            << QStringList{QStringLiteral("fi")} << std::optional<QString>() << std::optional<QString>();
    }

    void systemIdentifierMatchesPreferredLanguages()
    {
        QFETCH(QStringList, preferred);
        QFETCH(std::optional<QString>, developmentLocalization);
        QFETCH(std::optional<QString>, expected);
        UserDefaults defaults;
        // Packaged options, so the tags are matched against the shipped folders.
        auto options = packaged(preferred);
        options.developmentLocalization = developmentLocalization;
        AppLocalization localization(defaults, options);
        SharedLocalization installed(localization);
        QCOMPARE(AppLocalization::systemResourceIdentifier(), expected);
        // With no identifier, lookups read the bundle root and the locale is the system's.
        if (!expected) {
            QCOMPARE(AppLocalization::localizedBundle(), AppLocalization::packagedResourceBundle());
            QCOMPARE(localization.locale(), QLocale::system());
        }
    }

    // Direction follows the language actually shown: the chosen one, or for System the matched
    // preferred language; Hebrew has no folder, so the text is not shown in Hebrew and stays left
    // to right.
    void layoutDirectionFollowsTheInterfaceLanguage_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<Qt::LayoutDirection>("expected");
        QTest::newRow("Arabic chosen on a French system")
            << AppLanguage::Arabic << QStringList{QStringLiteral("fr")} << Qt::RightToLeft;
        QTest::newRow("system preferring Arabic")
            << AppLanguage::System << QStringList{QStringLiteral("ar-EG"), QStringLiteral("en")} << Qt::RightToLeft;
        QTest::newRow("English chosen on an Arabic system")
            << AppLanguage::EnglishUS << QStringList{QStringLiteral("ar")} << Qt::LeftToRight;
        QTest::newRow("system preferring Hebrew, which has no folder")
            << AppLanguage::System << QStringList{QStringLiteral("he")} << Qt::LeftToRight;
        QTest::newRow("Thai") << AppLanguage::Thai << QStringList{} << Qt::LeftToRight;
    }

    void layoutDirectionFollowsTheInterfaceLanguage()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QStringList, preferred);
        QFETCH(Qt::LayoutDirection, expected);
        UserDefaults defaults;
        AppLocalization localization(defaults, packaged(preferred));
        localization.setLanguage(language);
        QCOMPARE(localization.layoutDirection(), expected);
    }

    // Korean puts the arguments in a different order, Arabic writes them in its own digits and
    // Thai keeps Western digits, so both the translation and the locale's number format are
    // checked.
    void stepTextIsTranslatedWithTheLocalesDigits_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English") << AppLanguage::EnglishUS << QStringLiteral("Step 2 of 6");
        QTest::newRow("French") << AppLanguage::French << QStringLiteral("Étape 2 sur 6");
        QTest::newRow("Korean puts the total first") << AppLanguage::Korean << QStringLiteral("총 6단계 중 2단계");
        QTest::newRow("Arabic uses Arabic-Indic digits") << AppLanguage::Arabic << QStringLiteral("الخطوة ٢ من ٦");
        QTest::newRow("Thai keeps Western digits") << AppLanguage::Thai << QStringLiteral("ขั้นตอนที่ 2 จาก 6");
    }

    void stepTextIsTranslatedWithTheLocalesDigits()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, expected);
        UserDefaults defaults;
        // The system prefers German, so each row shows that the chosen language overrides it.
        AppLocalization localization(defaults, packaged({QStringLiteral("de")}));
        localization.setLanguage(language);
        SharedLocalization installed(localization);
        // The integer arguments are formatted with the interface locale before they are put into
        // the translated format.
        QCOMPARE(AppLocalization::format(QStringLiteral("Step %lld of %lld"), {2, 6}), expected);
    }

    void languageChangesTakeEffectAtTheNextLookup()
    {
        UserDefaults defaults;
        // No language is stored, so the Swedish system preference decides the first lookup.
        AppLocalization localization(defaults, packaged({QStringLiteral("sv-SE")}));
        SharedLocalization installed(localization);
        QCOMPARE(AppLocalization::localizedString(QStringLiteral("Quit")), QStringLiteral("Avsluta"));
        // Nothing is rebuilt: the next lookup already reads the German table, and the interface
        // locale follows too.
        localization.setLanguage(AppLanguage::German);
        QCOMPARE(AppLocalization::localizedString(QStringLiteral("Quit")), QStringLiteral("Beenden"));
        QCOMPARE(AppLocalization::interfaceLocale().language(), QLocale::German);
        localization.setLanguage(AppLanguage::ChineseTraditional);
        QCOMPARE(AppLocalization::localizedString(QStringLiteral("Settings…")), QStringLiteral("設定⋯"));
    }

    void withoutASharedInstanceLookupsFollowTheSystem()
    {
        UserDefaults defaults;
        {
            AppLocalization localization(defaults);
            localization.setLanguage(AppLanguage::French);
            // Installed without the guard, so only the instance's own destructor can take it out
            // again.
            AppLocalization::setShared(&localization);
            QCOMPARE(AppLocalization::localizedString(QStringLiteral("Quit")), QStringLiteral("Quitter"));
        }
        // The destroyed instance took itself out; the lookups now behave as `System` does.
        QCOMPARE(AppLocalization::shared(), nullptr);
        UserDefaults fresh;
        AppLocalization system(fresh);
        // The same lookup through a System instance gives the text to compare with a lookup made
        // with no instance installed.
        const QString asSystem = [&] {
            SharedLocalization installed(system);
            return AppLocalization::localizedString(QStringLiteral("Quit"));
        }();
        QCOMPARE(AppLocalization::localizedString(QStringLiteral("Quit")), asSystem);
        // With no instance, the root is the packaged bundle.
        QCOMPARE(AppLocalization::resourceBundle(), AppLocalization::packagedResourceBundle());
    }

    void everyShippedTableTranslatesTheSharedTexts()
    {
        // Checks the packaged bundle, not a temporary one.
        const QDir bundle(AppLocalization::packagedResourceBundle());
        // The bundle holds other resources too (the help diagrams); the language folders are these.
        QStringList shipped = bundle.entryList({QStringLiteral("*.lproj")}, QDir::Dirs | QDir::NoDotAndDotDot);
        QStringList expectedFolders;
        for (const QString& id : kFixedLanguageIdentifiers)
            expectedFolders << id + QStringLiteral(".lproj");
        // Sorted so the comparison does not depend on directory listing order.
        shipped.sort();
        expectedFolders.sort();
        QCOMPARE(shipped, expectedFolders);

        // The German table is the reference: every other table translates each of its texts, so a
        // text added to one table and forgotten in another is caught here.
        QStringList keys =
            StringsTable::load(bundle.filePath(QStringLiteral("de.lproj/Localizable.strings"))).entries().keys();
        keys.sort();
        for (const AppLanguage language : allAppLanguages())
            QVERIFY2(keys.contains(displayNameKey(language)), qPrintable(displayNameKey(language)));
        // Spot checks that the reference holds known texts, among them formats taking "%lld" and
        // "%@".
        for (const char* text :
             {"Quit", "Step %lld of %lld", "Command", "Hyper", "Show in Finder", "Install Quillora %@ and relaunch"})
            QVERIFY2(keys.contains(QLatin1String(text)), text);

        for (const QString& id : kFixedLanguageIdentifiers) {
            const StringsTable table =
                StringsTable::load(bundle.filePath(id + QStringLiteral(".lproj/Localizable.strings")));
            // Every table, English included, must parse without skipped entries.
            QVERIFY2(table.skippedEntries() == 0, qPrintable(id));
            // English is not held to the reference's size or entries.
            if (id == QLatin1String("en"))
                continue;
            // Equal size plus every reference key present means no table holds extra keys.
            QCOMPARE(table.size(), keys.size());
            for (const QString& key : keys) {
                const auto value = table.value(key);
                QVERIFY2(value && !value->isEmpty(), qPrintable(id + QStringLiteral(": ") + key));
                // A translation must take the same arguments as its key, or the text gets the
                // wrong value (or none) where the placeholder stands.
                QVERIFY2(placeholdersByArgument(*value) == placeholdersByArgument(key),
                         qPrintable(id + QStringLiteral(": ") + *value));
            }
        }
    }

    void damagedTableFilesNeverBreakLookups()
    {
        BundleFolder bundle;
        // The Quit entry is broken by a newline before its closing quote and followed by junk and
        // unreadable bytes; only the Cancel entry after them is well formed.
        bundle.addLanguage(QStringLiteral("fr"),
                           "\"Quit\" = \"Quitter\nnot a table \"\" ;; = \x01\xff\xfe\n\"Cancel\" = \"Annuler\";\n");
        UserDefaults defaults;
        AppLocalization localization(defaults, bundle.options({QStringLiteral("fr")}));
        SharedLocalization installed(localization);
        // The loader reports the two skipped entries as a warning; ignoreMessage keeps it out of
        // the output and fails the test if it never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Skipped 2 unreadable entries")));
        QCOMPARE(AppLocalization::localizedString(QStringLiteral("Cancel")), QStringLiteral("Annuler"));
        // The broken Quit entry is dropped, so its lookup falls back to the key.
        QCOMPARE(AppLocalization::localizedString(QStringLiteral("Quit")), QStringLiteral("Quit"));
    }
};

QTEST_GUILESS_MAIN(TestLocalization)
#include "tst_localization.moc"
