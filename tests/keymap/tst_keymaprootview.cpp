/*
 * Tests KeymapRootView as the Keymap panel's content: its static layout arithmetic, which clicks
 * dismiss the panel, the favourites frame and chassis rules, the window-preview setting, Arabic
 * mirroring, the update link's titles and install flow, and the cross-fade between modes. Most
 * tests build a Root, which prepares a model with Mail in front, builds the view over settings, an
 * UpdateController and the localization, and counts dismissals through the view's callback. Time
 * moves only when a test calls the fixture scheduler's advance or runPending, so fades, thumbnail
 * captures and deferred installs progress exactly as far as each test drives them.
 */
#include "catalog/AppIconCache.h"
#include "common/AppLanguage.h"
#include "common/UpdateController.h"
#include "input/SettingsStore.h"
#include "keymap/KeyboardBoardView.h"
#include "keymap/KeyboardChassisView.h"
#include "keymap/KeyboardKeyView.h"
#include "keymap/KeymapHeaderControl.h"
#include "keymap/KeymapHeaderView.h"
#include "keymap/KeymapModeTransition.h"
#include "keymap/KeymapRootView.h"
#include "keymap/KeymapUpdateLink.h"
#include "keymap/KeymapWindowPreviewState.h"

#include "support/KeymapModelFixture.h"
#include "support/Rendering.h"
#include "support/ShippedInterface.h"

#include <QPaintEvent>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace quillora;

namespace {

// Board size in board units; the expected scales below are panel lengths divided by these.
constexpr double boardWidth = KeyboardBoardView::BoardWidth;
constexpr double boardHeight = KeyboardBoardView::BoardHeight;

// Map handed to the UpdateController in Root, keyed by the updater's feed address key.
QVariantMap releaseInfo()
{
    return {{QString::fromLatin1(platform::Updater::feedAddressKey),
             QStringLiteral("https://updates.example.invalid/appcast.xml")}};
}

/// The root view as the Keymap's panel content, over a model prepared with Mail (two windows)
/// in front, in English.
struct Root {
    // The model gets its front app and is presented before the view exists, so the view is built
    // over a ready model; the callback only counts dismissals, which tests compare against 0 or 1.
    explicit Root(QSize size = QSize(1280, 800))
    {
        x.prepareFront(QStringLiteral("Mail"), 2);
        x.model->setPresented(true);
        // The fixture's scheduler fills both of the last two Services slots, so a single advance
        // drives both.
        view = std::make_unique<KeymapRootView>(
            *x.model, x.appStore, settings, updates, interface.localization(), [this] { ++dismissals; },
            KeymapRootView::Services{icons, x.f.platform(), x.f.scheduler, x.f.scheduler});
        view->resize(size);
        view->show();
        // Wrapped in a lambda so that a failed check returns from the lambda, not from the
        // constructor, and construction still completes.
        [this] { QVERIFY(QTest::qWaitForWindowExposed(view.get())); }();
    }

    KeymapModel& model() { return *x.model; }
    KeyboardBoardView& board() { return view->board(); }

    /// A click through the panel's window at `point`, as the pointer makes it.
    void click(const QPointF& point)
    {
        // Sent through the window handle so hit-testing runs as for real pointer input; processing
        // events after the press and again after the release delivers each before the next is
        // sent.
        QTest::mousePress(view->windowHandle(), Qt::LeftButton, {}, point.toPoint());
        QCoreApplication::processEvents();
        QTest::mouseRelease(view->windowHandle(), Qt::LeftButton, {}, point.toPoint());
        QCoreApplication::processEvents();
    }

    /// `unit` (a point in board units) in the panel.
    QPointF onBoard(const QPointF& unit) const
    {
        // Example: with the 1920 by 1080 scale of about 0.4543, the unit point (10, 10) lands
        // about 4.54 points right of and below the board's top-left corner.
        const QRectF& board = view->currentLayout().board;
        return board.topLeft() + unit * view->currentLayout().scale;
    }

    const KeyboardKeySpec& spec(quint16 code) const
    {
        // Linear search over the layout's keys; qFatal ends the run when no key matches, so the
        // function never falls off its end.
        for (const KeyboardKeySpec& key : x.model->layout().keys)
            if (key.keyCode == code)
                return key;
        qFatal("no key with code %d", code);
    }

