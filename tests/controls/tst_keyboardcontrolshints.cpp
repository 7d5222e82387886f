/*
 * Tests the keyboard controls hint card. The view's static functions are checked first: scale,
 * board origin, key placements, badge rectangle and badge content, and the badge text for each
 * mode. Then come the cached key pictures and the rounded letter face. Next, KeyboardControlsHints
 * is exercised on a simulated desktop: which display the panel covers, that it takes no input,
 * what assistive technology reads and which pixels it paints. The last test runs the whole chain,
 * from a modifier flag change through KeyboardControlsMonitor, with the scheduler run by hand
 * after each change.
 */
#include "common/AppLocalization.h"
#include "common/RoundedFace.h"
#include "common/SetupPermissionMonitor.h"
#include "controls/KeyboardControlsHintView.h"
#include "controls/KeyboardControlsHints.h"
#include "controls/KeyboardControlsKeyPictures.h"
#include "controls/KeyboardControlsMonitor.h"
#include "input/GlobalInputSafety.h"
#include "input/SettingsStore.h"
#include "keymap/KeyboardKeyBase.h"
#include "launcher/OverlayWindow.h"
#include "support/InputTestSupport.h"
#include "support/NoPermissionGuide.h"
#include "support/SimFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <memory>

using namespace quillora;
using namespace quillora::test;
using Mode = KeyboardControlsMode;
using View = KeyboardControlsHintView;

Q_DECLARE_METATYPE(quillora::KeyboardControlsMode)
Q_DECLARE_METATYPE(quillora::KeyboardPhysicalLayout)
Q_DECLARE_METATYPE(std::optional<quillora::KeyboardMediaMetadata>)

namespace {

// Key codes of the keys on the card. RightOfL is the key right of L, whose column P takes in media
// mode.
constexpr quint16 I = 34, J = 38, K = 40, L = 37, U = 32, O = 31, P = 35, RightOfL = 41;

// The bundle identifier and the notification name that playTrack uses to make Music report a
// track.
const QString music = QStringLiteral("com.apple.Music");
const QString musicNotification = QStringLiteral("com.apple.Music.playerInfo");

// The simulated keyboard type for each physical layout; ansi, and any value not listed, falls
// through to the ansi type.
quint32 keyboardType(KeyboardPhysicalLayout layout)
{
    switch (layout) {
    case KeyboardPhysicalLayout::iso:
        return sim::SimInputSources::isoKeyboardType;
    case KeyboardPhysicalLayout::jis:
        return sim::SimInputSources::jisKeyboardType;
    case KeyboardPhysicalLayout::ansi:
        break;
    }
    return sim::SimInputSources::ansiKeyboardType;
}

// The frame of the placed key with that code, or an empty rectangle when the mode does not show
// it.
QRectF placed(const QList<View::KeyPlacement>& keys, quint16 code)
{
    for (const View::KeyPlacement& key : keys)
        if (key.keyCode == code)
            return key.frame;
    return {};
}

// The code must be in the layout: the find_if result is dereferenced without a check against end.
const KeyboardKeySpec& spec(const KeyboardLayout& layout, quint16 code)
{
    return *std::find_if(layout.keys.begin(), layout.keys.end(),
                         [code](const KeyboardKeySpec& key) { return key.keyCode == code; });
}

// Absolute tolerance of 1e-3, enough for the products of the scale with layout coordinates.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-3;
}

// Launches Music and has it report a playing track.
void playTrack(SimFixture& f, const QString& name, const QString& artist)
{
    platform::RunningApplication app;
    app.bundleIdentifier = music;
    app.localizedName = QStringLiteral("Music");
    f.desktop.workspace().launch(app);
    // The state says "Playing", so the track counts as now playing and not merely known.
    f.desktop.distributedNotifications().post(musicNotification,
                                              {{"Player State", "Playing"}, {"Name", name}, {"Artist", artist}});
}

