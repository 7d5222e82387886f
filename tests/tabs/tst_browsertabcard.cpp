/*
 * Tests BrowserTabCard: its static layout functions, rendering through QPainter into an image
 * whose pixels are then sampled in card coordinates, the selection scale animation, when
 * setContent asks for a repaint, reuse of a card for another tab, text shortening, hit testing,
 * tooltips, the context menu and accessibility. A ManualScheduler is passed in twice and time only
 * moves when a test calls advance, which makes the animation steps exact. ArabicInterface installs
 * a shared Arabic localization for as long as it lives, and that switches cards to right-to-left
 * layout.
 */
#include "base/ManualScheduler.h"
#include "base/UserDefaults.h"
#include "common/AppLocalization.h"
#include "tabs/BrowserTabCard.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace quillora;

// Registers std::optional<QString> as a metatype so it can be used as a column type in the data
// tables.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The id joins bundle, window, "url:" plus the address, and the title with '|'. With no URL the
// address part is empty.
BrowserTab tab(const QString& title, const std::optional<QString>& url)
{
    BrowserTab t;
    t.bundleIdentifier = QStringLiteral("com.apple.Safari");
    t.windowID = QStringLiteral("1");
    t.id = QStringLiteral("com.apple.Safari|1|url:") + url.value_or(QString()) + '|' + title;
    t.title = title;
    t.url = url;
    return t;
}

// A width of 216 gives a 216 by 135 picture and a 193-point-tall card, which is the geometry most
// of the pixel coordinates below assume.
BrowserTabCard::Content content(bool selected = false)
{
    BrowserTabCard::Content c;
    c.tab = tab(QStringLiteral("Release notes"), QStringLiteral("https://www.example.org/notes"));
    c.isSelected = selected;
    c.width = 216;
    return c;
}

// The image uses the same premultiplied format as the render target, so captured pictures compare
// without conversion.
QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The card over a plain background, with room around it for the shadow and the scale: the
// card's origin lands at (`Margin`, `Margin`).
constexpr int Margin = 40;
const QColor Background(60, 60, 60);

// The image is the card's size plus a 40-point margin on every side, for example 296 by 273 for
// width 216. The painter is translated so the card's origin lands at (40, 40), which leaves room
// for the 1.02 scale and the shadows to spill outside the card.
QImage render(BrowserTabCard& card)
{
    const QSizeF size = BrowserTabCard::size(card.content().width);
    QImage image(int(size.width()) + 2 * Margin, int(size.height()) + 2 * Margin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Background);
    QPainter p(&image);
    p.translate(Margin, Margin);
    card.paint(p);
    return image;
}

QColor at(const QImage& image, QPointF cardPoint)
{
    // Card points become image pixels by adding the margin and rounding with toPoint, so negative
    // card coordinates such as -1 land in the margin.
    return image.pixelColor((cardPoint + QPointF(Margin, Margin)).toPoint());
}

// Where pixels close to `color` lie, in card points.
QRect boundsOf(const QImage& image, QColor color, int tolerance = 24)
{
    // Starts from an empty QRect and unites a 1 by 1 rect for each matching pixel, shifted by
    // -Margin, so the result is in card points. It stays empty when no pixel matches.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance
                && std::abs(c.blue() - color.blue()) <= tolerance)
                bounds |= QRect(x - Margin, y - Margin, 1, 1);
        }
    return bounds;
}

// Whether any pixel of `rect` (card points) is within `tolerance` of `color`.
bool hasPixel(const QImage& image, const QRect& rect, QColor color, int tolerance)
{
    // The cropped image is again shifted by -Margin inside boundsOf, but only whether the result
    // is empty matters here.
    return !boundsOf(image.copy(rect.translated(Margin, Margin)), color, tolerance).isEmpty();
}

// Columns of the text block that hold light ink (the texts are near white on the dark ground).
int inkedColumns(const QImage& image, const QRectF& block)
{
    // The inner break stops at the first light pixel, so each column counts once however much ink
    // it holds.
    int columns = 0;
    for (int x = int(block.left()); x < int(block.right()); ++x)
        for (int y = int(block.top()); y < int(block.bottom()); ++y)
            if (at(image, QPointF(x, y)).lightness() > 140) {
                ++columns;
                break;
            }
    return columns;
}

