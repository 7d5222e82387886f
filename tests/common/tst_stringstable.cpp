/*
 * Qt Test cases for StringsTable::parse, which reads key-value strings tables from raw bytes. The
 * table-driven rows feed sources with comments, escapes, unquoted tokens, duplicate keys, broken
 * lines and byte-order marks, then compare the parsed entries and the count of skipped entries;
 * further slots bound parse time on long open comments and feed random bytes.
 */
#include "common/StringsTable.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

using namespace quillora;

using Entries = QHash<QString, QString>;

class TestStringsTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stringsTablesAreParsedForgivingly_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<Entries>("expected");
        QTest::addColumn<int>("skipped");

        QTest::newRow("comments and spacing")
            << QByteArray("/* block\n comment */\n// line comment \"x\" = \"y\";\n  \"a\"\t=\n\"b\" ;/*c*/\"c\"=\"d\";")
            << Entries{{"a", "b"}, {"c", "d"}} << 0;
        QTest::newRow("escapes")
            << QByteArray("\"q\\\"k\" = \"line\\none\\ttab \\\\ back \\\"quoted\\\" \\u00e9\\U00E8 \\101\";")
            << Entries{{"q\"k", QStringLiteral("line\none\ttab \\ back \"quoted\" \u00e9\u00e8 A")}} << 0;
        // Two \U escapes forming a surrogate pair join into one character.
        QTest::newRow("surrogate pair escape")
            << QByteArray("\"smile\" = \"\\UD83D\\UDE00\";") << Entries{{"smile", QStringLiteral("\U0001F600")}} << 0;
        // A key with no value maps to itself.
        QTest::newRow("unquoted tokens and key-only entries")
            << QByteArray("plain = word;\n\"Only Key\";\n") << Entries{{"plain", "word"}, {"Only Key", "Only Key"}}
            << 0;
        QTest::newRow("raw line break inside a value")
            << QByteArray("\"k\" = \"two\nlines\";") << Entries{{"k", "two\nlines"}} << 0;
        QTest::newRow("later entry wins") << QByteArray("\"k\" = \"1\";\n\"k\" = \"2\";") << Entries{{"k", "2"}} << 0;
        // Without its semicolon the first entry is dropped and counted as one skip; reading
        // resumes at the next line, so b still parses.
        QTest::newRow("missing semicolon costs that line")
            << QByteArray("\"a\" = \"1\"\n\"b\" = \"2\";\n") << Entries{{"b", "2"}} << 1;
        QTest::newRow("unterminated value costs that line")
            << QByteArray("\"a\" = \"1;\n\"b\" = \"2\";\n\"c\" = \"3\";\n") << Entries{{"b", "2"}, {"c", "3"}} << 1;
        // Each of the three unreadable lines counts as one skip while the entries around them are
        // kept.
        QTest::newRow("garbage lines are skipped")
            << QByteArray("<<<>>>\n\"a\" = \"1\";\n= \"x\";\n\"b\" = ;\n\"c\" = \"3\";")
            << Entries{{"a", "1"}, {"c", "3"}} << 3;
        QTest::newRow("open comment runs to the end")
            << QByteArray("\"a\" = \"1\"; /* \"b\" = \"2\";") << Entries{{"a", "1"}} << 0;
        QTest::newRow("a bad entry's comment is not read as entries")
            << QByteArray("x /* note\n\"a\" = \"1\";\n*/\n\"b\" = \"2\";") << Entries{{"b", "2"}} << 1;
        QTest::newRow("backslash at the very end") << QByteArray("\"a\" = \"1\\") << Entries{} << 1;
        QTest::newRow("empty file") << QByteArray() << Entries{} << 0;
        QTest::newRow("UTF-8 with byte-order mark")
            << QByteArray("\xEF\xBB\xBF\"Quit\" = \"\xE7\xB5\x90\xE6\x9D\x9F\";")
            << Entries{{"Quit", QStringLiteral("結束")}} << 0;
        const QString utf16Text = QStringLiteral("\uFEFF\"Quit\" = \"Quitter\";");
        // The bytes are taken straight from the QString's UTF-16 code units, in the machine's byte
        // order, with U+FEFF leading.
        QTest::newRow("UTF-16 with byte-order mark")
            << QByteArray(reinterpret_cast<const char*>(utf16Text.utf16()), utf16Text.size() * 2)
            << Entries{{"Quit", "Quitter"}} << 0;
    }

    void stringsTablesAreParsedForgivingly()
    {
        QFETCH(QByteArray, source);
        QFETCH(Entries, expected);
        QFETCH(int, skipped);
        const StringsTable table = StringsTable::parse(source);
        QCOMPARE(table.entries(), expected);
        QCOMPARE(table.skippedEntries(), skipped);
    }

    // A comment opened on a line whose entry does not read used to be searched to its end again
    // from every following line: 256 KiB of such lines took 7 s.
    void commentsSpanningManyLinesAreReadInLinearTime_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<Entries>("expected");

        const QByteArray openLines = QByteArray("a /*\n").repeated(256 * 1024 / 5);
        QTest::newRow("a comment opened on every line") << openLines << Entries{};
        QTest::newRow("closed at the very end") << openLines + "*/\n\"k\" = \"v\";" << Entries{{"k", "v"}};
        QTest::newRow("closed before a long line comment")
            << openLines + "*/ // " + QByteArray(256 * 1024, 'x') + "\n\"k\" = \"v\";" << Entries{{"k", "v"}};
    }

    void commentsSpanningManyLinesAreReadInLinearTime()
    {
        QFETCH(QByteArray, source);
        QFETCH(Entries, expected);
        QElapsedTimer timer;
        timer.start();
        const StringsTable table = StringsTable::parse(source);
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed()) + " ms"));
        QCOMPARE(table.entries(), expected);
        QCOMPARE(table.skippedEntries(), 1);
    }

    void arbitraryBytesNeverDerailTheParser()
    {
        // The fixed seed makes every run feed the same bytes.
        QRandomGenerator random(20240611);
        const char alphabet[] = "\"\\=;/*\n ab\xC3\xA9uU0";
        for (int round = 0; round < 200; ++round) {
            QByteArray noise;
            // Half the bytes come from characters the grammar reacts to, the other half from all
            // 256 values; sizeof alphabet − 1 leaves out the terminating zero.
            for (int i = 0; i < 300; ++i)
                noise +=
                    random.bounded(2) ? alphabet[random.bounded(int(sizeof alphabet - 1))] : char(random.bounded(256));
            // Whatever the noise left open (a string, a comment), an entry on a line of its own
            // after a comment end is still read.
            noise += "\n*/\n\"tail\" = \"end\";";
            const StringsTable table = StringsTable::parse(noise);
            QCOMPARE(table.value(QStringLiteral("tail")), std::optional<QString>(QStringLiteral("end")));
        }
    }
};

QTEST_GUILESS_MAIN(TestStringsTable)
#include "tst_stringstable.moc"