    /// Lets the thumbnails' delayed start, placement and captures run.
    void settleThumbnails()
    {
        // Four rounds of half a second, two seconds of scheduler time in all, each followed by
        // settlePreviews.
        for (int i = 0; i < 4; ++i) {
            x.f.scheduler.advance(0.5);
            x.settlePreviews();
        }
    }

    void addFavorite()
    {
        // Takes the first app keyed by code and the first free shortcut key; both collections must
        // be non-empty here.
        const ApplicationItem app = model().appsByKeyCode().begin().value();
        model().assignFavorite(app, model().availableShortcutKeyCodes().first());
    }

    // Declaration order is construction order: settings reads x.f.defaults, icons and updates use
    // the fixture, and view comes last, so it is destroyed before everything it refers to.
    test::ShippedInterface interface;
    test::KeymapModelFixture x;
    SettingsStore settings{x.f.defaults};
    AppIconCache icons{*x.f.platform().workspace, x.f.scheduler, WorkQueue::Mode::Manual};
    UpdateController updates{x.f.desktop.updater(), false, releaseInfo()};
    std::unique_ptr<KeymapRootView> view;
    int dismissals = 0;
};

// Key codes the tests resolve to key specs through Root::spec.
constexpr quint16 keyA = 0;
constexpr quint16 keyS = 1;
constexpr quint16 keyQ = 12;

} // namespace

