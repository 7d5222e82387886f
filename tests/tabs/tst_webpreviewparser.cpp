#include "tabs/BrowserTabWebPreviewParser.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace quillora;

namespace {

const QString pageBase = QStringLiteral("https://example.com/blog/post.html");

QString text(const std::optional<QUrl>& url)
{
    return url ? url->toString() : QString();
}

QString iconLink(const QString& sizes, const QString& href, const QString& rel = QStringLiteral("icon"))
{
    const QString sizesAttribute = sizes.isEmpty() ? QString() : QStringLiteral(" sizes=\"%1\"").arg(sizes);
    return QStringLiteral("<link rel=\"%1\"%2 href=\"%3\">").arg(rel, sizesAttribute, href);
}

/// A random text made of the given pieces: small alphabets of the characters that matter to the
/// scans hit their edge cases far more often than random characters would.
QString randomText(QRandomGenerator& random, const QStringList& pieces, int maximumPieces)
{
    QString result;
    const int count = random.bounded(maximumPieces + 1);
    for (int i = 0; i < count; ++i)
        result += pieces[random.bounded(int(pieces.size()))];
    return result;
}

} // namespace

class TestWebPreviewParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("image"); // empty: none
        QTest::addColumn<QString>("icon"); // empty: none

        const auto row = [](const char* name, const QString& html, const QString& image, const QString& icon = {}) {
            QTest::newRow(name) << html << pageBase << image << icon;
        };

        // The preview image.
        row("og:image beats twitter:image",
            R"(<meta name="twitter:image" content="https://example.com/t.png">)"
            R"(<meta property="og:image" content="https://example.com/og.png">)",
            "https://example.com/og.png");
        row("an image_src link alone", R"(<link rel="image_src" href="/lead.jpg">)", "https://example.com/lead.jpg");
        row("an image_src meta tag beats an image_src link, wherever the link is",
            R"(<link rel="image_src" href="/link.jpg"><meta name="image_src" content="/meta.jpg">)",
            "https://example.com/meta.jpg");
        row("og:image:secure_url beats an earlier og:image",
            R"(<meta property="og:image" content="/plain.jpg"><meta property="og:image:secure_url" content="/secure.jpg">)",
            "https://example.com/secure.jpg");
        row("of two og:image tags the later counts",
            R"(<meta property="og:image" content="/first.jpg"><meta property="og:image" content="/second.jpg">)",
            "https://example.com/second.jpg");
        row("OG:Image in capitals counts and its content keeps its case",
            R"(<META PROPERTY="OG:Image" CONTENT="https://example.com/Photos/Lead.JPG">)",
            "https://example.com/Photos/Lead.JPG");
        row("property beats name", R"(<meta property="description" name="og:image" content="/a.jpg">)", QString());
        row("empty content is ignored",
            R"(<meta property="og:image" content="/kept.jpg"><meta property="og:image" content="  ">)",
            "https://example.com/kept.jpg");
        row("a private preferred image gives none, though a later key resolves",
            R"(<meta property="og:image" content="http://192.168.1.10/a.jpg">)"
            R"(<meta name="twitter:image" content="https://example.com/t.jpg">)",
            QString());
        row("a data: preferred image gives none",
            R"(<meta property="og:image" content="data:image/png;base64,iVBORw0KGgo=">)"
            R"(<meta name="twitter:image" content="https://example.com/t.jpg">)",
            QString());
        row("a private host written with a trailing dot gives none",
            "<meta property=\"og:image\" content=\"http://router.lan./cam.jpg\">", QString());
        row("javascript: gives none", "<meta property=\"og:image\" content=\"javascript:alert(1)\">", QString());
        row("a value QUrl cannot read gives none", R"(<meta property="og:image" content="/my image.jpg">)", QString());
        row("unquoted and single-quoted values",
            R"(<meta property=og:image content='/single.jpg'><link rel=icon href=/fav.png>)",
            "https://example.com/single.jpg", "https://example.com/fav.png");
        row("an attribute given twice keeps its first value",
            R"(<meta property="og:image" content="/first.jpg" content="/second.jpg">)",
            "https://example.com/first.jpg");
        row("values are decoded", R"(<meta property="og:image" content=" /img?w=1&amp;h=2 ">)",
            "https://example.com/img?w=1&h=2");
        row("&apos; stays as written", R"(<meta property="og:image" content="/it&apos;s.jpg">)",
            "https://example.com/it&apos;s.jpg");
        row("a metadata tag is no meta tag", R"(<metadata property="og:image" content="/no.jpg">)", QString());
        row("a tag ends at its first >", R"(<meta content="/a>b.jpg" property="og:image">)", QString());

        // The icon.
        row("sizes 16x16, none, 192x192: 192x192",
            iconLink("16x16", "/16.png") + iconLink({}, "/none.png") + iconLink("192x192", "/192.png"), QString(),
            "https://example.com/192.png");
        row("sizes 16x16 and none: the one without sizes", iconLink("16x16", "/16.png") + iconLink({}, "/none.png"),
            QString(), "https://example.com/none.png");
        row("512x512 and an apple-touch-icon: the apple-touch-icon",
            iconLink("512x512", "/512.png") + iconLink({}, "/touch.png", "apple-touch-icon-precomposed"), QString(),
            "https://example.com/touch.png");
        row("two links without sizes: the first", iconLink({}, "/first.ico") + iconLink({}, "/second.ico"), QString(),
            "https://example.com/first.ico");
        row("shortcut icon", iconLink({}, "/s.ico", "Shortcut Icon"), QString(), "https://example.com/s.ico");
        row("no icon word in rel", iconLink({}, "/x.png", "icons preload"), QString(), QString());
        row("svg by href, svg by type and an svg image_src link are never chosen",
            iconLink({}, "/logo.SVG") + R"(<link rel="icon" type="image/svg+xml" href="/logo">)"
                + R"(<link rel="image_src" href="/lead.svg">)" + iconLink("16x16", "/small.png"),
            QString(), "https://example.com/small.png");
        row("a link without href is passed over", R"(<link rel="icon" sizes="64x64">)" + iconLink({}, "/f.ico"),
            QString(), "https://example.com/f.ico");
        row("a private icon gives none", iconLink({}, "http://localhost./favicon.ico"), QString(), QString());
        QTest::newRow("a relative href resolves inside the page's subfolder")
            << iconLink({}, "favicon.png") << "https://example.com/docs/guide/index.html" << QString()
            << "https://example.com/docs/guide/favicon.png";
        QTest::newRow("a scheme-relative href takes the page's scheme")
            << iconLink({}, "//cdn.example.org/i.png") << "http://example.com/a/b" << QString()
            << "http://cdn.example.org/i.png";
        row("a root-relative href", iconLink({}, "/static/i.png"), QString(), "https://example.com/static/i.png");
        row("an empty page", QString(), QString(), QString());
    }

    void parse()
    {
        QFETCH(QString, html);
        QFETCH(QString, base);
        QFETCH(QString, image);
        QFETCH(QString, icon);

        const auto result = BrowserTabWebPreviewParser::parse(html, QUrl(base));
        QCOMPARE(text(result.imageURL), image);
        QCOMPARE(text(result.iconURL), icon);
    }

    // Each sizes value is placed between links one below, equal to and one above its expected
    // score, which pins the score exactly (ties keep the earlier link).
    void iconScore_data()
    {
        QTest::addColumn<QString>("sizes"); // empty: no sizes attribute
        QTest::addColumn<int>("score");

        QTest::newRow("16x16") << "16x16" << 16;
        QTest::newRow("no sizes") << "" << 32;
        QTest::newRow("any") << "any" << 32;
        QTest::newRow("32X32, capital X") << "32X32" << 32;
        QTest::newRow("48x48 96x96: the first number") << "48x48 96x96" << 48;
        QTest::newRow("x24: empty pieces dropped") << "x24" << 24;
        QTest::newRow("192x192") << "192x192" << 192;
        QTest::newRow("512x512 capped") << "512x512" << 256;
        QTest::newRow("a number too long to read") << "99999999999999999999x1" << 32;
    }

    void iconScore()
    {
        QFETCH(QString, sizes);
        QFETCH(int, score);

        const QString tested = iconLink(sizes, "/tested.png");
        const auto sized = [](int value, const QString& href) {
            return iconLink(QStringLiteral("%1x%1").arg(value), href);
        };
        const QString above =
            score < 256 ? sized(score + 1, "/above.png") : iconLink({}, "/above.png", "apple-touch-icon");
        const auto icon = [](const QString& html) {
            return text(BrowserTabWebPreviewParser::parse(html, QUrl(pageBase)).iconURL);
        };

        QCOMPARE(icon(sized(score - 1, "/below.png") + tested), QString("https://example.com/tested.png"));
        QCOMPARE(icon(tested + sized(score, "/equal.png")), QString("https://example.com/tested.png"));
        QCOMPARE(icon(sized(score, "/equal.png") + tested), QString("https://example.com/equal.png"));
        QCOMPARE(icon(tested + above), QString("https://example.com/above.png"));
    }

    void decodeEntities_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("decoded");

        QTest::newRow("a doubly escaped less-than ends as <") << "&amp;lt;"
                                                              << "<";
        QTest::newRow("the listed references") << "&#38;&quot;&#39;&lt;&gt;"
                                               << "&\"'<>";
        QTest::newRow("&apos; stays") << "it&apos;s"
                                      << "it&apos;s";
        QTest::newRow("names are case-sensitive") << "&AMP;"
                                                  << "&AMP;";
        QTest::newRow("trimmed after decoding") << " \n\ta b\r\n "
                                                << "a b";
    }

    void decodeEntities()
    {
        QFETCH(QString, value);
        QFETCH(QString, decoded);
        QCOMPARE(BrowserTabWebPreviewParser::decodeEntities(value), decoded);
    }

    // The tag scan stands for the expression "<name\b[^>]*>" and the attribute scan for the
    // attribute expression; on random texts both must find exactly what the expressions find.
    void scansAgreeWithTheExpressions()
    {
        const QRegularExpression metaTags(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpression attribute(
            QStringLiteral("([a-zA-Z_:][-a-zA-Z0-9_:.]*)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"));
        QVERIFY(metaTags.isValid() && attribute.isValid());

        const QStringList tagPieces{"<", ">", "meta", "META", "mEtA", "metadata", "met", "a", "_",
                                    "1", " ", "\t",   "\"",   "é",    "<meta",    "-",   "/"};
        const QStringList attributePieces{"a",  "HREF", "content", "=",      " ", "\t",    "\n",  "\v",
                                          "\f", "\"",   "'",       ">",      "-", ":",     "_",   ".",
                                          "9",  "x",    "é",       "\u00a0", "<", "&amp;", "&lt;"};
        QRandomGenerator random(20240611);
        for (int round = 0; round < 4000; ++round) {
            const QString html = randomText(random, tagPieces, 24);
            QStringList expectedTags;
            for (auto it = metaTags.globalMatch(html); it.hasNext();)
                expectedTags.append(it.next().captured(0));
            QVERIFY2(BrowserTabWebPreviewParser::tags(QStringLiteral("meta"), html) == expectedTags,
                     qPrintable("tags of: " + html));

            const QString tag = randomText(random, attributePieces, 30);
            QHash<QString, QString> expectedAttributes;
            for (auto it = attribute.globalMatch(tag); it.hasNext();) {
                const auto match = it.next();
                const int group = match.capturedStart(2) >= 0 ? 2 : match.capturedStart(3) >= 0 ? 3 : 4;
                const QString name = match.captured(1).toLower();
                if (!expectedAttributes.contains(name))
                    expectedAttributes.insert(name, BrowserTabWebPreviewParser::decodeEntities(match.captured(group)));
            }
            QVERIFY2(BrowserTabWebPreviewParser::attributes(tag) == expectedAttributes,
                     qPrintable("attributes of: " + tag));
        }
    }

    // Pages are outside input. Each of these pages of the largest size the fetcher passes on
    // makes a backtracking expression engine take time in the square of its length; the scans
    // must stay linear (well under a second each on this machine).
    void hostilePagesStayLinear_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("icon"); // empty: none

        constexpr int size = 786432;
        const auto fill = [](const QString& piece, int length) { return piece.repeated(length / piece.size()); };
        QTest::newRow("unclosed meta tags") << fill("<meta ", size) << QString();
        QTest::newRow("one tag of letters") << "<meta " + fill("a", size) + ">" << QString();
        QTest::newRow("letters then = and no value") << "<meta " + fill("a", size) + "=>" << QString();
        QTest::newRow("letters then = and an unclosed quote") << "<meta " + fill("a", size) + "=\">" << QString();
        QTest::newRow("names without =") << "<meta " + fill("ab-c ", size) + ">" << QString();
        QTest::newRow("unclosed quotes of both kinds")
            << "<link a=\"x b='y " + fill("c= ", size) + " rel=icon href=/a.png>"
            << "https://example.com/a.png";
        QTest::newRow("many icon links") << fill(iconLink("16x16", "/a.png"), size) << "https://example.com/a.png";
        QTest::newRow("one long run of digits as sizes") << "<link rel=icon href=/a.png sizes=" + fill("9", size) + "x>"
                                                         << "https://example.com/a.png";
        QTest::newRow("many references") << "<link rel=icon href=\"/a.png" + fill("&amp;", size) + "\">"
                                         << "https://example.com/a.png" + fill("&", size / 5);
        QTest::newRow("less-than signs") << fill("<", size) << QString();
        QTest::newRow("metadata tags") << fill("<metadata", size) << QString();
    }

    void hostilePagesStayLinear()
    {
        QFETCH(QString, html);
        QFETCH(QString, icon);

        QElapsedTimer timer;
        timer.start();
        const auto result = BrowserTabWebPreviewParser::parse(html, QUrl(pageBase));
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(text(result.iconURL), icon);
        QVERIFY(!result.imageURL);
        // A quadratic scan of these pages takes minutes.
        QVERIFY2(elapsed < 10000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    }
};

QTEST_GUILESS_MAIN(TestWebPreviewParser)
#include "tst_webpreviewparser.moc"