QColor scaled(QColor color, double factor)
{
    // Used for the 0.55 dimming of an unselected card's picture: (200, 120, 40) becomes (110, 66,
    // 22).
    return QColor(int(std::lround(color.red() * factor)), int(std::lround(color.green() * factor)),
                  int(std::lround(color.blue() * factor)));
}

void compareColor(QColor actual, QColor expected, int tolerance = 3)
{
    // Compares each channel within the tolerance and ignores alpha. The failure message names both
    // colours.
    QVERIFY2(std::abs(actual.red() - expected.red()) <= tolerance
                 && std::abs(actual.green() - expected.green()) <= tolerance
                 && std::abs(actual.blue() - expected.blue()) <= tolerance,
             qPrintable(QStringLiteral("%1 is not %2").arg(actual.name(), expected.name())));
}

/// An unselected card that counts its clicks and closes.
struct CountingCard {
    // The card member is built from content() before this body runs. The body then replaces its
    // content with a copy whose callbacks count clicks and closes.
    CountingCard()
    {
        BrowserTabCard::Content c = content();
        c.action = [this] { ++actions; };
        c.onClose = [this] { ++closes; };
        card.setContent(c);
    }

    // The scheduler must be declared before the card, because the card's initializer passes it in
    // twice.
    ManualScheduler scheduler;
    int actions = 0;
    int closes = 0;
    BrowserTabCard card{content(), scheduler, scheduler};
};

/// The interface in Arabic from the program's own string tables, for the length of a test.
class ArabicInterface {
public:
    // m_defaults is declared before m_localization, which needs it. The destructor clears the
    // shared pointer so that no later test reaches a destroyed localization.
    ArabicInterface()
    {
        m_localization.setLanguage(AppLanguage::Arabic);
        AppLocalization::setShared(&m_localization);
    }
    ~ArabicInterface() { AppLocalization::setShared(nullptr); }

private:
    UserDefaults m_defaults;
    AppLocalization m_localization{m_defaults};
};

} // namespace

