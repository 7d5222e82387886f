/*
 * Checks the setup texts: their English raw values in declaration order, the exact reverse lookup
 * from text to case, and translation through the shared localization. It also covers falling back
 * to English for missing or empty entries, placeholder substitution that follows each language's
 * word order and digits, and complete tables in every shipped language. Tests that translate build
 * a UserDefaults and an AppLocalization, set the language, and install it with the
 * SharedLocalization guard. init clears the shared pointer before every test function, so no test
 * starts with another's localization.
 */
#include "base/UserDefaults.h"
#include "common/AppLocalization.h"
#include "common/SetupCopy.h"
#include "common/SetupPermissionKind.h"
#include "common/StringsTable.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

// Registers both types with the meta-type system so they can be used as QTest data columns and
// read back with QFETCH.
Q_DECLARE_METATYPE(quillora::SetupCopy)
Q_DECLARE_METATYPE(quillora::AppLanguage)

namespace {

// Installs a localization as the process's shared one for the length of a test.
struct SharedLocalization {
    // Only a pointer is stored, so the localization must outlive the guard. The tests declare it
    // before the guard, so the guard is destroyed first and clears the pointer before the
    // localization goes.
    explicit SharedLocalization(AppLocalization& l) { AppLocalization::setShared(&l); }
    ~SharedLocalization() { AppLocalization::setShared(nullptr); }
};

// The options read tables from the given bundle folder and list English as the only preferred
// language. The test still sets the language it wants explicitly.
AppLocalization::Options fromBundle(const QString& bundle)
{
    AppLocalization::Options o;
    o.resourceBundle = bundle;
    o.preferredLanguages = QStringList{QStringLiteral("en")};
    return o;
}

} // namespace

class TestSetupCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { AppLocalization::setShared(nullptr); }

    // The texts are written here as they read, with the real characters; the program writes the
    // easily mistaken ones as escapes, so a wrong escape shows up as a difference.
    void rawValuesInDeclarationOrder_data()
    {
        QTest::addColumn<SetupCopy>("copy");
        QTest::addColumn<QString>("text");
        // The rows must follow the enum's declaration order. The count check catches a case added
        // without a row, and the per-index check catches cases that were reordered.
        const std::pair<SetupCopy, const char*> rows[] = {
            {SetupCopy::getStarted, "Get Started"},
            {SetupCopy::getStartedCommand, "Get Started…"},
            {SetupCopy::openSettings, "Open Settings"},
            {SetupCopy::allowed, "Allowed"},
            {SetupCopy::setUpLater, "Set up later"},
            {SetupCopy::skipTour, "Skip tour"},
            {SetupCopy::readyTitle, "Setup complete"},
            {SetupCopy::readyDetail, "Use these shortcuts anytime. You can change them in Settings."},
            {SetupCopy::setUpPermission, "Set up %@"},
            {SetupCopy::dragToAllow, "Drag %@ into the list to allow %@."},
            {SetupCopy::welcomeTitle, "Welcome to Quillora"},
            {SetupCopy::welcomeDetail, "Set up shortcuts, window previews, and permissions."},
            {SetupCopy::keymapTitle, "Meet Keymap"},
            {SetupCopy::keymapDetail,
             "Press your Keymap shortcut to see every destination. Hold the shortcut and "
             "press a key to peek, or tap a key to jump there instantly."},
            {SetupCopy::windowsTitle, "Switch Windows Instantly"},
            {SetupCopy::windowsDetail,
             "Press Option–Tab to open the window switcher. Keep holding Option, tap Tab "
             "to move through your windows, then release to switch."},
            {SetupCopy::launcherTitle, "Pinch to Open Launchpad"},
            {SetupCopy::launcherDetail,
             "Enable a four- or five-finger pinch, then pinch on your trackpad to open the "
             "launcher. The matching macOS Launchpad or App Exposé gesture must be "
             "disabled."},
            {SetupCopy::permissionsTitle, "Finish Setup"},
            {SetupCopy::permissionsDetail,
             "Grant the permissions above, then return to Quillora. It will relaunch "
             "automatically after Screen Recording is granted."},
            {SetupCopy::back, "Back"},
            {SetupCopy::done, "Done"},
            {SetupCopy::continueTour, "Continue"},
            {SetupCopy::stepOfTotal, "Step %lld of %lld"},
            {SetupCopy::showKeymap, "Show Keymap"},
            {SetupCopy::showWindowSwitcher, "Show Window Switcher"},
            {SetupCopy::showLaunchpad, "Show Launchpad"},
            {SetupCopy::fourFingerPinch, "4-Finger Pinch"},
            {SetupCopy::fiveFingerPinch, "5-Finger Pinch"},
            {SetupCopy::startAtLogin, "Start at Login"},
            {SetupCopy::setUp, "Set Up"},
            {SetupCopy::screenRecordingTitle, "Screen Recording"},
            {SetupCopy::screenRecordingDetail, "Creates window previews locally on this Mac."},
            {SetupCopy::inputMonitoringTitle, "Input Monitoring"},
            {SetupCopy::inputMonitoringDetail, "Detects your keyboard shortcuts without recording typed keys."},
            {SetupCopy::accessibilityTitle, "Accessibility"},
            {SetupCopy::accessibilityDetail, "Finds and switches between open windows."},
        };
        QCOMPARE(allSetupCopies().size(), qsizetype(std::size(rows)));
        for (qsizetype i = 0; i < qsizetype(std::size(rows)); ++i) {
            QCOMPARE(allSetupCopies().at(i), rows[i].first);
            // Each row is named by its text. The literals hold non-ASCII characters, so they are
            // read as UTF-8.
            QTest::newRow(rows[i].second) << rows[i].first << QString::fromUtf8(rows[i].second);
        }
    }

    void rawValuesInDeclarationOrder()
    {
        QFETCH(SetupCopy, copy);
        QFETCH(QString, text);
        QCOMPARE(rawValue(copy), text);
        // The reverse lookup must give back the same case, which closes the round trip.
        QCOMPARE(setupCopyFromRawValue(text), std::optional(copy));
    }

    void theEasilyMistakenCharacters()
    {
        const QString command = rawValue(SetupCopy::getStartedCommand);
        // U+2026 is the single horizontal ellipsis character. The next check makes sure it was not
        // written as three full stops.
        QCOMPARE(command.back(), QChar(0x2026));
        QVERIFY(!command.contains(QStringLiteral("...")));
        // "Press " takes six characters, so the ten from there are "Option", U+2013 (en dash) and
        // "Tab".
        QCOMPARE(rawValue(SetupCopy::windowsDetail).mid(6, 10), QStringLiteral("Option\u2013Tab"));
        QVERIFY(rawValue(SetupCopy::launcherDetail).contains(QStringLiteral("Expos\u00e9 gesture")));
        // The pinch texts differ only in the digit.
        QCOMPARE(QString(rawValue(SetupCopy::fiveFingerPinch)).replace(u'5', u'4'),
                 rawValue(SetupCopy::fourFingerPinch));
    }

    void everyTextMapsBackToOneCaseAndNearMissesToNone()
    {
        // Unique texts are what let the reverse lookup map each text to exactly one case. A
        // duplicate fails here and prints its text.
        QSet<QString> seen;
        for (const SetupCopy copy : allSetupCopies()) {
            QVERIFY2(!seen.contains(rawValue(copy)), qPrintable(rawValue(copy)));
            seen.insert(rawValue(copy));
            QCOMPARE(setupCopyFromRawValue(rawValue(copy)), std::optional(copy));
        }
        // The keys are case- and character-exact.
        for (const char* nearMiss : {"Get Started...", "Set up", "Set Up later", "Setup Complete", "set up %@",
                                     "Screen recording", "Get Started… ", ""})
            QVERIFY2(!setupCopyFromRawValue(QString::fromUtf8(nearMiss)), nearMiss);
    }

    void permissionKindsShowTheirCasesTexts_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("English") << AppLanguage::EnglishUS;
        QTest::newRow("German") << AppLanguage::German;
        QTest::newRow("Arabic") << AppLanguage::Arabic;
    }

    void permissionKindsShowTheirCasesTexts()
    {
        QFETCH(AppLanguage, language);
        // The order matters: defaults, then localization, then the guard. The guard is destroyed
        // first, so the shared pointer never outlives the localization.
        UserDefaults defaults;
        AppLocalization localization(defaults);
        localization.setLanguage(language);
        SharedLocalization installed(localization);
        const std::tuple<SetupPermissionKind, SetupCopy, SetupCopy> kinds[] = {
            {SetupPermissionKind::screenRecording, SetupCopy::screenRecordingTitle, SetupCopy::screenRecordingDetail},
            {SetupPermissionKind::inputMonitoring, SetupCopy::inputMonitoringTitle, SetupCopy::inputMonitoringDetail},
            {SetupPermissionKind::accessibility, SetupCopy::accessibilityTitle, SetupCopy::accessibilityDetail},
        };
        // For each kind, title and detail must equal what localizing its two setup texts gives in
        // the chosen language.
        for (const auto& [kind, titleCopy, detailCopy] : kinds) {
            QCOMPARE(title(kind), localized(titleCopy));
            QCOMPARE(detail(kind), localized(detailCopy));
            // Shipped languages other than English translate them.
            QCOMPARE(title(kind) == rawValue(titleCopy), language == AppLanguage::EnglishUS);
        }
    }

    void aTextMissingFromTheLanguagesTableShowsInEnglish()
    {
        // The temporary bundle holds a German table with one real translation and one empty entry.
        // Every other setup text is absent from it.
        QTemporaryDir bundle;
        QVERIFY(QDir(bundle.path()).mkpath(QStringLiteral("de.lproj")));
        QFile table(bundle.filePath(QStringLiteral("de.lproj/Localizable.strings")));
        QVERIFY(table.open(QIODevice::WriteOnly));
        // The strings-table format is "key" = "value"; with the English raw text as the key.
        table.write("\"Allowed\" = \"Erlaubt\";\n\"Set Up\" = \"\";\n");
        table.close();
        UserDefaults defaults;
        AppLocalization localization(defaults, fromBundle(bundle.path()));
        localization.setLanguage(AppLanguage::German);
        SharedLocalization installed(localization);

        QCOMPARE(localized(SetupCopy::allowed), QStringLiteral("Erlaubt"));
        QCOMPARE(localized(SetupCopy::setUp), QStringLiteral("Set Up")); // an empty entry counts as none
        // This text has no German entry, so the raw English value comes back unchanged, ellipsis
        // included.
        QCOMPARE(localized(SetupCopy::getStartedCommand), QStringLiteral("Get Started…"));
        // Both the template and the permission title are missing from the table. The English
        // pattern "Set up %@" therefore takes the English title.
        QCOMPARE(formatted(SetupCopy::setUpPermission, {title(SetupPermissionKind::accessibility)}),
                 QStringLiteral("Set up Accessibility"));
    }

    void placeholdersFollowTheLanguage_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<SetupCopy>("copy");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("expected");
        // The numbers are qint64 to match the %lld placeholders in the raw texts.
        const QVariantList fiveOfSix{qint64(5), qint64(6)};
        const QVariantList dragArgs{QStringLiteral("Quillora"), QStringLiteral("X")};
        QTest::newRow("step, English") << AppLanguage::EnglishUS << SetupCopy::stepOfTotal << fiveOfSix
                                       << QStringLiteral("Step 5 of 6");
        QTest::newRow("step, German") << AppLanguage::German << SetupCopy::stepOfTotal << fiveOfSix
                                      << QStringLiteral("Schritt 5 von 6");
        // The expected text has the 6 before the 5. The translation orders the arguments itself,
        // so formatting cannot simply fill the placeholders from left to right.
        QTest::newRow("step, Korean gives the total first")
            << AppLanguage::Korean << SetupCopy::stepOfTotal << fiveOfSix << QStringLiteral("총 6단계 중 5단계");
        // The numbers come out in the language's own digits, not as ASCII 5 and 6.
        QTest::newRow("step, Arabic digits")
            << AppLanguage::Arabic << SetupCopy::stepOfTotal << fiveOfSix << QStringLiteral("الخطوة ٥ من ٦");
        QTest::newRow("drag, English") << AppLanguage::EnglishUS << SetupCopy::dragToAllow << dragArgs
                                       << QStringLiteral("Drag Quillora into the list to allow X.");
        QTest::newRow("drag, Korean names the permission first")
            << AppLanguage::Korean << SetupCopy::dragToAllow << dragArgs
            << QStringLiteral("X을(를) 허용하려면 Quillora을(를) 목록으로 드래그하십시오.");
        // Here the translated pattern puts the argument before the verb.
        QTest::newRow("set up, German puts the name first")
            << AppLanguage::German << SetupCopy::setUpPermission << QVariantList{QStringLiteral("Bedienungshilfen")}
            << QStringLiteral("Bedienungshilfen einrichten");
    }

    void placeholdersFollowTheLanguage()
    {
        QFETCH(AppLanguage, language);
        QFETCH(SetupCopy, copy);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, expected);
        UserDefaults defaults;
        AppLocalization localization(defaults);
        localization.setLanguage(language);
        SharedLocalization installed(localization);
        QCOMPARE(formatted(copy, arguments), expected);
    }

    void everyShippedLanguageTranslatesEveryText()
    {
        // What is shipped is complete: each language's table has an entry for every setup text
        // (the shared table check then holds them to the same placeholders).
        const QDir bundle(AppLocalization::packagedResourceBundle());
        for (const QString& folder : bundle.entryList({QStringLiteral("*.lproj")}, QDir::Dirs)) {
            // English is skipped; its texts are the raw values themselves.
            if (folder == QLatin1String("en.lproj"))
                continue;
            const StringsTable table =
                StringsTable::load(bundle.filePath(folder + QStringLiteral("/Localizable.strings")));
            for (const SetupCopy copy : allSetupCopies())
                QVERIFY2(table.value(rawValue(copy)).value_or(QString()).size() > 0,
                         qPrintable(folder + QStringLiteral(": ") + rawValue(copy)));
        }
    }
};

QTEST_GUILESS_MAIN(TestSetupCopy)
#include "tst_setupcopy.moc"
