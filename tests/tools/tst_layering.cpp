// The layering checker, run on small source trees made for each case.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Files of a tree under src/, as path and text, alternating.
using Tree = QStringList;

// The layer order runs from first to last and is passed to the checker after the source folder;
// each case below shows that an include of a folder later in this list is reported.
const QStringList kLayers{QStringLiteral("base"), QStringLiteral("platform"), QStringLiteral("common"),
                          QStringLiteral("launcher"), QStringLiteral("app")};

// A tree that keeps to the order, for the cases to add one file to.
const Tree kSound{
    QStringLiteral("base/Clock.h"),
    QStringLiteral("#pragma once\n#include <QString>\n#include <atomic>\n"),
    QStringLiteral("platform/Processes.h"),
    QStringLiteral("#pragma once\n#include \"base/Clock.h\"\n"),
    QStringLiteral("platform/sim/SimProcesses.h"),
    QStringLiteral("#pragma once\n#include \"platform/Processes.h\"\n#include \"base/Clock.h\"\n"),
    QStringLiteral("platform/sim/SimDesktop.cpp"),
    QStringLiteral("#include \"SimProcesses.h\"\n"),
    QStringLiteral("common/Store.h"),
    QStringLiteral("#pragma once\n#include \"platform/Processes.h\"\n"),
    QStringLiteral("launcher/Grid.h"),
    QStringLiteral("#pragma once\n#include \"common/Store.h\"\n"),
    QStringLiteral("launcher/Grid.cpp"),
    QStringLiteral(
        "#include \"launcher/Grid.h\"\n#include \"Grid.h\"\n#include \"moc_Grid.cpp\"\n#include <QtCore/QList>\n"),
    QStringLiteral("app/main.cpp"),
    QStringLiteral("#include \"launcher/Grid.h\"\n#include \"platform/sim/SimProcesses.h\"\n"),
};

// The defaults of -1 and no output are what a checker that does not finish returns, so every
// comparison in the tests then fails.
struct Run {
    int exitCode = -1;
    QStringList output;
};

// An empty workingDir leaves QProcess in the test's own current directory. The --top-only argument
// makes platform/sim includable only from the last layer, app, as the "simulated desktop" rows
// show.
Run runChecker(const QString& sourceDir, const QString& workingDir = QString())
{
    QProcess process;
    process.setWorkingDirectory(workingDir);
    process.start(QStringLiteral(QUILLORA_LAYERING_TOOL),
                  QStringList{QStringLiteral("--top-only"), QStringLiteral("platform/sim"), sourceDir} + kLayers);
    // After 30 seconds without finishing, the default Run is returned instead of a partial result.
    if (!process.waitForFinished(30000))
        return {};
    // Empty entries are skipped, so a trailing newline adds no blank line and a silent checker
    // gives an empty list, matching an empty expected list.
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)};
}

// The file counts as written only if it opens and every UTF-8 byte is written. The result of
// mkpath is not checked; a missing folder shows up as a failed open instead.
bool write(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

class TestLayering : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportsEachWrongWayIncludeWithFileAndLine_data()
    {
        QTest::addColumn<Tree>("added");
        QTest::addColumn<QStringList>("expected");

        // The sound tree alone must give no output and exit code 0.
        QTest::newRow("a tree in order") << Tree{} << QStringList{};
        QTest::newRow("a later layer")
            << Tree{QStringLiteral("common/Late.h"),
                    QStringLiteral("#pragma once\n\n#include \"base/Clock.h\"\n#include \"launcher/Grid.h\"\n")}
            << QStringList{QStringLiteral("src/common/Late.h:4: includes \"launcher/Grid.h\": common comes before "
                                          "launcher and may not include it")};
        QTest::newRow("the top from the bottom, in angle brackets and spaced out")
            << Tree{QStringLiteral("base/Up.cpp"),
                    QStringLiteral("// #include \"app/x.h\"\n  #  include <app/main.cpp>\n")}
            << QStringList{QStringLiteral(
                   "src/base/Up.cpp:2: includes \"app/main.cpp\": base comes before app and may not include it")};
        // The relative path is resolved from the file's folder to the common layer, but the
        // message quotes it as written.
        QTest::newRow("a later layer through a relative path")
            << Tree{QStringLiteral("platform/Sideways.h"), QStringLiteral("#include \"../common/Store.h\"\n")}
            << QStringList{QStringLiteral("src/platform/Sideways.h:1: includes \"../common/Store.h\": platform comes "
                                          "before common and may not include it")};
        // platform comes before launcher, yet platform/sim may still only be included from app.
        QTest::newRow("the simulated desktop from a layer")
            << Tree{QStringLiteral("launcher/Demo.cpp"),
                    QStringLiteral("#include \"launcher/Grid.h\"\n#include \"platform/sim/SimProcesses.h\"\n")}
            << QStringList{QStringLiteral("src/launcher/Demo.cpp:2: includes \"platform/sim/SimProcesses.h\": only app "
                                          "may include platform/sim")};
        // A file under platform/sim is ranked as platform when the order is checked.
        QTest::newRow("the simulated desktop above the platform")
            << Tree{QStringLiteral("platform/sim/SimStore.h"), QStringLiteral("#include \"common/Store.h\"\n")}
            << QStringList{QStringLiteral("src/platform/sim/SimStore.h:1: includes \"common/Store.h\": platform comes "
                                          "before common and may not include it")};
        // A folder missing from the order gets one line, with no line number, and its includes are
        // not reported.
        QTest::newRow("a folder outside the order")
            << Tree{QStringLiteral("keymap/Model.h"), QStringLiteral("#include \"launcher/Grid.h\"\n")}
            << QStringList{QStringLiteral("src/keymap: the folder is not in the layer order")};
    }

    void reportsEachWrongWayIncludeWithFileAndLine()
    {
        QFETCH(Tree, added);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Tree tree = kSound + added;
        // The i + 1 < size test stops before a path that has no text after it.
        for (int i = 0; i + 1 < tree.size(); i += 2)
            QVERIFY(write(dir.filePath(QStringLiteral("src/") + tree.at(i)), tree.at(i + 1)));

        const Run run = runChecker(dir.filePath(QStringLiteral("src")));
        QCOMPARE(run.output, expected);
        QCOMPARE(run.exitCode, expected.isEmpty() ? 0 : 1);
    }

    // A relative source folder is resolved against the working directory, and the reported paths
    // start with src as given. An empty file is enough as the include target.
    void aSourceFolderGivenRelativelyIsChecked()
    {
        QTemporaryDir dir;
        QVERIFY(
            write(dir.filePath(QStringLiteral("src/base/Clock.h")), QStringLiteral("#include \"common/Store.h\"\n")));
        QVERIFY(write(dir.filePath(QStringLiteral("src/common/Store.h")), QString()));
        const Run run = runChecker(QStringLiteral("src"), dir.path());
        QCOMPARE(
            run.output,
            QStringList{QStringLiteral(
                "src/base/Clock.h:1: includes \"common/Store.h\": base comes before common and may not include it")});
        QCOMPARE(run.exitCode, 1);
    }

    // Exit code 2, distinct from the 1 for reported includes, covers a tree with only an empty
    // layer folder and a folder that does not exist.
    void aTreeWithoutSourcesFails()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("src/base")));
        QCOMPARE(runChecker(dir.filePath(QStringLiteral("src"))).exitCode, 2);
        QCOMPARE(runChecker(dir.filePath(QStringLiteral("missing"))).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
