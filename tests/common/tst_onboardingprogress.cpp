/*
 * Tests OnboardingProgress, which tracks the current onboarding step and whether a tour is
 * running, stored under the "onboardingResumeStep" key of a UserDefaults. Construction resumes a
 * tour only when that key holds exactly one step's text as a string, and it never rewrites the
 * stored value. move stores the step and emits both signals on every call, even when the step is
 * unchanged. finish removes the key but keeps the step in memory.
 */
#include "base/UserDefaults.h"
#include "common/OnboardingProgress.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora;

class TestOnboardingProgress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void creationResumesOnlyARecognisedStep_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("inProgress");

        // A default-constructed UserDefaults starts with nothing stored, as this row relies on.
        // Any unrecognised value falls back to "welcome" with no tour running.
        QTest::newRow("nothing stored") << QVariant() << "welcome" << false;
        QTest::newRow("relaunch on the permission page") << QVariant("permissions") << "permissions" << true;
        QTest::newRow("last page") << QVariant("ready") << "ready" << true;
        // Matching is exact: a capitalised name, another word, a number, or a QByteArray holding a
        // valid name are all refused.
        QTest::newRow("capitalised page name") << QVariant("Launcher") << "welcome" << false;
        QTest::newRow("another word") << QVariant("settings") << "welcome" << false;
        QTest::newRow("a number") << QVariant(3) << "welcome" << false;
        QTest::newRow("data holding a page name") << QVariant(QByteArray("keymap")) << "welcome" << false;
    }

    void creationResumesOnlyARecognisedStep()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, step);
        QFETCH(bool, inProgress);

        UserDefaults defaults;
        if (stored.isValid())
            defaults.setValue("onboardingResumeStep", stored);
        // The value is captured before construction, to show afterwards that reading an unusable
        // value leaves it in place.
        const QVariant before = defaults.value("onboardingResumeStep");
        OnboardingProgress progress(defaults);
        QCOMPARE(toString(progress.step()), step);
        QCOMPARE(progress.isInProgress(), inProgress);
        // Reading writes nothing: an unusable value stays until the next tour replaces it.
        QCOMPARE(defaults.value("onboardingResumeStep"), before);
    }

    void movingRecordsAndAnnouncesEveryTime()
    {
        UserDefaults defaults;
        OnboardingProgress progress(defaults);
        QSignalSpy steps(&progress, &OnboardingProgress::stepChanged);
        QSignalSpy running(&progress, &OnboardingProgress::isInProgressChanged);

        // Moving to the step already shown still starts the tour and stores "welcome".
        progress.move(OnboardingStep::welcome); // starts a tour on the page it already shows
        QVERIFY(progress.isInProgress());
        QCOMPARE(defaults.stringValue("onboardingResumeStep"), std::optional<QString>("welcome"));
        progress.move(OnboardingStep::launcher);
        progress.move(OnboardingStep::launcher);
        // Three moves give three emissions of each signal. The repeated move to launcher is not
        // deduplicated.
        QCOMPARE(steps.count(), 3);
        QCOMPARE(running.count(), 3);
        QCOMPARE(defaults.stringValue("onboardingResumeStep"), std::optional<QString>("launcher"));

        // The next launch resumes where the window was closed.
        OnboardingProgress next(defaults);
        QCOMPARE(toString(next.step()), QStringLiteral("launcher"));
        QVERIFY(next.isInProgress());
    }

    void finishingForgetsTheTourButKeepsTheStep()
    {
        UserDefaults defaults;
        defaults.setString("onboardingResumeStep", "ready");
        OnboardingProgress progress(defaults);
        QSignalSpy running(&progress, &OnboardingProgress::isInProgressChanged);
        // finish emits isInProgressChanged exactly once and leaves the in-memory step at "ready".
        progress.finish();
        QVERIFY(!progress.isInProgress());
        QCOMPARE(toString(progress.step()), QStringLiteral("ready"));
        QVERIFY(!defaults.contains("onboardingResumeStep"));
        QCOMPARE(running.count(), 1);

        OnboardingProgress next(defaults);
        // With the key removed, the next instance starts back at "welcome" with no tour running.
        QCOMPARE(toString(next.step()), QStringLiteral("welcome"));
        QVERIFY(!next.isInProgress());
    }

    void stepsKeepPageOrderAndExactTexts()
    {
        QStringList texts;
        for (const auto step : allOnboardingSteps())
            texts.append(toString(step));
        // The list order is the order of the tour's pages, and the texts are exactly what gets
        // stored.
        QCOMPARE(texts, (QStringList{"welcome", "keymap", "windows", "launcher", "permissions", "ready"}));
        QVERIFY(!onboardingStepFromString(u"Welcome"));
    }
};

QTEST_GUILESS_MAIN(TestOnboardingProgress)
#include "tst_onboardingprogress.moc"