class TestBrowserTabCard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void geometry_data()
    {
        // The picture height is width × 10 / 16, rounded up: 216 gives 135, 200 gives 125, and 300
        // gives 187.5, which becomes 188. The card height is the picture plus an 8-point gap plus
        // a 50-point text block, so 193, 183 and 246. A width of zero or NaN gives an empty
        // picture and a height of 58.
        QTest::addColumn<double>("width");
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<double>("cardHeight");
        QTest::newRow("216") << 216.0 << QSizeF(216, 135) << 193.0;
        QTest::newRow("200") << 200.0 << QSizeF(200, 125) << 183.0;
        QTest::newRow("300: 187.5 rounds up") << 300.0 << QSizeF(300, 188) << 246.0;
        QTest::newRow("no width") << 0.0 << QSizeF(0, 0) << 58.0;
        QTest::newRow("not a number") << double(NAN) << QSizeF(0, 0) << 58.0;
    }

    void geometry()
    {
        QFETCH(double, width);
        QFETCH(QSizeF, picture);
        QFETCH(double, cardHeight);
        QCOMPARE(BrowserTabCard::pictureRect(width), QRectF(QPointF(0, 0), picture));
        QCOMPARE(BrowserTabCard::textBlockRect(width), QRectF(0, picture.height() + 8, picture.width(), 50));
        QCOMPARE(BrowserTabCard::size(width), QSizeF(picture.width(), cardHeight));
    }

    void controlsMirrorInRightToLeft_data()
    {
        // The close button is 22 points square and inset 6; in right-to-left layout it sits at 216
        // - 6 - 22 = 188. Badges are 21 points with a 4-point gap. Left to right, the moon is at
        // 189 and the speaker at 164. Right to left, the moon is at 6 and the speaker at 31, and
        // the speaker stays first in the list.
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QRectF>("closeButton");
        QTest::addColumn<QRectF>("speaker");
        QTest::addColumn<QRectF>("moon");
        QTest::newRow("left to right: close top left, badges top right")
            << Qt::LeftToRight << QRectF(6, 6, 22, 22) << QRectF(164, 6, 21, 21) << QRectF(189, 6, 21, 21);
        QTest::newRow("right to left: close top right, badges top left, speaker still leading")
            << Qt::RightToLeft << QRectF(188, 6, 22, 22) << QRectF(31, 6, 21, 21) << QRectF(6, 6, 21, 21);
    }

    void controlsMirrorInRightToLeft()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QRectF, closeButton);
        QFETCH(QRectF, speaker);
        QFETCH(QRectF, moon);
        QCOMPARE(BrowserTabCard::closeButtonRect(216, direction), closeButton);
        QCOMPARE(BrowserTabCard::badges(true, true),
                 (QList<BrowserTabCard::Badge>{BrowserTabCard::Badge::playing, BrowserTabCard::Badge::hibernated}));
        QCOMPARE(BrowserTabCard::badgeRects(216, 2, direction), (QList<QRectF>{speaker, moon}));
        // A lone badge takes the corner.
        QCOMPARE(BrowserTabCard::badgeRects(216, 1, direction), QList<QRectF>{moon});
    }

    void selectedAndUnselectedLooks()
    {
        // The states themselves.
        QCOMPARE(BrowserTabCard::borderColor(true, false), QColor(Qt::white));
        // When selected, the border is white and 3 points wide and the shadow radius is 14.
        QCOMPARE(BrowserTabCard::borderWidth(true), 3.0);
        QCOMPARE(BrowserTabCard::shadow(true).radius, 14.0);
        // Colours keep 16 bits a channel.
        QVERIFY(std::abs(BrowserTabCard::borderColor(false, false).alphaF() - 0.10) < 1e-3);
        // When unselected, the second argument raises the border's alpha from 0.10 to 0.35. The
        // border is 1 point wide and the shadow has radius 8, offset 4 points down.
        QVERIFY(std::abs(BrowserTabCard::borderColor(false, true).alphaF() - 0.35) < 1e-3);
        QCOMPARE(BrowserTabCard::borderWidth(false), 1.0);
        QCOMPARE(BrowserTabCard::shadow(false).radius, 8.0);
        QCOMPARE(BrowserTabCard::shadow(false).offset, QPointF(0, 4));

        // And what they draw.
        ManualScheduler scheduler;
        const QColor picture(200, 120, 40);
        BrowserTabCard::Content c = content(true);
        // A 432 by 270 capture is exactly twice the 216 by 135 picture area, so it fills the area
        // without cropping.
        c.preview = BrowserTabPreview::capture(solid(QSize(432, 270), picture));
        BrowserTabCard selected(c, scheduler, scheduler);
        c.isSelected = false;
        BrowserTabCard unselected(c, scheduler, scheduler);
        QCOMPARE(selected.scale(), 1.02);
        QCOMPARE(unselected.scale(), 1.0);

        const QImage bright = render(selected);
        const QImage dim = render(unselected);
        // At the centre (108, 67), the selected card shows the picture at full colour and the
        // unselected one at 55 %.
        compareColor(at(bright, {108, 67}), picture);
        compareColor(at(dim, {108, 67}), scaled(picture, 0.55));
        // The selected border is white and 3 points wide (at 1.02); the other a faint hairline.
        compareColor(at(bright, {-1, 67}), Qt::white);
        // At x = 2 the hairline is already passed, so only the dimmed picture shows.
        compareColor(at(dim, {2, 67}), scaled(picture, 0.55));
        const QColor dimPicture = scaled(picture, 0.55);
        // The hairline is 10 % white over the dim picture: each channel becomes c × 0.9 + 255 ×
        // 0.1. The wider tolerance of 6 absorbs antialiasing.
        compareColor(at(dim, {0, 67}),
                     QColor(int(dimPicture.red() * 0.9 + 25.5), int(dimPicture.green() * 0.9 + 25.5),
                            int(dimPicture.blue() * 0.9 + 25.5)),
                     6);
        // Both cast a shadow down; the selected one's reaches further.
        const double below = 135 + 14;
        // Four points below the picture, the unselected shadow darkens the background. At 135 +
        // 14, the selected shadow's larger radius still darkens more than the other one.
        QVERIFY(at(dim, {108, 135 + 4}).lightness() < Background.lightness());
        QVERIFY(at(bright, {210, below}).lightness() < at(dim, {210, below}).lightness());
    }

    void selectionScaleEasesOut()
    {
        // Switching to selected starts the animation. After 0.06 s the scale is already past the
        // halfway value of 1.01, and by 0.13 s in total it rests at exactly 1.02. Each frame
        // requests a repaint.
        ManualScheduler scheduler;
        BrowserTabCard card(content(false), scheduler, scheduler);
        int repaints = 0;
        card.onNeedsDisplay = [&] { ++repaints; };
        card.setContent(content(true));
        scheduler.advance(0.06);
        // Ease-out covers more than half the way in the first half of the time.
        QVERIFY(card.scale() > 1.01 && card.scale() < 1.02);
        scheduler.advance(0.07);
        QCOMPARE(card.scale(), 1.02);
        QVERIFY(repaints > 2);
        // Other changes keep the scale where it is.
        BrowserTabCard::Content other = content(true);
        other.isPlaying = true;
        card.setContent(other);
        QCOMPARE(card.scale(), 1.02);
        // advance returns false once nothing is scheduled, so a content change that keeps the
        // selection starts no new animation.
        QVERIFY(!scheduler.advance(1));
    }

    void redrawsOnlyWhenItLooksDifferent_data()
    {
        // A repaint is wanted only when something drawn changes. New callbacks do not count, and
        // neither does the same pixels captured again into another copy.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("redraws");
        QTest::newRow("the same inputs again") << "nothing" << false;
        QTest::newRow("only the callbacks") << "callbacks" << false;
        QTest::newRow("the same picture in another copy") << "same picture" << false;
        QTest::newRow("a new picture") << "picture" << true;
        QTest::newRow("the title") << "title" << true;
        QTest::newRow("selection") << "selected" << true;
        QTest::newRow("sound") << "playing" << true;
        QTest::newRow("hibernation") << "hibernated" << true;
        QTest::newRow("width") << "width" << true;
        QTest::newRow("the browser's icon") << "icon" << true;
        QTest::newRow("the permission text") << "unavailable" << true;
    }

    void redrawsOnlyWhenItLooksDifferent()
    {
        // The grid hands every card in view its inputs again on each change of the store; a card
        // that draws itself anew each time makes a sweep's every picture repaint the whole grid.
        QFETCH(QString, change);
        QFETCH(bool, redraws);
        ManualScheduler scheduler;
        const QImage picture = solid(QSize(160, 100), Qt::darkCyan);
        BrowserTabCard::Content c = content();
        c.preview = BrowserTabPreview::capture(picture);
        c.browserIcon = solid(QSize(32, 32), Qt::blue);
        BrowserTabCard card(c, scheduler, scheduler);
        int repaints = 0;
        card.onNeedsDisplay = [&] { ++repaints; };
        if (change == "callbacks")
            c.action = [] { };
        else if (change == "same picture")
            c.preview = BrowserTabPreview::capture(picture);
        else if (change == "picture")
            c.preview = BrowserTabPreview::capture(solid(QSize(160, 100), Qt::darkRed));
        else if (change == "title")
            c.tab.title = "Other notes";
        else if (change == "selected")
            c.isSelected = true;
        else if (change == "playing")
            c.isPlaying = true;
        else if (change == "hibernated")
            c.isHibernated = true;
        else if (change == "width")
            c.width = 230;
        else if (change == "icon")
            c.browserIcon = solid(QSize(32, 32), Qt::red);
        else if (change == "unavailable")
            c.previewUnavailableText = QStringLiteral("Preview permission required");
        // onNeedsDisplay counts whether this one setContent asked for a repaint.
        card.setContent(c);
        QCOMPARE(repaints > 0, redraws);
    }

    void aReusedCardLooksLikeANewOne()
    {
        // The grid hands the card of a row that scrolled out to a row that scrolls in: nothing of
        // the tab it showed may stay, not its hover, its selection's scale or its renderings.
        ManualScheduler scheduler;
        // Hover, a selection scale stopped midway at 0.05 s, and one render leave state in the
        // card that reuse must discard.
        BrowserTabCard::Content first = content(false);
        first.preview = BrowserTabPreview::capture(solid(QSize(160, 100), Qt::darkCyan));
        first.isPlaying = true;
        BrowserTabCard reused(first, scheduler, scheduler);
        reused.setHovered(true);
        first.isSelected = true;
        reused.setContent(first);
        scheduler.advance(0.05);
        render(reused);

        BrowserTabCard::Content next = content(false);
        next.tab = tab(QStringLiteral("Weather for the week"), QStringLiteral("https://weather.example.org/"));
        next.preview = BrowserTabPreview::capture(solid(QSize(160, 100), Qt::darkYellow));
        int repaints = 0;
        reused.onNeedsDisplay = [&] { ++repaints; };
        // reuse must request a repaint, clear hover, drop the scale back to 1.0 without animating,
        // and match a fresh card pixel for pixel, with no animation left pending.
        reused.reuse(next);
        QVERIFY(repaints > 0);
        QVERIFY(!reused.isHovered());
        QCOMPARE(reused.scale(), 1.0);
        BrowserTabCard fresh(next, scheduler, scheduler);
        QCOMPARE(render(reused), render(fresh));
        QVERIFY(!scheduler.advance(1));
    }

    void texts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<QStringList>("titleLines");
        QTest::addColumn<std::optional<QString>>("hostLine");
        const std::optional<QString> none;
        QTest::newRow("title of spaces: the host twice")
            << QStringLiteral("   ") << std::optional<QString>(QStringLiteral("https://www.example.org/a"))
            << QStringList{QStringLiteral("example.org")} << std::optional<QString>(QStringLiteral("example.org"));
        QTest::newRow("no address: Untitled, no host line")
            << QString() << none << QStringList{QStringLiteral("Untitled")} << none;
        QTest::newRow("markup stays text")
            << QStringLiteral("<b>Bold</b>") << none << QStringList{QStringLiteral("<b>Bold</b>")} << none;
        QTest::newRow("line breaks read as spaces")
            << QStringLiteral("One\nTwo") << none << QStringList{QStringLiteral("One Two")} << none;
    }

    void texts()
    {
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, url);
        QFETCH(QStringList, titleLines);
        QFETCH(std::optional<QString>, hostLine);
        QCOMPARE(BrowserTabCard::titleLines(tab(title, url), 216), titleLines);
        QCOMPARE(BrowserTabCard::hostLine(tab(title, url), 216), hostLine);
    }

    void longTextsAreCut()
    {
        const BrowserTab t =
            tab(QStringLiteral("A title far too long for two lines of a card, going on and on with more "
                               "words than anyone would read in a tab switcher"),
                QStringLiteral("https://a-very-long-subdomain.of-some-site.example.co.uk/path"));
        // The title wraps to at most two lines, and the second ends in an ellipsis (U+2026). The
        // host is cut in the middle, keeping its start and its ".co.uk" end.
        const QStringList lines = BrowserTabCard::titleLines(t, 216);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].endsWith(QChar(0x2026)));
        const QString host = *BrowserTabCard::hostLine(t, 216);
        QVERIFY(host.startsWith(QStringLiteral("a-very")));
        QVERIFY(host.endsWith(QStringLiteral(".co.uk")));
        QVERIFY(host.contains(QChar(0x2026)));
    }

    void markupIsDrawnLiterally()
    {
        // Interpreted, "<b>W</b>" would draw one bold letter; drawn as text, it takes many more
        // columns than the letter alone.
        ManualScheduler scheduler;
        BrowserTabCard::Content c = content();
        c.tab = tab(QStringLiteral("W"), std::nullopt);
        BrowserTabCard plain(c, scheduler, scheduler);
        c.tab = tab(QStringLiteral("<b>W</b>"), std::nullopt);
        BrowserTabCard markup(c, scheduler, scheduler);
        // For width 216 the text block is the 216 by 50 band starting at y = 143.
        const QRectF block = BrowserTabCard::textBlockRect(216);
        QVERIFY(inkedColumns(render(markup), block) > 3 * inkedColumns(render(plain), block));
    }

    void captionUnderIcon_data()
    {
        // A site icon preview always captions with the host. Otherwise, permission text wins when
        // there is some, and the host is used when there is none. A page image preview has no
        // caption at all.
        QTest::addColumn<bool>("siteIcon");
        QTest::addColumn<bool>("browserIcon");
        QTest::addColumn<std::optional<QString>>("unavailable");
        QTest::addColumn<std::optional<QString>>("caption");
        const std::optional<QString> none;
        const std::optional<QString> required = QStringLiteral("Preview permission required");
        const std::optional<QString> host = QStringLiteral("example.org");
        QTest::newRow("no picture, no access") << false << false << required << required;
        QTest::newRow("no picture, access") << false << false << none << host;
        QTest::newRow("browser icon, no access") << false << true << required << required;
        QTest::newRow("site icon: its host, whatever the access") << true << true << required << host;
    }

    void captionUnderIcon()
    {
        QFETCH(bool, siteIcon);
        QFETCH(bool, browserIcon);
        QFETCH(std::optional<QString>, unavailable);
        QFETCH(std::optional<QString>, caption);
        BrowserTabCard::Content c = content();
        if (siteIcon)
            c.preview = BrowserTabPreview::icon(solid(QSize(32, 32), Qt::red));
        if (browserIcon)
            c.browserIcon = solid(QSize(32, 32), Qt::blue);
        c.previewUnavailableText = unavailable;
        QCOMPARE(BrowserTabCard::caption(c), caption);

        c.preview = BrowserTabPreview::pageImage(solid(QSize(32, 20), Qt::red));
        QCOMPARE(BrowserTabCard::caption(c), std::nullopt);
    }

    void permissionTextAloneInTheGreyArea()
    {
        ManualScheduler scheduler;
        BrowserTabCard::Content c = content(true);
        c.previewUnavailableText = QStringLiteral("Preview permission required");
        BrowserTabCard card(c, scheduler, scheduler);
        const QImage image = render(card);
        // The grey fills the area; the only ink in it is one line across its middle.
        const QColor grey = BrowserTabCard::baseColor();
        // Both the corner area and the centre show the plain base grey.
        compareColor(at(image, {20, 30}), grey);
        compareColor(at(image, {108, 40}), grey);
        int top = 1000, bottom = -1;
        // Pixels lighter than 90 inside the picture area, inset by 10, must span fewer than 16
        // rows and be centred within 6 points of 67.5, half of 135.
        for (int y = 10; y < 125; ++y)
            for (int x = 10; x < 206; ++x)
                if (at(image, QPointF(x, y)).lightness() > 90) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        QVERIFY(bottom >= 0);
        QVERIFY(bottom - top < 16);
        QVERIFY(std::abs((top + bottom) / 2.0 - 67.5) < 6);
    }

    void siteIconIsFittedAboveTheHost()
    {
        ManualScheduler scheduler;
        BrowserTabCard::Content c = content(false);
        // The 96 by 64 icon is fitted at half size, 48 by 32. Its red of 220 dims to 121 because
        // the card is unselected.
        c.preview = BrowserTabPreview::icon(solid(QSize(96, 64), QColor(220, 0, 0)));
        BrowserTabCard card(c, scheduler, scheduler);
        // Dimmed with the picture: 55 % of its red.
        const QRect icon = boundsOf(render(card), QColor(121, 0, 0), 10);
        QVERIFY2(std::abs(icon.width() - 48) <= 1 && std::abs(icon.height() - 32) <= 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(icon.width()).arg(icon.height())));
        QVERIFY(std::abs(icon.center().x() - 108) <= 1);
        QVERIFY(icon.center().y() < 67); // the host line is under it
    }

    void pageImagesFillKeepingTheTop_data()
    {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QRectF>("placed");
        // The image is scaled to cover the area, centred horizontally and aligned to the top. For
        // 400 by 125, the factor is 135 / 125 = 1.08, giving 432 by 135 at x = -108. For 100 by
        // 200, the factor is 2.16, giving 216 by 432 with the bottom cut. An empty image gets the
        // target rect.
        QTest::newRow("16:10 fits") << QSizeF(432, 270) << QRectF(0, 0, 216, 135);
        QTest::newRow("wider: both sides cut") << QSizeF(400, 125) << QRectF(-108, 0, 432, 135);
        QTest::newRow("taller: bottom cut") << QSizeF(100, 200) << QRectF(0, 0, 216, 432);
        QTest::newRow("empty image") << QSizeF(0, 0) << QRectF(0, 0, 216, 135);
    }

    void pageImagesFillKeepingTheTop()
    {
        QFETCH(QSizeF, image);
        QFETCH(QRectF, placed);
        QCOMPARE(BrowserTabCard::fillKeepingTop(image, QRectF(0, 0, 216, 135)), placed);
    }

    void tallPageImageKeepsItsTop()
    {
        // Blue top band, green middle, red bottom band: after the cut only blue and green show.
        QImage page = solid(QSize(100, 200), QColor(0, 200, 0));
        QPainter p(&page);
        p.fillRect(0, 0, 100, 10, QColor(0, 0, 200));
        p.fillRect(0, 180, 100, 20, QColor(200, 0, 0));
        p.end();
        ManualScheduler scheduler;
        BrowserTabCard::Content c = content(false);
        c.preview = BrowserTabPreview::pageImage(page);
        BrowserTabCard card(c, scheduler, scheduler);
        // At 2.16, the 10-row blue band becomes about 21.6 points. The red band would start at
        // 388.8, far below 135, so it never shows. The sought colours are the 0.55-dimmed 200,
        // which is 110.
        const QImage image = render(card);
        const QRect blue = boundsOf(image, QColor(0, 0, 110), 10);
        QVERIFY(blue.top() <= 1 && blue.bottom() >= 19 && blue.bottom() <= 22);
        QVERIFY(boundsOf(image, QColor(110, 0, 0), 10).isEmpty());
    }

    void badgesAndTheirHelp()
    {
        ManualScheduler scheduler;
        BrowserTabCard::Content c = content();
        c.isPlaying = true;
        c.isHibernated = true;
        {
            BrowserTabCard card(c, scheduler, scheduler);
            // These points lie inside the speaker and moon rects of the left-to-right layout.
            QCOMPARE(card.toolTip({174, 16}), QStringLiteral("Playing"));
            QCOMPARE(card.toolTip({199, 16}), QStringLiteral("Hibernated"));
            QCOMPARE(card.hitTest({174, 16}), BrowserTabCard::Area::badge);
            // The symbols are drawn: white on the dark badge.
            const QImage image = render(card);
            QVERIFY(hasPixel(image, QRect(164, 6, 21, 21), Qt::white, 30));
            QVERIFY(hasPixel(image, QRect(189, 6, 21, 21), Qt::white, 30));
            // Without hover the close button is not drawn, so its top-left corner holds no white.
            QVERIFY(!hasPixel(image, QRect(6, 6, 21, 21), Qt::white, 30));
        }
        // The first card was destroyed with its block, so this card is created with the Arabic
        // localization already in place and lays out right to left. The badges swap sides, and
        // (199, 16) now hits no badge, so the tooltip is the tab's address.
        ArabicInterface arabic;
        BrowserTabCard card(c, scheduler, scheduler);
        QCOMPARE(card.layoutDirection(), Qt::RightToLeft);
        QCOMPARE(card.toolTip({41, 16}), QStringLiteral("قيد التشغيل"));
        QCOMPARE(card.toolTip({16, 16}), QStringLiteral("في وضع السبات"));
        QCOMPARE(card.toolTip({199, 16}), *c.tab.url);
    }

    void hoverShowsTheCloseButton()
    {
        CountingCard counting;
        BrowserTabCard& card = counting.card;
        const int& actions = counting.actions;
        const int& closes = counting.closes;
        // (17, 17) is the centre of the 22-point close button inset 6.
        const QPointF button(17, 17);
        const QImage before = render(card);
        QCOMPARE(card.hitTest(button), BrowserTabCard::Area::card);

        int repaints = 0;
        card.onNeedsDisplay = [&] { ++repaints; };
        card.setHovered(true);
        // Hovering asks for one repaint and changes only the close button's pixels; a far point
        // such as (200, 120) stays the same.
        QCOMPARE(repaints, 1);
        QCOMPARE(card.hitTest(button), BrowserTabCard::Area::closeButton);
        QCOMPARE(card.toolTip(button), QStringLiteral("Close Tab"));
        const QImage after = render(card);
        QVERIFY(at(after, button) != at(before, button));
        QCOMPARE(at(after, {200, 120}), at(before, {200, 120}));

        // A click on the button closes and never fires the action. Clicks on the picture and on
        // the text block fire the action, while x = 300 lies outside the 216-point card and does
        // nothing.
        card.click(button);
        QCOMPARE(closes, 1);
        QCOMPARE(actions, 0);
        card.click({108, 100});
        card.click({108, 180}); // the text block is part of the card
        QCOMPARE(actions, 2);
        card.click({300, 100});
        QCOMPARE(actions, 2);

        // Once hover ends, the button's spot belongs to the card again, so a click there fires the
        // action.
        card.setHovered(false);
        card.click(button);
        QCOMPARE(closes, 1);
        QCOMPARE(actions, 3);
    }

    void selectedCardHitsWithItsScale()
    {
        ManualScheduler scheduler;
        BrowserTabCard card(content(true), scheduler, scheduler);
        // Scaled by 1.02, the selected card reaches about 2.16 points past its left edge, so -1.5
        // hits and -3 misses.
        QCOMPARE(card.hitTest({-1.5, 96}), BrowserTabCard::Area::card);
        QCOMPARE(card.hitTest({-3, 96}), BrowserTabCard::Area::none);
    }

    void contextMenuOffersOnlyCloseTab()
    {
        CountingCard counting;
        BrowserTabCard& card = counting.card;
        const int& actions = counting.actions;
        const int& closes = counting.closes;
        // The caller owns the returned menu. Its single action is marked destructive through a
        // dynamic property, and triggering it calls onClose only.
        const std::unique_ptr<QMenu> menu = card.contextMenu();
        QCOMPARE(menu->actions().size(), 1);
        QAction* close = menu->actions().constFirst();
        QCOMPARE(close->text(), QStringLiteral("Close Tab"));
        QVERIFY(close->property("destructive").toBool());
        close->trigger();
        QCOMPARE(closes, 1);
        QCOMPARE(actions, 0);
    }

    void tooltipAndAccessibility()
    {
        ManualScheduler scheduler;
        BrowserTabCard::Content c = content(true);
        BrowserTabCard withAddress(c, scheduler, scheduler);
        // Over the card, the tooltip is the address; at y = 400, below the card, it is empty.
        QCOMPARE(withAddress.toolTip({108, 100}), QStringLiteral("https://www.example.org/notes"));
        QCOMPARE(withAddress.toolTip({108, 400}), QString());
        QCOMPARE(withAddress.accessibleName(), QStringLiteral("Release notes"));
        QVERIFY(withAddress.accessibleState().selected);

        c.isSelected = false;
        c.tab = tab(QStringLiteral("  Notes  "), std::nullopt);
        BrowserTabCard without(c, scheduler, scheduler);
        // Without an address, the tooltip and the accessible name are the trimmed title, and an
        // unselected card reports the default state.
        QCOMPARE(without.toolTip({108, 100}), QStringLiteral("Notes"));
        QCOMPARE(without.accessibleName(), QStringLiteral("Notes"));
        QCOMPARE(without.accessibleState(), QAccessible::State());
    }

    void outsideInputNeverBreaksIt()
    {
        // Images and sizes come from other programs and the web.
        ManualScheduler scheduler;
        // These widths include zero, negative, NaN and very large values, each with an empty
        // captured image. Every case paints, hovers and clicks on a 64 by 64 image whatever the
        // card's size.
        for (const double width : {0.0, -5.0, double(NAN), 1.0, 5000.0}) {
            BrowserTabCard::Content c = content();
            c.width = width;
            c.preview = BrowserTabPreview::capture(QImage());
            BrowserTabCard card(c, scheduler, scheduler);
            QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&image);
            card.paint(p);
            card.setHovered(true);
            card.paint(p);
            card.click({0, 0});
        }
        BrowserTabCard::Content c = content();
        // An icon of 1 by 4000 tests fitting with an extreme aspect ratio.
        c.preview = BrowserTabPreview::icon(solid(QSize(1, 4000), Qt::red));
        BrowserTabCard card(c, scheduler, scheduler);
        QVERIFY(!render(card).isNull());
    }
};

// QTEST_MAIN provides the application object that the QMenu and QAction in
// contextMenuOffersOnlyCloseTab need.
QTEST_MAIN(TestBrowserTabCard)
#include "tst_browsertabcard.moc"