class TestKeymapRootView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows encode the rule: scale is the smaller of 86 % of the panel width and 72 % of its
    // height, each divided by the board's extent, and spacing is 26 times the scale but never
    // below 12.
    void scale_data()
    {
        QTest::addColumn<QSizeF>("panel");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("spacing");
        // Width-limited: the board becomes 0.86 × 1920 = 1651.2 points wide.
        const double full = 0.86 * 1920 / boardWidth;
        QTest::newRow("1920 by 1080: width decides, spacing at its minimum") << QSizeF(1920, 1080) << full << 12.0;
        QTest::newRow("tall and narrow: 86 % of the width") << QSizeF(600, 2000) << 0.86 * 600 / boardWidth << 12.0;
        QTest::newRow("wide and low: 72 % of the height") << QSizeF(4000, 600) << 0.72 * 600 / boardHeight << 12.0;
        const double large = 0.72 * 3000 / boardHeight;
        // Height-limited: the board becomes 0.72 × 3000 = 2160 points tall, and 26 times this
        // scale passes 12, so spacing follows the scale.
        QTest::newRow("large: spacing grows with the board") << QSizeF(6000, 3000) << large << 26 * large;
    }

    void scale()
    {
        QFETCH(QSizeF, panel);
        QFETCH(double, scale);
        QFETCH(double, spacing);
        const QSizeF header(420, 44);
        const QSizeF link(150, 28);
        // layout is static, so the arithmetic is tested on a panel size, a header size and a link
        // size without any widget.
        const auto l = KeymapRootView::layout(panel, header, link, Qt::LeftToRight);
        QCOMPARE(l.scale, scale);
        QCOMPARE(KeymapRootView::boardScale(panel), scale);
        QCOMPARE(l.spacing, spacing);
        QCOMPARE(l.board.size(), QSizeF(boardWidth * scale, boardHeight * scale));
        // The column (the 52-point header row, the spacing, the board) is centred in the panel,
        // the header centred in its row.
        QCOMPARE(l.board.center().x(), panel.width() / 2);
        // Top of the column: the board's top edge less the spacing and the 52-point header row;
        // its midpoint with the board's bottom must be the panel's vertical centre.
        const double top = l.board.top() - spacing - 52;
        QCOMPARE(top + (l.board.bottom() - top) / 2, panel.height() / 2);
        // A 44-point header centred in the 52-point row sits (52 − 44) / 2 = 4 points below the
        // column's top.
        QCOMPARE(l.header, QRectF(QPointF((panel.width() - 420) / 2, top + 4), header));
        // The update link at the leading corner, 40 points above the board's top edge.
        QCOMPARE(l.updateLink, QRectF(l.board.topLeft() - QPointF(0, 40), link));
        // Right to left moves only the link, to the board's right end less the link's 150-point
        // width; board and header keep their places.
        const auto mirrored = KeymapRootView::layout(panel, header, link, Qt::RightToLeft);
        QCOMPARE(mirrored.updateLink, QRectF(QPointF(l.board.right() - 150, l.board.top() - 40), link));
        QCOMPARE(mirrored.board, l.board);
        QCOMPARE(mirrored.header, l.header);
    }

    void fullHdPanel()
    {
        // Empty header and link sizes are enough here, as only scale and board size are checked.
        const auto l = KeymapRootView::layout(QSizeF(1920, 1080), {}, {}, Qt::LeftToRight);
        // The scale rounded to four decimals; 1651.2 is 0.86 × 1920.
        QCOMPARE(std::round(l.scale * 10000), 4543.0);
        QCOMPARE(l.board.width(), 1651.2);
        QCOMPARE(std::round(l.board.height() * 10) / 10, 709.5);
        // 26 × 0.4543 is about 11.81, so at this size the spacing stays at its 12-point minimum.
        QVERIFY(26 * l.scale < 12);
    }

    void clicks_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("fading");
        QTest::addColumn<bool>("hides");
        // Each row's place selects a point in clicks; hides expects exactly one dismissal,
        // otherwise none.
        QTest::newRow("dark area at the panel's corner") << "corner" << false << true;
        QTest::newRow("dark area between the header and the board") << "below header" << false << true;
        QTest::newRow("dark area beside the keyboard") << "beside board" << false << true;
        QTest::newRow("the case between two keys") << "between keys" << false << false;
        QTest::newRow("a key") << "key" << false << false;
        QTest::newRow("the header") << "header" << false << false;
        QTest::newRow("the escape key") << "escape" << false << true;
        // A mode fade only draws: every click goes where it would go without it.
        QTest::newRow("dark area between the header and the board, mid-fade") << "below header" << true << true;
        QTest::newRow("the case between two keys, mid-fade") << "between keys" << true << false;
        QTest::newRow("the header, mid-fade") << "header" << true << false;
        QTest::newRow("the escape key, mid-fade") << "escape" << true << true;
    }

    void clicks()
    {
        QFETCH(QString, place);
        QFETCH(bool, fading);
        QFETCH(bool, hides);
        Root r;
        r.model().setAllowsModeAnimation(fading);
        // In zen a key stands for nothing, so a click on it hides nothing by itself.
        r.model().selectMode(KeymapMode::zen);
        // 0.05 s is early enough that a fade, when allowed, is still running, which the next line
        // checks.
        r.x.f.scheduler.advance(0.05);
        QCOMPARE(r.view->modeTransition().isRunning(), fading);
        const KeymapRootView::Layout& l = r.view->currentLayout();
        const KeyboardKeySpec& a = r.spec(keyA);
        const KeyboardKeySpec& s = r.spec(keyS);
        QPointF point;
        // The corner point is in panel coordinates; below header lies 3 points above the board,
        // inside the gap of at least 12 points; between keys is the midpoint of A's right and S's
        // left edges at A's vertical centre; escape is the key with code 53.
        if (place == QLatin1String("corner"))
            point = QPointF(5, 5);
        else if (place == QLatin1String("below header"))
            point = QPointF(l.board.center().x(), l.board.top() - 3);
        else if (place == QLatin1String("beside board"))
            point = QPointF(l.board.left() - 20, l.board.center().y());
        else if (place == QLatin1String("between keys"))
            point = r.onBoard(QPointF((a.frame.right() + s.frame.left()) / 2, a.frame.center().y()));
        else if (place == QLatin1String("key"))
            point = r.onBoard(a.frame.center());
        else if (place == QLatin1String("escape"))
            point = r.onBoard(r.spec(53).frame.center());
        else
            point = l.header.center();
        r.click(point);
        QCOMPARE(r.dismissals, hides ? 1 : 0);
    }

    void favoritesFrame()
    {
        Root r;
        // With the transparent-frame setting on, the board has no chassis outside favourites.
        r.settings.setTransparentKeyboardFrame(true);
        // Outside favourites the setting alone decides.
        QVERIFY(r.view->transparentKeyboardFrame());
        QVERIFY(!r.board().chassis());

        // With no favourites yet, the frame is opaque, the chassis is shown and the full-keyboard
        // toggle is hidden.
        r.model().selectMode(KeymapMode::favorites);
        QVERIFY(r.model().favoriteAppIDsByKeyCode().isEmpty());
        QVERIFY(!r.view->transparentKeyboardFrame());
        QVERIFY(r.board().chassis());
        QVERIFY(r.view->header().fullKeyboardToggle()->isHidden());

        // The first favourite keeps the whole keyboard on screen for the next one.
        r.addFavorite();
        QVERIFY(r.model().showsFullFavoriteKeyboard());
        QVERIFY(!r.view->transparentKeyboardFrame());
        QVERIFY(r.board().chassis());
        QVERIFY(!r.view->header().fullKeyboardToggle()->isHidden());
        QCOMPARE(r.view->header().fullKeyboardToggle()->toolTip(), QStringLiteral("Show assigned keys"));
        // More favourites change nothing of that.
        r.model().assignFavorite(r.model().appsByKeyCode().begin().value(), keyQ);
        QVERIFY(r.model().showsFullFavoriteKeyboard());

        // Back from another mode: the bound keys alone, on a transparent frame.
        r.model().selectMode(KeymapMode::apps);
        r.model().selectMode(KeymapMode::favorites);
        QVERIFY(!r.model().showsFullFavoriteKeyboard());
        QVERIFY(r.view->transparentKeyboardFrame());
        QVERIFY(!r.board().chassis());

        // A change of finish or of the frame setting goes back to the bound keys too.
        for (const auto change : {+[](SettingsStore& s) { s.setKeyboardFinish(KeyboardFinish::glass); },
                                  +[](SettingsStore& s) { s.setTransparentKeyboardFrame(false); }}) {
            // The full keyboard is switched on before each change, so each change is shown to
            // reset it on its own.
            r.model().setShowsFullFavoriteKeyboard(true);
            change(r.settings);
            QVERIFY(!r.model().showsFullFavoriteKeyboard());
        }
        // The last change turned the transparent frame off, so the chassis is back.
        QVERIFY(r.board().chassis());
    }

    void windowPreviewSetting()
    {
        Root r;
        // A new Root starts in windows mode, where thumbnails are placed.
        QVERIFY(r.model().mode() == KeymapMode::windows);
        r.settleThumbnails();
        QVERIFY(!r.model().windowPreviews().placements().isEmpty());

        // Turning the setting off clears the placements at once, without advancing the scheduler.
        r.settings.setShowKeymapWindowPreviews(false);
        QVERIFY(!r.model().windowPreviewsEnabled());
        QVERIFY(r.model().windowPreviews().placements().isEmpty());

        r.settings.setShowKeymapWindowPreviews(true);
        QVERIFY(r.model().windowPreviewsEnabled());
        r.settleThumbnails();
        QVERIFY(!r.model().windowPreviews().placements().isEmpty());
    }

    void appearingAppliesThePreviewSetting()
    {
        Root r;
        // The model's flag is changed while the view is hidden; showing the view again must
        // restore it from the settings.
        r.view->hide();
        // Changed behind the model's back while the panel was away.
        r.model().setWindowPreviewsEnabled(false);
        r.view->show();
        QVERIFY(r.model().windowPreviewsEnabled());
    }

    void arabicMirrorsAllButTheKeyboard()
    {
        Root r;
        // An update offer makes the link shown, so its position can be compared across directions.
        r.updates.updaterWillInstallUpdateOnQuit({QStringLiteral("2.3"), QStringLiteral("230")}, [] {});
        QCoreApplication::processEvents();
        QHash<QString, QRect> english;
        // Key geometries in English, to check that Arabic leaves the keyboard unmirrored.
        for (const KeyboardKeySpec& spec : r.model().layout().keys)
            english.insert(spec.id, r.board().keyView(spec.id)->geometry());
        const QRectF board = r.view->currentLayout().board;
        // Left to right, the link's left edge meets the board's left edge.
        QCOMPARE(r.view->updateLink().geometry().left(), qRound(board.left()));
        const QRectF englishPill = r.view->header().pillRect();

        r.interface.localization().setLanguage(AppLanguage::Arabic);
        QCoreApplication::processEvents();
        QCOMPARE(r.view->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(r.view->locale().language(), QLocale::Arabic);
        QCOMPARE(r.view->header().layoutDirection(), Qt::RightToLeft);
        // Only the board keeps left to right, so every key keeps its English geometry.
        QCOMPARE(r.board().layoutDirection(), Qt::LeftToRight);
        for (const KeyboardKeySpec& spec : r.model().layout().keys)
            QCOMPARE(r.board().keyView(spec.id)->geometry(), english.value(spec.id));
        QCOMPARE(r.view->currentLayout().board, board);
        // The link moves to the board's right-hand corner; the pill to the header's right.
        QCOMPARE(r.view->updateLink().geometry().right() + 1, qRound(board.right()));
        QVERIFY(r.view->header().pillRect().right() > englishPill.right() - 1);
        // In Arabic the pill runs to the header's right edge.
        QCOMPARE(r.view->header().pillRect().right(), double(r.view->header().width()));
    }

    void updateLinkTitles_data()
    {
        QTest::addColumn<bool>("installing");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("hasVersion");
        QTest::addColumn<QString>("title");
        QTest::newRow("ready version") << false << "2.3" << true << "Update 2.3";
        QTest::newRow("no version") << false << "" << false << "Update Available";
        QTest::newRow("a version without a name") << false << "" << true << "Update Available";
        QTest::newRow("installing") << true << "2.3" << true << "Installing…";
        QTest::newRow("placeholders in the version stay text") << false << "%@ 1" << true << "Update %@ 1";
    }

    void updateLinkTitles()
    {
        QFETCH(bool, installing);
        QFETCH(QString, version);
        QFETCH(bool, hasVersion);
        QFETCH(QString, title);
        // A ShippedInterface stays alive for the duration of the title call.
        test::ShippedInterface interface;
        // Without a version the title is generic; the "a version without a name" row shows an
        // empty string is treated like none, and the last row shows %@ in a version is not
        // substituted.
        QCOMPARE(KeymapUpdateLink::title(installing, hasVersion ? std::optional(version) : std::nullopt), title);
    }

    void updateLinkInstalls()
    {
        Root r;
        KeymapUpdateLink& link = r.view->updateLink();
        // With no offer from the updater the link is hidden.
        QVERIFY(!link.isVisible());

        QVERIFY(r.x.f.desktop.updater().deliverUpdate({QStringLiteral("2.3"), QStringLiteral("230")}));
        QVERIFY(link.isVisible());
        QVERIFY(link.isEnabled());
        QCOMPARE(link.focusPolicy(), Qt::NoFocus);
        QCOMPARE(link.text(), QStringLiteral("Update 2.3"));
        QCOMPARE(link.toolTip(), QStringLiteral("Install the downloaded update and relaunch Quillora"));

        // The recorder is emptied so only what follows the click is recorded.
        r.x.f.desktop.recorder().clear();
        r.click(QRectF(link.geometry()).center());
        // The Keymap goes first; the install waits for the next turn.
        QCOMPARE(r.dismissals, 1);
        QVERIFY(!r.updates.isInstalling());
        QCOMPARE(r.x.f.desktop.updater().immediateInstallCount(), 0);
        // The install is deferred to a scheduled task; running pending tasks starts it.
        r.x.f.scheduler.runPending();
        QVERIFY(r.updates.isInstalling());
        QCOMPARE(r.x.f.desktop.updater().immediateInstallCount(), 1);
        QCOMPARE(link.text(), QStringLiteral("Installing…"));
        QVERIFY(!link.isEnabled());
        // A second click on the disabled link neither dismisses again nor starts a second install.
        r.click(QRectF(link.geometry()).center());
        r.x.f.scheduler.runPending();
        QCOMPARE(r.x.f.desktop.updater().immediateInstallCount(), 1);
        QCOMPARE(r.dismissals, 1);
    }

    void updateWithdrawnBeforeTheNextTurn()
    {
        Root r;
        int installs = 0;
        // Offer with a callback that counts installs.
        r.updates.updaterWillInstallUpdateOnQuit({QStringLiteral("2.3"), QStringLiteral("230")}, [&] { ++installs; });
        // Clicked on the link widget itself, not through the panel's window; the panel is
        // dismissed at once.
        QTest::mouseClick(&r.view->updateLink(), Qt::LeftButton);
        QCOMPARE(r.dismissals, 1);
        // The updater takes its offer back.
        r.updates.updaterWillInstallUpdateOnQuit({QStringLiteral("2.3"), QStringLiteral("230")}, {});
        QVERIFY(!r.view->updateLink().isVisible());
        // The deferred task then finds no offer: nothing installs.
        r.x.f.scheduler.runPending();
        QCOMPARE(installs, 0);
        QVERIFY(!r.updates.isInstalling());
    }

    void modeChangeCrossFades_data()
    {
        QTest::addColumn<bool>("allows");
        QTest::newRow("animation allowed") << true;
        QTest::newRow("animation not allowed") << false;
    }

    void modeChangeCrossFades()
    {
        QFETCH(bool, allows);
        Root r;
        r.model().setAllowsModeAnimation(allows);
        KeymapModeTransition& fade = r.view->modeTransition();
        r.model().selectMode(KeymapMode::apps);
        QCOMPARE(fade.isRunning(), allows);
        // The keyboard and the header stay in place, live, and show the new mode at once.
        QVERIFY(r.board().isVisible());
        QVERIFY(r.view->header().isVisible());
        // Apps mode has no thumbnail layer; the crossfade region is empty exactly when animation
        // is disallowed.
        QCOMPARE(r.board().thumbnailLayer(), nullptr);
        QCOMPARE(r.board().crossFadeRegion().isEmpty(), !allows);
        if (!allows)
            return;
        QCOMPARE(fade.progress(), 0.0);
        // 0.075 s into the fade its progress lies between 0.3 and 0.7; 0.1 s later, 0.175 s in
        // all, it has ended.
        r.x.f.scheduler.advance(0.075);
        QVERIFY(fade.progress() > 0.3 && fade.progress() < 0.7);
        QVERIFY(fade.isRunning());
        r.x.f.scheduler.advance(0.1);
        QVERIFY(!fade.isRunning());
        QVERIFY(!fade.isVisible());
        QVERIFY(r.board().crossFadeRegion().isEmpty());
        // After the fade the header's updates are enabled again.
        QVERIFY(r.view->header().updatesEnabled());
    }

    void fadeTakesPicturesOnlyOfWhatChanges()
    {
        Root r(QSize(1920, 1080));
        r.model().setAllowsModeAnimation(true);
        // Previews off keeps thumbnails out of what changes between modes.
        r.settings.setShowKeymapWindowPreviews(false);
        // First key bound to a window, whose face changes when leaving windows mode.
        const quint16 bound = r.model().windowsByKeyCode().begin().key();
        r.model().selectMode(KeymapMode::apps);
        // The keyboard fades where its keys changed: a key that had a window, not F5, which
        // shows its legend in both modes.
        const QRegion& keys = r.board().crossFadeRegion();
        const auto face = [&](quint16 code) {
            return r.board().keyView(r.spec(code).id)->geometry();
        };
        QVERIFY(keys.contains(face(bound).center()));
        QVERIFY(!keys.intersects(face(96)));
        // Beside it, only small pictures: the header, as it was and as it is.
        const QList<KeymapModeTransition::Picture>& pictures = r.view->modeTransition().pictures();
        // Exactly two pictures, none taller than the header row.
        QCOMPARE(pictures.size(), 2);
        for (const KeymapModeTransition::Picture& picture : pictures)
            QVERIFY(picture.rect().height() <= KeymapRootView::HeaderRowHeight);
    }

    void fadeGoesFromTheOldPictureToTheNew()
    {
        Root r;
        r.model().setAllowsModeAnimation(true);
        r.settings.setShowKeymapWindowPreviews(false);
        const quint16 bound = r.model().windowsByKeyCode().begin().key();
        const QPoint title = r.board().keyView(r.spec(bound).id)->geometry().center();
        const auto picture = [&] {
            // Renders the whole view onto white, so images from different moments compare pixel by
            // pixel.
            QImage image(r.view->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            r.view->render(&image);
            return image;
        };
        const QImage before = picture();
        // Straight after the mode change, before any time passes, the picture must look as it did
        // before.
        r.model().selectMode(KeymapMode::zen);
        // The header is drawn from a picture of it: rounding may differ by one.
        QVERIFY(test::largestDifference(picture(), before) <= 1);
        r.x.f.scheduler.advance(0.075);
        const QImage middle = picture();
        r.x.f.scheduler.advance(0.1);
        const QImage after = picture();
        QVERIFY(after != before);
        // Where the key changed, the middle of the fade lies between the two, and so does the
        // header.
        int between = 0;
        // Points whose colour is the same before and after say nothing about blending and are
        // skipped.
        for (const QPoint point : {title, r.view->currentLayout().header.center().toPoint()}) {
            const QColor from = before.pixelColor(point);
            const QColor to = after.pixelColor(point);
            const QColor mid = middle.pixelColor(point);
            if (from == to)
                continue;
            ++between;
            // Pointers to QColor's channel getters; each channel of the middle frame must lie
            // between the two ends, allowing one unit of rounding.
            for (const auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
                QVERIFY(((mid.*channel)()) >= std::min((from.*channel)(), (to.*channel)()) - 1);
                QVERIFY(((mid.*channel)()) <= std::max((from.*channel)(), (to.*channel)()) + 1);
            }
            // Differing from both ends shows a blend, not a jump.
            QVERIFY(mid != from && mid != to);
        }
        // At least one sampled point must have changed.
        QVERIFY(between > 0);
    }

    void leavingWindowsModeRepaintsOnlyWhatChanged_data()
    {
        QTest::addColumn<bool>("allows");
        QTest::newRow("with the fade") << true;
        QTest::newRow("without it") << false;
    }

    void leavingWindowsModeRepaintsOnlyWhatChanged()
    {
        QFETCH(bool, allows);
        Root r(QSize(1920, 1080));
        r.model().setAllowsModeAnimation(allows);
        // Previews are off, yet windows mode still has a thumbnail layer, checked below.
        r.settings.setShowKeymapWindowPreviews(false);
        QCoreApplication::processEvents();
        QVERIFY(r.board().thumbnailLayer());
        // What the panel repaints, in the panel's coordinates.
        struct Painted : QObject {
            QRegion region;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    region += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } painted;
        r.view->installEventFilter(&painted);
        r.model().selectMode(KeymapMode::apps);
        QCoreApplication::processEvents();
        // 0.2 s runs past the end of the fade when it is allowed.
        r.x.f.scheduler.advance(0.2);
        QCoreApplication::processEvents();
        QCOMPARE(r.board().thumbnailLayer(), nullptr);
        QVERIFY(!painted.region.isEmpty());
        // The backdrop around the keyboard and the header stays as it was.
        const QRect column = r.view->currentLayout().board.toAlignedRect().united(
            r.view->currentLayout().header.toAlignedRect());
        // On failure the message gives the bounding rectangle that was repainted.
        QVERIFY2(column.marginsAdded(QMargins(40, 40, 40, 40)).contains(painted.region.boundingRect()),
                 qPrintable(QStringLiteral("repainted %1,%2 %3x%4")
                                .arg(painted.region.boundingRect().x())
                                .arg(painted.region.boundingRect().y())
                                .arg(painted.region.boundingRect().width())
                                .arg(painted.region.boundingRect().height())));
    }

    void modeChangeMidFadeStartsFromTheRealViews()
    {
        Root r;
        r.model().setAllowsModeAnimation(true);
        r.model().selectMode(KeymapMode::apps);
        // 0.05 s leaves the first fade mid-way when the second mode change arrives.
        r.x.f.scheduler.advance(0.05);
        r.model().selectMode(KeymapMode::favorites);
        KeymapModeTransition& fade = r.view->modeTransition();
        QVERIFY(fade.isRunning());
        // The new fade restarts from zero.
        QCOMPARE(fade.progress(), 0.0);
        r.x.f.scheduler.advance(0.2);
        QVERIFY(!fade.isRunning());
        QVERIFY(r.board().isVisible());

        // Hiding the panel mid-fade ends it: the next showing has the real views.
        r.model().selectMode(KeymapMode::apps);
        QVERIFY(fade.isRunning());
        r.view->hide();
        QVERIFY(!fade.isRunning());
        r.view->show();
        QVERIFY(r.board().isVisible());
        QVERIFY(r.view->header().isVisible());
    }
};

// QTEST_MAIN supplies main() and runs every private slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestKeymapRootView)
#include "tst_keymaprootview.moc"