// The card and its elements as assistive technology reads them, one "role: name" line each.
QStringList readOut(QAccessibleInterface* card)
{
    // Only Grouping and StaticText get names of their own; every other role reads as "other",
    // which makes an unexpected role show up in the comparison.
    const auto line = [](QAccessibleInterface* element) {
        const char* role = element->role() == QAccessible::Grouping ? "group"
            : element->role() == QAccessible::StaticText            ? "text"
                                                                    : "other";
        return QStringLiteral("%1: %2").arg(QLatin1String(role), element->text(QAccessible::Name));
    };
    QStringList out{line(card)};
    // One line per direct child. "parts inside" is added after any child with children of its own,
    // so nesting inside a key makes the expected lists fail.
    for (int i = 0; i < card->childCount(); ++i) {
        out.append(line(card->child(i)));
        // A key says its letter and action as one: nothing inside it to read on its own.
        if (card->child(i)->childCount() != 0)
            out.append(QStringLiteral("parts inside"));
    }
    return out;
}

// Member order matters: settings is built from f.defaults and hints from settings and
// f.platform(), so f must be declared and constructed first.
struct HintsFixture {
    SimFixture f;
    SettingsStore settings{f.defaults};
    KeyboardControlsHints hints{settings, f.platform()};
};

// The interface in the packaged translation of `language` for as long as it lives.
struct PackagedLanguage {
    // Installs this localization as the shared one, and the destructor clears the pointer again,
    // so the object must outlive every use of the interface in its test. defaults is declared
    // before localization because localization is constructed from it.
    explicit PackagedLanguage(AppLanguage language)
    {
        localization.setLanguage(language);
        AppLocalization::setShared(&localization);
    }
    ~PackagedLanguage() { AppLocalization::setShared(nullptr); }
    UserDefaults defaults;
    AppLocalization localization{defaults};
};

} // namespace

class TestKeyboardControlsHints : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Geometry

    void scaleAndBoardOrigin_data()
    {
        // Worked for 1440 x 900: the height term 0.72 * 900 / 1562 = 0.4149 and the width term
        // 0.86 * 1440 / 3635 = 0.3407, so s = 0.3407. Then y0 = (900 - 532.15 + 52 + 12) / 2 =
        // 215.92, where 26 s = 8.86 loses to 12, and x0 = (1440 - 3635 s) / 2 = 100.8.
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("origin");
        // s = min(0.72 H / 1562, 0.86 W / 3635); y0 = (H - 1562 s + 52 + max(26 s, 12)) / 2.
        QTest::newRow("1440 x 900") << QSizeF(1440, 900) << 0.3406878 << QPointF(100.8, 215.9229);
        QTest::newRow("2560 x 1600") << QSizeF(2560, 1600) << 0.6056671 << QPointF(179.2, 360.8477);
        // At 1000 x 400 the height term 288 / 1562 = 0.1844 is under the width term 0.2366. So y0
        // = (400 - 288 + 52 + 12) / 2 = 88, and x0 = (1000 - 670.22) / 2 = 164.89.
        QTest::newRow("wide and low: the height decides") << QSizeF(1000, 400) << 0.1843790 << QPointF(164.8911, 88);
    }
    void scaleAndBoardOrigin()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, scale);
        QFETCH(QPointF, origin);
        // The scale is held to 1e-6, and the actual value is printed to 7 decimals on failure.
        QVERIFY2(std::abs(View::scale(size) - scale) < 1e-6, qPrintable(QString::number(View::scale(size), 'f', 7)));
        const QPointF actual = View::boardOrigin(size);
        QVERIFY2(near(actual.x(), origin.x()) && near(actual.y(), origin.y()),
                 qPrintable(QStringLiteral("%1, %2").arg(actual.x(), 0, 'f', 4).arg(actual.y(), 0, 'f', 4)));
    }

    void keysFormAColumnedCross_data()
    {
        QTest::addColumn<KeyboardPhysicalLayout>("physical");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QList<quint16>>("shown");
        // Media shows seven keys, the upper row U I O P and then J K L; every other mode shows the
        // four-key cross I J K L.
        const QList<quint16> media{U, I, O, P, J, K, L};
        const QList<quint16> window{I, J, K, L};
        for (const auto physical :
             {KeyboardPhysicalLayout::ansi, KeyboardPhysicalLayout::iso, KeyboardPhysicalLayout::jis}) {
            // Row names carry the layout's own name, so a failure says which layout broke.
            const QByteArray name = toString(physical).toLatin1();
            QTest::newRow(QByteArray(name + " media").constData()) << physical << Mode::media << media;
            QTest::newRow(QByteArray(name + " move").constData()) << physical << Mode::move << window;
            QTest::newRow(QByteArray(name + " displays").constData()) << physical << Mode::displays << window;
            QTest::newRow(QByteArray(name + " resize").constData()) << physical << Mode::resize << window;
        }
    }
    void keysFormAColumnedCross()
    {
        QFETCH(KeyboardPhysicalLayout, physical);
        QFETCH(Mode, mode);
        QFETCH(QList<quint16>, shown);
        SimFixture f;
        const KeyboardLayout layout(physical, KeyboardLegendStyle::modern, *f.platform().inputSources);
        const QSizeF size(1440, 900);
        const double s = View::scale(size);
        const QPointF origin = View::boardOrigin(size);
        const QList<View::KeyPlacement> keys = View::keyPlacements(mode, layout, size);

        // The mode's keys in the layout's order: the upper row first.
        QList<quint16> codes;
        for (const auto& key : keys)
            codes.append(key.keyCode);
        QCOMPARE(codes, shown);
        // index is the key's position in View::keyCodes(mode), not its position in the placement
        // list.
        for (const auto& key : keys)
            QCOMPARE(key.index, int(View::keyCodes(mode).indexOf(key.keyCode)));

        // Every key keeps its own layout's size and real row.
        for (const auto& key : keys) {
            const KeyboardKeySpec& board = spec(layout, key.keyCode);
            // Sizes and vertical centres are the layout's own, scaled by s and shifted by the
            // origin.
            QVERIFY(near(key.frame.width(), board.frame.width() * s));
            QVERIFY(near(key.frame.height(), board.frame.height() * s));
            QVERIFY(near(key.frame.center().y(), origin.y() + s * board.frame.center().y()));
        }
        // J, K, L in the home row in their places; I above K.
        for (const quint16 code : {J, K, L})
            QVERIFY(near(placed(keys, code).center().x(), origin.x() + s * spec(layout, code).frame.center().x()));
        QVERIFY(placed(keys, I).bottom() < placed(keys, K).top());
        QVERIFY(near(placed(keys, I).center().x(), placed(keys, K).center().x()));
        // In media mode the upper row is moved into the home row's columns: U over J, O over L, P
        // over the key right of L, all on I's row.
        if (mode == Mode::media) {
            QVERIFY(near(placed(keys, U).center().x(), placed(keys, J).center().x()));
            QVERIFY(near(placed(keys, O).center().x(), placed(keys, L).center().x()));
            QVERIFY(near(placed(keys, P).center().x(), origin.x() + s * spec(layout, RightOfL).frame.center().x()));
            for (const quint16 code : {U, O, P})
                QVERIFY(near(placed(keys, code).center().y(), placed(keys, I).center().y()));
        }
    }

    void badgeSitsOverK_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QSizeF>("content");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        // The badge takes the content size unless that is wider than 420 or than 0.4 of the screen
        // width. At 1000 wide the bound is 400, below 420.
        QTest::newRow("fits") << QSizeF(1440, 900) << QSizeF(130, 31) << 130.0 << 31.0;
        QTest::newRow("at most 420 wide") << QSizeF(2560, 1600) << QSizeF(900, 31) << 420.0 << 31.0;
        QTest::newRow("at most 0.4 of a narrow screen") << QSizeF(1000, 700) << QSizeF(900, 31) << 400.0 << 31.0;
    }
    void badgeSitsOverK()
    {
        QFETCH(QSizeF, size);
        QFETCH(QSizeF, content);
        QFETCH(double, width);
        QFETCH(double, height);
        SimFixture f;
        const KeyboardLayout layout(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern,
                                    *f.platform().inputSources);
        const QList<View::KeyPlacement> keys = View::keyPlacements(Mode::move, layout, size);
        // The result is optional; each row here expects one.
        const auto badge = View::badgeRect(layout, size, content);
        QVERIFY(badge);
        QVERIFY(near(badge->width(), width));
        QVERIFY(near(badge->height(), height));
        // Centred on K's column, with its centre 28 above the top of I.
        QVERIFY(near(badge->center().x(), placed(keys, K).center().x()));
        QVERIFY(near(badge->center().y(), placed(keys, I).top() - 28));
    }

    void badgeOfEachMode_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<std::optional<KeyboardMediaMetadata>>("track");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        const std::optional<KeyboardMediaMetadata> none;
        const std::optional<KeyboardMediaMetadata> track = KeyboardMediaMetadata{"Song", "Band"};
        // The move row passes a track to show that only media mode uses it.
        QTest::newRow("move") << Mode::move << track << "Move"
                              << "macwindow";
        QTest::newRow("displays") << Mode::displays << none << "Move Between Displays"
                                  << "display.2";
        QTest::newRow("resize") << Mode::resize << none << "Resize"
                                << "arrow.up.left.and.arrow.down.right";
        // A playing track reads "title — artist", joined by an em dash, under the music.note
        // symbol; with no track media mode has no badge.
        QTest::newRow("media playing") << Mode::media << track << "Song \u2014 Band"
                                       << "music.note";
        QTest::newRow("media silent") << Mode::media << none << QString() << QString();
    }
    void badgeOfEachMode()
    {
        QFETCH(Mode, mode);
        QFETCH(std::optional<KeyboardMediaMetadata>, track);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        const auto badge = View::badge(mode, track);
        // A badge exists exactly when the row expects a title.
        QCOMPARE(badge.has_value(), !title.isEmpty());
        if (badge)
            QCOMPARE(*badge, (View::Badge{title, symbol}));
    }

    void keyPicturesDrawAsTheKeyWould_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QPointF>("at");
        // Frames on whole points, between pixels, and between pixels at device ratio 2, where a
        // cached picture could be placed half a pixel off.
        QTest::newRow("whole points") << qreal(1) << QPointF(20, 30);
        QTest::newRow("between pixels") << qreal(1) << QPointF(20.3, 30.7);
        QTest::newRow("retina, between pixels") << qreal(2) << QPointF(20.55, 30.2);
    }
    void keyPicturesDrawAsTheKeyWould()
    {
        QFETCH(qreal, ratio);
        QFETCH(QPointF, at);
        const auto draw = [](QPainter& p, const QRectF& frame) {
            KeyboardKeyBase cap;
            cap.hasAssignment = true;
            cap.paint(p, frame);
            // The white bar near the centre makes any shift of the copy show up as a colour
            // difference.
            p.fillRect(QRectF(frame.center(), QSizeF(6.5, 3.25)), Qt::white);
        };
        // Each canvas is 140 by 140 in logical size and ratio times that in pixels.
        const auto canvas = [ratio] {
            QImage image((QSizeF(140, 140) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            return image;
        };
        const QRectF frame(at, QSizeF(74.5, 74.2));
        QImage direct = canvas();
        {
            QPainter p(&direct);
            draw(p, frame);
        }
        KeyboardControlsKeyPictures pictures;
        QImage copied = canvas();
        // Two rounds on one picture cache; count() of 1 afterwards shows the second round reused
        // the first picture instead of drawing a new one.
        for (int round = 0; round < 2; ++round) {
            copied.fill(Qt::transparent);
            QPainter p(&copied);
            pictures.paint(p, frame, QStringLiteral("key"), draw);
        }
        QCOMPARE(pictures.count(), 1);
        int worst = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) {
                const QRgb a = direct.pixel(x, y);
                const QRgb b = copied.pixel(x, y);
                // Only alpha and red are compared; the worst difference over all pixels may be at
                // most 24.
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b))});
            }
        QVERIFY2(worst <= 24, qPrintable(QString::number(worst)));
    }

    // The panel

    void lettersTakeTheRoundedFaceWhereThereIsOne_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("chosen");
        // choose takes the installed family names. It matches a whole name regardless of case,
        // prefers Nunito to Quicksand when both are there, and ignores names that only begin like
        // a rounded face.
        QTest::newRow("none installed") << QStringList{"DejaVu Sans", "Noto Sans CJK JP"} << QString();
        QTest::newRow("the one there") << QStringList{"DejaVu Sans", "Quicksand"} << "Quicksand";
        QTest::newRow("the preferred of two") << QStringList{"Quicksand", "Nunito"} << "Nunito";
        QTest::newRow("spelled otherwise") << QStringList{"varela round"} << "varela round";
        QTest::newRow("a name that only starts alike") << QStringList{"Quicksand Light"} << QString();
    }

    void lettersTakeTheRoundedFaceWhereThereIsOne()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, chosen);
        QCOMPARE(RoundedFace::choose(installed).value_or(QString()), chosen);

        // On this machine: the letters in its rounded face, else quietly in the plain font.
        const QFont letter = View::letterFont(80);
        const QFont plain;
        // QFontInfo gives the family actually resolved, so a face that is not installed shows as
        // the plain default.
        if (const std::optional<QString> face = RoundedFace::family())
            QCOMPARE(QFontInfo(letter).family(), *face);
        else
            QCOMPARE(QFontInfo(letter).family(), QFontInfo(plain).family());
        QCOMPARE(letter.weight(), QFont::DemiBold);
        QCOMPARE(letter.pixelSize(), 20);
    }

    void panelFollowsTheMode()
    {
        HintsFixture x;
        // addSecondDisplay returns the screen it added, used below to check where the panel moves.
        const platform::Screen second = addSecondDisplay(x.f.desktop.displays());
        x.hints.show(Mode::displays);
        OverlayWindow* panel = x.hints.panel();
        QVERIFY(panel && panel->isVisible());
        // The panel covers the whole first display in the simulated desktop.
        QCOMPARE(panel->frame(), QRectF(0, 0, 1728, 1117));
        View* first = x.hints.view();
        QCOMPARE(first->mode(), Mode::displays);
        QCOMPARE(first->currentLabels(), (QStringList{"Up", "Left", "Down", "Right"}));

        // The same mode again: neither rebuilt nor moved, wherever the pointer went.
        x.f.desktop.displays().movePointer(second.frame.center());
        x.hints.show(Mode::displays);
        // Same view object: showing the mode already on screen leaves the panel untouched.
        QCOMPARE(x.hints.view(), first);
        QCOMPARE(panel->frame(), QRectF(0, 0, 1728, 1117));

        // Adding Command: new content on the same panel, now on the pointer's display.
        x.hints.show(Mode::resize);
        // A new mode keeps the panel but builds a new view, and the panel moves to the display
        // under the pointer.
        QCOMPARE(x.hints.panel(), panel);
        QVERIFY(x.hints.view() != first);
        QCOMPARE(x.hints.view()->currentLabels(), (QStringList{"Shorter", "Narrower", "Taller", "Wider"}));
        QCOMPARE(panel->frame(), second.frame);
        QCOMPARE(x.hints.view()->size(), second.frame.size().toSize());

        // nullopt hides the panel and clears the mode.
        x.hints.show(std::nullopt);
        QVERIFY(!panel->isVisible());
        QVERIFY(!x.hints.mode());

        // The pointer off every screen: the main one. No screen at all: where it was.
        x.f.desktop.displays().movePointer(QPointF(-5000, -5000));
        // A pointer over no screen sends the panel to the main display.
        x.hints.show(Mode::move);
        QCOMPARE(panel->frame(), QRectF(0, 0, 1728, 1117));
        x.f.desktop.displays().setScreens({});
        // With no screens left, the panel keeps its last frame and still shows.
        x.hints.show(Mode::media);
        QCOMPARE(panel->frame(), QRectF(0, 0, 1728, 1117));
        QVERIFY(panel->isVisible());
    }

    // The panel must not take focus or clicks away from the window in front.
    void panelTakesNoClickAndNoFocus()
    {
        HintsFixture x;
        QWidget front;
        front.setGeometry(100, 100, 300, 200);
        front.show();
        front.activateWindow();
        x.hints.show(Mode::move);
        OverlayWindow* panel = x.hints.panel();
        QVERIFY(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(panel->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(panel->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(x.hints.view()->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The native window carries WindowTransparentForInput as well, so input passes through at
        // the window-system level too.
        QVERIFY(panel->windowHandle() && panel->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
        QVERIFY(QApplication::activeWindow() != panel);
        QVERIFY(!panel->isAncestorOf(QApplication::focusWidget()));
    }

    void mediaBadgeFollowsTheTrack()
    {
        HintsFixture x;
        // Now-playing is enabled before the card shows; the badge below appears without a second
        // show.
        x.hints.nowPlaying().setEnabled(true);
        x.hints.show(Mode::media);
        View* view = x.hints.view();
        QCOMPARE(view->currentKeys().size(), 7);
        QVERIFY(!view->currentBadge());
        QVERIFY(!view->currentBadgeRect());

        // The surrounding spaces are trimmed: "  Night Drive " reads "Night Drive".
        playTrack(x.f, "  Night Drive ", "The Band");
        QCOMPARE(view->currentBadge(), (View::Badge{"Night Drive \u2014 The Band", "music.note"}));
        QVERIFY(view->currentBadgeRect());
        // The badge lies inside the card region, so it is drawn and not masked away.
        QVERIFY(view->cardRegion().contains(view->currentBadgeRect()->center().toPoint()));
    }

    void rightToLeftMirrorsOnlyTheBadge()
    {
        HintsFixture x;
        x.hints.show(Mode::move);
        const QList<View::KeyPlacement> leftToRight = x.hints.view()->currentKeys();
        // Hidden first because showing the same mode again keeps the old view; the next show
        // builds one in the new language.
        x.hints.show(std::nullopt);

        PackagedLanguage arabic(AppLanguage::Arabic);
        x.hints.show(Mode::move);
        View* view = x.hints.view();
        QCOMPARE(view->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(view->currentBadge()->title, QStringLiteral("نقل"));
        // Key frames are identical in both directions; only the badge content is mirrored.
        QCOMPARE(view->currentKeys(), leftToRight);
        const auto content = view->currentBadgeContent();
        QVERIFY(content);
        // In right-to-left the symbol sits to the right of the title.
        QVERIFY(content->symbol.left() >= content->title.right());

        // Worked with a 200 by 32 badge at (100, 100). Left to right, the symbol sits 12 in at x =
        // 112, with y = 100 + (32 - 10) / 2 = 111. The title starts 6 after the symbol at 130, 16
        // high at y = 108. Right to left, the symbol ends 12 in from the right at 288, so x = 276,
        // and the title ends 6 before it at 270, so x = 190.
        const QRectF badge(100, 100, 200, 32);
        const auto ltr = View::badgeContent(badge, QSizeF(12, 10), 80, Qt::LeftToRight);
        const auto rtl = View::badgeContent(badge, QSizeF(12, 10), 80, Qt::RightToLeft);
        QCOMPARE(ltr.symbol, QRectF(112, 111, 12, 10));
        QCOMPARE(ltr.title, QRectF(130, 108, 80, 16));
        QCOMPARE(rtl.symbol, QRectF(276, 111, 12, 10));
        QCOMPARE(rtl.title, QRectF(190, 108, 80, 16));
        // A title longer than the room is cut to it.
        QCOMPARE(View::badgeContent(badge, QSizeF(12, 10), 500, Qt::LeftToRight).title.right(), 288.0);
    }

    // What assistive technology reads

    void eachKeyIsAnElementOfItsOwn_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QStringList>("elements");
        // The badge, then the keys in the keyboard's order: the row above before the home row.
        QTest::newRow("move") << Mode::move << false
                              << QStringList{"group: Keyboard Controls", "text: Move", "text: I, Up", "text: J, Left",
                                             "text: K, Down", "text: L, Right"};
        QTest::newRow("resize") << Mode::resize << false
                                << QStringList{"group: Keyboard Controls", "text: Resize", "text: I, Shorter",
                                               "text: J, Narrower", "text: K, Taller", "text: L, Wider"};
        // With a track the badge text comes first; with none there is no badge element, only the
        // card and the keys.
        QTest::newRow("media, a track playing")
            << Mode::media << true
            << QStringList{"group: Keyboard Controls", "text: Night Drive \u2014 The Band", "text: U, Previous",
                           "text: I, Brighter", "text: O, Next", "text: P, Play/Pause", "text: J, Quieter",
                           "text: K, Dimmer", "text: L, Louder"};
        QTest::newRow("media, nothing playing")
            << Mode::media << false
            << QStringList{"group: Keyboard Controls", "text: U, Previous", "text: I, Brighter", "text: O, Next",
                           "text: P, Play/Pause", "text: J, Quieter", "text: K, Dimmer", "text: L, Louder"};
    }
    void eachKeyIsAnElementOfItsOwn()
    {
        QFETCH(Mode, mode);
        QFETCH(bool, playing);
        QFETCH(QStringList, elements);
        HintsFixture x;
        x.hints.nowPlaying().setEnabled(true);
        // The track starts before the card shows, so the first reading already has the badge.
        if (playing)
            playTrack(x.f, "Night Drive", "The Band");
        x.hints.show(mode);
        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(x.hints.view());
        QVERIFY(card);
        QCOMPARE(readOut(card), elements);

        // Each key is where it is drawn, and found there.
        const View* view = x.hints.view();
        for (const View::KeyPlacement& key : view->currentKeys()) {
            // toAlignedRect rounds outward to whole pixels, matching the integer rectangle the
            // element reports.
            const QRect frame = key.frame.toAlignedRect();
            // Hit-testing the key's centre in global coordinates must find the same element whose
            // rectangle is checked next.
            QAccessibleInterface* element = card->childAt(view->mapToGlobal(frame.center()).x(),
                                                          view->mapToGlobal(frame.center()).y());
            QVERIFY(element);
            QCOMPARE(element->rect(), QRect(view->mapToGlobal(frame.topLeft()), frame.size()));
            QCOMPARE(element->parent(), card);
            QCOMPARE(card->child(card->indexOfChild(element)), element);
            // Each key's name starts with its letter from View::letters, picked by the key's
            // index, followed by ", ".
            QVERIFY(element->text(QAccessible::Name).startsWith(View::letters().at(key.index) + ", "));
        }
    }

    void elementsFollowTheTrackAndTheLanguage()
    {
        HintsFixture x;
        x.hints.nowPlaying().setEnabled(true);
        PackagedLanguage german(AppLanguage::German);
        x.hints.show(Mode::media);
        QAccessibleInterface* card = QAccessible::queryAccessibleInterface(x.hints.view());
        QCOMPARE(card->text(QAccessible::Name), QStringLiteral("Tastatursteuerung"));
        // Before any track there is no badge, so the first child is U's key.
        QAccessibleInterface* previous = card->child(0);
        QCOMPARE(previous->text(QAccessible::Name), QStringLiteral("U, Zurück"));

        // A track starts: its badge comes first; the keys stay the elements they were.
        playTrack(x.f, "Night Drive", "The Band");
        // Seven keys plus the badge that has just appeared.
        QCOMPARE(card->childCount(), 8);
        QAccessibleInterface* badge = card->child(0);
        QCOMPARE(badge->text(QAccessible::Name), QStringLiteral("Night Drive \u2014 The Band"));
        QCOMPARE(badge->rect().size(), x.hints.view()->currentBadgeRect()->toAlignedRect().size());
        // The key element that was first is the same object, now moved to the second place.
        QCOMPARE(card->child(1), previous);

        // Changing the language on the live localization renames the card and its keys without
        // showing the card again.
        german.localization.setLanguage(AppLanguage::EnglishUS);
        QCOMPARE(previous->text(QAccessible::Name), QStringLiteral("U, Previous"));
        QCOMPARE(card->text(QAccessible::Name), QStringLiteral("Keyboard Controls"));
    }

    void drawsOnlyTheCard()
    {
        HintsFixture x;
        // A single 1440 by 900 screen, so the panel and the image have a known size.
        x.f.desktop.displays().setScreens({});
        platform::Screen screen;
        screen.frame = QRectF(0, 0, 1440, 900);
        screen.visibleFrame = screen.frame;
        x.f.desktop.displays().addScreen(screen);
        x.f.desktop.displays().movePointer(QPointF(700, 400));
        x.hints.show(Mode::resize);
        View* view = x.hints.view();
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The panel as the screen shows it.
        x.hints.panel()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

        const QRectF k = placed(view->currentKeys(), K);
        // Six points in from K's left edge at mid-height is the key's body: nearly opaque.
        QVERIFY(qAlpha(image.pixel(QPointF(k.left() + 6, k.center().y()).toPoint())) > 200);
        QVERIFY(qAlpha(image.pixel(view->currentBadgeRect()->center().toPoint())) > 150);
        // The letter is drawn on the key: light pixels in its upper half.
        bool light = false;
        // Stops at the first light pixel in the upper half of K.
        for (int y = int(k.top()); y < int(k.center().y()) && !light; ++y)
            for (int px = int(k.left()); px < int(k.right()) && !light; ++px)
                light = qRed(image.pixel(px, y)) > 200 && qAlpha(image.pixel(px, y)) > 200;
        QVERIFY(light);
        // The corners and the bottom middle of the screen are transparent and outside the card
        // region: only the card is painted, not the whole display.
        for (const QPoint corner : {QPoint(5, 5), QPoint(1430, 890), QPoint(720, 880)}) {
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
            QVERIFY(!view->cardRegion().contains(corner));
        }
        QVERIFY(view->cardRegion().boundingRect().width() < 700);
    }

    // End to end on the simulated desktop

    void holdingControlShowsTheTrack()
    {
        SimFixture f;
        SettingsStore settings{f.defaults};
        settings.setVolumeBrightnessEnabled(true);
        settings.setShowKeyboardControlHints(true);
        GlobalInputSafety safety{f.scheduler, f.notifications};
        safety.setEnabled(true);
        NoPermissionGuide guide;
        SetupPermissionMonitorOptions options;
        // Every later read reports the same snapshot as the start, so the monitor never sees a
        // permission change.
        options.snapshot = SetupPermissionSnapshot{true, true, true};
        options.readSnapshot = [] { return SetupPermissionSnapshot{true, true, true}; };
        // Manual mode keeps permission probes queued instead of running them during the test.
        options.probeQueueMode = WorkQueue::Mode::Manual;
        SetupPermissionMonitor permissions(f.platform(), f.scheduler, guide, options);
        KeyboardControlsMonitor monitor(settings, safety, f.platform(), f.scheduler, f.scheduler);
        monitor.start(permissions);
        // Runs the work queued at start-up; only afterwards does the monitor track now playing.
        f.scheduler.runPending();
        QVERIFY(monitor.hints().nowPlaying().isEnabled());

        playTrack(f, "Night Drive", "The Band");
        // Control alone selects media mode; the scheduler must run before the card reacts.
        f.desktop.eventTaps().flagsChanged(Control);
        f.scheduler.runPending();
        KeyboardControlsHints& hints = monitor.hints();
        QCOMPARE(hints.mode(), std::optional(Mode::media));
        QVERIFY(hints.panel()->isVisible());
        QCOMPARE(hints.view()->currentBadge()->title, QStringLiteral("Night Drive \u2014 The Band"));

        // No modifiers held hides the card.
        f.desktop.eventTaps().flagsChanged(0);
        f.scheduler.runPending();
        QVERIFY(!hints.panel()->isVisible());

        f.desktop.eventTaps().flagsChanged(Control);
        f.scheduler.runPending();
        QVERIFY(hints.panel()->isVisible());
        // Switching the keyboard finish to glass hides a card that is showing and clears its mode,
        // even while Control stays held.
        settings.setKeyboardFinish(KeyboardFinish::glass);
        f.scheduler.runPending();
        QVERIFY(!hints.panel()->isVisible());
        QVERIFY(!hints.mode());

        // The card off: the track is no longer followed.
        settings.setShowKeyboardControlHints(false);
        f.scheduler.runPending();
        QVERIFY(!hints.nowPlaying().isEnabled());
        QVERIFY(!hints.nowPlaying().metadata());
    }
};

QTEST_MAIN(TestKeyboardControlsHints)
#include "tst_keyboardcontrolshints.moc"
