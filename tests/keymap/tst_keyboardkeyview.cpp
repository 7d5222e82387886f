/*
 * Qt Test suite for KeyboardKeyView and the placement logic of KeymapKeyPopover. Most tests build
 * a Fixture, feed the view an Inputs value through setInputs, then drive it with mouse, enter and
 * leave events, the shared KeyPressState, or accessibility actions. Hover animations only advance
 * when a test calls advance on the icon fixture's scheduler, so every eased value is checked at
 * exact points in time. Static helpers such as isClickable, assignment, contentRect, hoverScale
 * and placement are also called directly, and the _data slots feed rows to their matching tests
 * through QFETCH.
 */
#include "common/KeyboardLayout.h"
#include "keymap/KeyPointerCursorInstaller.h"
#include "keymap/KeyPressState.h"
#include "keymap/KeyRightClickMonitor.h"
#include "keymap/KeyboardKeyShadowCache.h"
#include "keymap/KeyboardKeyView.h"
#include "keymap/KeymapKeyPopover.h"
#include "platform/sim/SimInputSources.h"

#include "support/KeymapIconFixture.h"
#include "support/ShippedInterface.h"

#include <QAccessible>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <cmath>

using namespace quillora;
using Kind = KeyboardKeySpec::Kind;

namespace {

// Builds the full layout for one physical keyboard, with modern legends over simulated input
// sources, and returns the key whose id matches. An unknown id stops the whole run through qFatal
// instead of handing back a default spec.
KeyboardKeySpec keyOf(KeyboardPhysicalLayout physical, const QString& id)
{
    sim::SimInputSources sources;
    const KeyboardLayout layout(physical, KeyboardLegendStyle::modern, sources);
    for (const KeyboardKeySpec& spec : layout.keys)
        if (spec.id == id)
            return spec;
    // qFatal does not return, so the function needs no return statement after it.
    qFatal("no key %s", qPrintable(id));
}

// A hand-made printable "a" key. The tests depend on it being clickable, which under the
// clickability rows needs a key code; keyBecomesUnclickableBeforeRelease clears that code to make
// it unclickable.
KeyboardKeySpec letterA()
{
    return {QStringLiteral("a"), 0, QRectF(400, 700, 220, 219), Kind::plain(Kind::Case::printable),
            KeyboardLegend{QStringLiteral("a"), std::nullopt}};
}

// Id and name are both set to the given name; every other field keeps its default.
ApplicationItem app(const QString& name)
{
    ApplicationItem item;
    item.id = name;
    item.name = name;
    return item;
}

// The owning app is always "Notes", which assignmentReadsOnlyTheCurrentMode reads back through
// assignment(...)->app.name.
KeymapWindow window(const QString& title)
{
    KeymapWindow w;
    w.id = title;
    w.title = title;
    w.app = app(QStringLiteral("Notes"));
    return w;
}

} // namespace

class TestKeyboardKeyView : public QObject {
    Q_OBJECT

    struct Fixture {
        // Members are built in declaration order, so icons and press exist before view takes their
        // scheduler and the KeyPressState address. They are destroyed after the view, for the same
        // reason.
        explicit Fixture(KeyboardKeyView::Inputs inputs)
            : view(icons.icons, icons.f.scheduler, icons.f.scheduler, &press)
        {
            view.setInputs(inputs);
            // The 88 × 88 size is what keyboardPressMovesContentAndDropsTheLift uses when it
            // checks the pressed content offset.
            view.resize(88, 88);
            // The callbacks capture this, so the counts land in this Fixture's own fields.
            view.setOnClick([this] { ++clicks; });
            view.setOnRightClick([this] { ++rightClicks; });
        }
        test::KeymapIconFixture icons;
        KeyPressState press;
        KeyboardKeyView view;
        int clicks = 0;
        int rightClicks = 0;
    };

    // Only the spec and the mode are set; there is no window, no app and no transparent frame
    // unless a test adds them.
    static KeyboardKeyView::Inputs inputsFor(KeyboardKeySpec spec, KeymapMode mode = KeymapMode::windows)
    {
        KeyboardKeyView::Inputs inputs;
        inputs.spec = std::move(spec);
        inputs.mode = mode;
        return inputs;
    }

private Q_SLOTS:
    // Each key kind in the coded list gives two rows: clickable with a key code, not clickable
    // without one. Space is clickable either way, and Touch ID never is. Row names carry the
    // enum's integer value.
    void clickability_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("withCode");
        QTest::addColumn<bool>("clickable");
        const QList<Kind::Case> coded{Kind::Case::function, Kind::Case::modifier,  Kind::Case::arrow,
                                      Kind::Case::escape,   Kind::Case::printable, Kind::Case::tab,
                                      Kind::Case::capsLock, Kind::Case::shift,     Kind::Case::deleteKey,
                                      Kind::Case::returnKey};
        for (Kind::Case c : coded) {
            QTest::addRow("kind %d with code", int(c)) << int(c) << true << true;
            QTest::addRow("kind %d without code", int(c)) << int(c) << false << false;
        }
        QTest::newRow("space with code") << int(Kind::Case::space) << true << true;
        QTest::newRow("space without code") << int(Kind::Case::space) << false << true;
        QTest::newRow("touch id with code") << int(Kind::Case::touchID) << true << false;
        QTest::newRow("touch id without code") << int(Kind::Case::touchID) << false << false;
    }

    void clickability()
    {
        QFETCH(int, kind);
        QFETCH(bool, withCode);
        QFETCH(bool, clickable);
        KeyboardKeySpec spec = letterA();
        // Only the kind changes; the rectangle and legend stay as in letterA.
        spec.kind = Kind::plain(Kind::Case(kind));
        spec.keyCode = withCode ? std::optional<quint16>(5) : std::nullopt;
        // On an opaque board the third argument makes no difference. The first two calls both
        // expect the table's value.
        QCOMPARE(KeyboardKeyView::isClickable(spec, false, false), clickable);
        QCOMPARE(KeyboardKeyView::isClickable(spec, false, true), clickable);
        // A transparent board: an unbound key is never clickable, a bound one as usual.
        QCOMPARE(KeyboardKeyView::isClickable(spec, true, false), false);
        QCOMPARE(KeyboardKeyView::isClickable(spec, true, true), clickable);
    }

    void assignmentReadsOnlyTheCurrentMode()
    {
        // In apps mode the window field is ignored, so setting only a window yields no assignment.
        KeyboardKeyView::Inputs inputs = inputsFor(letterA(), KeymapMode::apps);
        inputs.window = window(QStringLiteral("Draft"));
        QVERIFY(!KeyboardKeyView::assignment(inputs));
        inputs.runningApp = app(QStringLiteral("Mail"));
        // In apps mode the title comes from the running app's name.
        QCOMPARE(KeyboardKeyView::assignment(inputs)->title, QStringLiteral("Mail"));
        inputs.mode = KeymapMode::windows;
        QCOMPARE(KeyboardKeyView::assignment(inputs)->title, QStringLiteral("Draft"));
        QCOMPARE(KeyboardKeyView::assignment(inputs)->app.name, QStringLiteral("Notes"));
        inputs.mode = KeymapMode::favorites;
        QVERIFY(!KeyboardKeyView::assignment(inputs));
        inputs.favoriteApp = app(QStringLiteral("Music"));
        inputs.favoriteIsRunning = true;
        // The running dot follows favoriteIsRunning.
        QVERIFY(KeyboardKeyView::assignment(inputs)->showsRunningDot);
        inputs.mode = KeymapMode::zen;
        // Zen yields nothing even though the window, running app and favourite app are all set.
        QVERIFY(!KeyboardKeyView::assignment(inputs));
    }

    void transparentFrame()
    {
        // An unbound key on a transparent frame must vanish completely. That means hidden,
        // mouse-transparent, unnamed, with both monitors off, and giving no click.
        KeyboardKeyView::Inputs inputs = inputsFor(letterA());
        inputs.transparentKeyboardFrame = true;
        Fixture f(inputs);
        QVERIFY(f.view.isInvisible());
        QVERIFY(f.view.testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(f.view.accessibleName().isEmpty());
        QVERIFY(!f.view.rightClickMonitor()->isEnabled());
        QVERIFY(!f.view.cursorInstaller()->isEnabled());
        QTest::mouseClick(&f.view, Qt::LeftButton);
        QCOMPARE(f.clicks, 0);

        // Binding a window through setInputs alone reverses every one of those effects on the same
        // view.
        inputs.window = window(QStringLiteral("Draft"));
        f.view.setInputs(inputs);
        QVERIFY(!f.view.isInvisible());
        QVERIFY(!f.view.testAttribute(Qt::WA_TransparentForMouseEvents));
        // The name joins the upper-cased legend and the window title.
        QCOMPARE(f.view.accessibleName(), QStringLiteral("A, Draft"));
        QTest::mouseClick(&f.view, Qt::LeftButton);
        QCOMPARE(f.clicks, 1);
    }

    void pressDragOffAndRelease()
    {
        // The click fires on release even when the pointer has left the key. (300, −40) lies
        // outside the 88 × 88 view, yet the count still becomes 1.
        Fixture f(inputsFor(letterA()));
        QTest::mousePress(&f.view, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(f.view.isPressed());
        QCOMPARE(f.clicks, 0);
        QTest::mouseRelease(&f.view, Qt::LeftButton, {}, QPoint(300, -40));
        QCOMPARE(f.clicks, 1);
        QVERIFY(!f.view.isMousePressed());
    }

    void keyBecomesUnclickableBeforeRelease()
    {
        KeyboardKeyView::Inputs inputs = inputsFor(letterA());
        Fixture f(inputs);
        QTest::mousePress(&f.view, Qt::LeftButton, {}, QPoint(10, 10));
        // Clicking depends on the key code, so setInputs in the middle of a press must re-check
        // clickability. The release then gives no click and clears both press flags.
        inputs.spec.keyCode.reset();
        f.view.setInputs(inputs);
        QTest::mouseRelease(&f.view, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(f.clicks, 0);
        QVERIFY(!f.view.isMousePressed());
        QVERIFY(!f.view.isPressed());
    }

    void keyboardPressMovesContentAndDropsTheLift()
    {
        // A keyboard press through the shared KeyPressState cancels a settled hover lift at once.
        // No time advances between setPressed and the 1.0 check.
        Fixture f(inputsFor(letterA()));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&f.view, &enter);
        QVERIFY(f.view.isHovering());
        f.icons.f.scheduler.advance(1.0);
        // QCOMPARE on doubles uses a fuzzy compare, so 1.012 matches the settled eased value.
        QCOMPARE(f.view.currentScale(), 1.012);
        f.press.setPressed(true);
        QVERIFY(f.view.isPressed());
        QCOMPARE(f.view.currentScale(), 1.0);
        const QSizeF size(88, 88);
        // Pressed content sits lower by 2 % of the height: 0.02 × 88 = 1.76 px.
        QCOMPARE(KeyboardKeyView::contentRect(size, true).top() - KeyboardKeyView::contentRect(size, false).top(),
                 0.02 * 88);
        // At 10 px, 2 % would be 0.2, but the shift is 0.5, so small keys move by more than the 2
        // %.
        QCOMPARE(KeyboardKeyView::contentRect(QSizeF(10, 10), true).top()
                     - KeyboardKeyView::contentRect(QSizeF(10, 10), false).top(),
                 0.5);
    }

    void liftScalesTheWholeFace()
    {
        KeyboardKeyView::Inputs inputs = inputsFor(letterA());
        Fixture f(inputs);
        KeymapWindow bound = window(QStringLiteral("Inbox"));
        // The icon fixture's app draws as solid red, which the icon lambda below looks for.
        bound.app = f.icons.addApp(QStringLiteral("Mail"), Qt::red);
        inputs.window = bound;
        f.view.resize(400, 400);
        f.view.setInputs(inputs);
        // Pending icon loads are completed here so the icon is actually drawn in the face.
        f.icons.finishLoads();
        // The face as the board draws it, with room around it.
        const QPointF origin(60, 60);
        const auto face = [&] {
            QImage image(520, 520, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            f.view.paintFace(p, origin);
            return image;
        };
        // Where the red icon is drawn.
        const auto icon = [](const QImage& image) {
            // A null QRect joined with single pixels becomes their bounding box. If no red pixel
            // is found, it stays empty and the isEmpty check fails.
            QRect box;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Strict thresholds keep blended edge pixels out of the box.
                    if (c.red() > 200 && c.green() < 40 && c.blue() < 40)
                        box |= QRect(x, y, 1, 1);
                }
            return QRectF(box);
        };
        const QRectF resting = icon(face());
        QVERIFY(!resting.isEmpty());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&f.view, &enter);
        f.icons.f.scheduler.advance(1.0);
        QCOMPARE(f.view.currentScale(), 1.012);
        const QRectF lifted = icon(face());
        // The content grows with the cap, about the face's centre.
        const QPointF centre = origin + QPointF(200, 200);
        // Each corner moves away from the centre by the factor 1.012. For example, an edge 100 px
        // right of the centre moves out by 1.2 px.
        const QRectF expected(centre + (resting.topLeft() - centre) * 1.012,
                              centre + (resting.bottomRight() - centre) * 1.012);
        QVERIFY2(std::abs(lifted.left() - expected.left()) <= 1 && std::abs(lifted.right() - expected.right()) <= 1
                     && std::abs(lifted.top() - expected.top()) <= 1,
                 qPrintable(QStringLiteral("icon at rest %1,%2 %3 wide; lifted %4,%5 %6 wide")
                                .arg(resting.left())
                                .arg(resting.top())
                                .arg(resting.width())
                                .arg(lifted.left())
                                .arg(lifted.top())
                                .arg(lifted.width())));
        // The edges get a 1 px tolerance, so this check makes sure the icon really moved and the
        // test cannot pass with no scaling at all.
        QVERIFY(lifted.right() - resting.right() >= 1);
    }

    void faceReadsLeftToRightInEveryLanguage()
    {
        KeyboardKeyView::Inputs inputs = inputsFor(letterA());
        Fixture f(inputs);
        // A title long enough to be cut short: the cut shows where the text ends.
        KeymapWindow bound = window(QStringLiteral("Quarterly Design Review Minutes and Follow-ups.pdf"));
        bound.app = f.icons.addApp(QStringLiteral("Mail"), Qt::red);
        inputs.window = bound;
        f.view.setInputs(inputs);
        f.icons.finishLoads();
        const auto face = [&] {
            QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            f.view.paintFace(p, QPointF(16, 16));
            return image;
        };
        const QImage leftToRight = face();
        // The key's own direction follows the interface language, for its popover.
        f.view.setLayoutDirection(Qt::RightToLeft);
        // The whole image must be identical pixel for pixel, so the face ignores the widget's
        // direction.
        QCOMPARE(face(), leftToRight);
    }

    void hoverIsAnimatedExceptOnGlass()
    {
        KeyboardKeyView::Inputs inputs = inputsFor(letterA());
        Fixture f(inputs);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&f.view, &enter);
        QCOMPARE(f.view.currentScale(), 1.0); // not yet: eased over 0.1 s
        // 0.2 s is past the whole ease, so the lift has settled.
        f.icons.f.scheduler.advance(0.2);
        QCOMPARE(f.view.currentScale(), 1.012);

        inputs.keyboardFinish = KeyboardFinish::glass;
        // Switching to glass while hovering drops the lift at once: hover stays true, but the
        // scale returns to 1.0 without advancing time.
        f.view.setInputs(inputs);
        QVERIFY(f.view.isHovering());
        QCOMPARE(f.view.currentScale(), 1.0);
        QCOMPARE(KeyboardKeyView::hoverScale(true, true, true, false), 1.0);
        QCOMPARE(KeyboardKeyView::hoverScale(false, true, false, false), 1.0);
    }

    void hoverTintChangesWithTheLift_data()
    {
        QTest::addColumn<bool>("glass");
        QTest::addColumn<bool>("sharedShadows");
        QTest::newRow("drawn on its own") << false << false;
        QTest::newRow("drawn on the board, sharing renderings") << false << true;
        QTest::newRow("glass: at once") << true << true;
    }

    // Each row checks that the hover tint eases in step with the lift, except on glass, where it
    // changes at once.
    void hoverTintChangesWithTheLift()
    {
        QFETCH(bool, glass);
        QFETCH(bool, sharedShadows);
        KeyboardKeyView::Inputs inputs = inputsFor(letterA());
        if (glass)
            inputs.keyboardFinish = KeyboardFinish::glass;
        Fixture f(inputs);
        KeyboardKeyShadowCache shadows;
        // With a shared cache the key may reuse stored renderings; the tint must still follow the
        // ease.
        if (sharedShadows)
            f.view.setShadowCache(&shadows);
        // The brightness of the face above the legend, over a case that lets the tint show.
        const auto tint = [&] {
            QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
            // A white case under glass and a black one otherwise give the tint a contrasting
            // backdrop.
            image.fill(glass ? Qt::white : Qt::black);
            QPainter p(&image);
            f.view.paintFace(p, QPointF(16, 16));
            // The painter is ended so all drawing reaches the image before pixels are read.
            p.end();
            double sum = 0;
            int count = 0;
            // The sample covers x 72–84 and y 21–24 in image coordinates, which is 13 × 4 = 52
            // pixels of red channel, averaged.
            for (int y = 16 + 5; y <= 16 + 8; ++y)
                for (int x = 16 + 56; x <= 16 + 68; ++x, ++count)
                    sum += image.pixelColor(x, y).redF();
            return sum / count;
        };
        const double resting = tint();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&f.view, &enter);
        // Half way through the 0.1 s ease, as far as the lift.
        f.icons.f.scheduler.advance(0.05);
        const double halfWay = tint();
        const double scaleHalfWay = f.view.currentScale();
        // 0.05 + 0.06 = 0.11 s, past the 0.1 s ease, so this is the settled hovered state.
        f.icons.f.scheduler.advance(0.06);
        const double hovered = tint();
        QVERIFY2(hovered > resting + 0.02, qPrintable(QStringLiteral("%1 to %2").arg(resting).arg(hovered)));
        if (glass) {
            QCOMPARE(halfWay, hovered);
            QCOMPARE(scaleHalfWay, 1.0);
            return;
        }
        // Both part way, and about as far (the tint spans only a dozen levels of grey).
        const double tintFraction = (halfWay - resting) / (hovered - resting);
        const double liftFraction = (scaleHalfWay - 1) / (f.view.currentScale() - 1);
        QVERIFY2(tintFraction > 0.2 && tintFraction < 0.8 && std::abs(tintFraction - liftFraction) < 0.2,
                 qPrintable(QStringLiteral("tint %1 of the way, lift %2").arg(tintFraction).arg(liftFraction)));
        QVERIFY(liftFraction > 0.2 && liftFraction < 0.8);

        // And back when the pointer leaves.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&f.view, &leave);
        f.icons.f.scheduler.advance(0.05);
        const double leaving = tint();
        // After 0.05 s of easing back, the tint must sit in the middle 60 % of the range between
        // resting and hovered.
        QVERIFY2(leaving > resting + 0.2 * (hovered - resting) && leaving < hovered - 0.2 * (hovered - resting),
                 qPrintable(QStringLiteral("%1 between %2 and %3").arg(leaving).arg(resting).arg(hovered)));
        f.icons.f.scheduler.advance(0.06);
        // After 0.11 s in all, the tint is back to its resting value within QCOMPARE's fuzzy
        // tolerance.
        QCOMPARE(tint(), resting);
    }

    void touchIDIsNeverHoveredOrAButton()
    {
        // The Touch ID key comes from the real ANSI layout rather than a hand-made spec.
        Fixture f(inputsFor(keyOf(KeyboardPhysicalLayout::ansi, QStringLiteral("touch-id"))));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&f.view, &enter);
        QVERIFY(!f.view.isHovering());
        f.icons.f.scheduler.advance(1.0);
        QCOMPARE(f.view.currentScale(), 1.0);
        QVERIFY(!f.view.cursorInstaller()->isEnabled());
        // Even an accessibility press must not reach the click callback.
        f.view.accessiblePress();
        QCOMPARE(f.clicks, 0);
    }

    // The right-click monitor is on only in windows and apps modes.
    void rightClickByMode_data()
    {
        QTest::addColumn<KeymapMode>("mode");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("windows") << KeymapMode::windows << true;
        QTest::newRow("apps") << KeymapMode::apps << true;
        QTest::newRow("favorites") << KeymapMode::favorites << false;
        QTest::newRow("zen") << KeymapMode::zen << false;
    }

    void rightClickByMode()
    {
        QFETCH(KeymapMode, mode);
        QFETCH(bool, enabled);
        Fixture f(inputsFor(letterA(), mode));
        QCOMPARE(f.view.rightClickMonitor()->isEnabled(), enabled);
    }

    void tallReturn_data()
    {
        QTest::addColumn<KeyboardPhysicalLayout>("physical");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("tall");
        // Only the ISO return key counts as tall; ANSI and JIS use the horizontal return id.
        QTest::newRow("iso") << KeyboardPhysicalLayout::iso << QStringLiteral("return-iso") << true;
        QTest::newRow("ansi") << KeyboardPhysicalLayout::ansi << QStringLiteral("return-horizontal") << false;
        QTest::newRow("jis") << KeyboardPhysicalLayout::jis << QStringLiteral("return-horizontal") << false;
    }

    void tallReturn()
    {
        QFETCH(KeyboardPhysicalLayout, physical);
        QFETCH(QString, id);
        QFETCH(bool, tall);
        QCOMPARE(KeyboardKeyView::isTallReturn(keyOf(physical, id)), tall);
    }

    void accessibilityLabels()
    {
        // An unbound key reads its legend as it is, here lower-case "a" and "fn".
        QCOMPARE(KeyboardKeyView::accessibilityLabel(letterA(), std::nullopt), QStringLiteral("a"));
        const KeyboardKeySpec fn = keyOf(KeyboardPhysicalLayout::ansi, QStringLiteral("fn"));
        QCOMPARE(KeyboardKeyView::accessibilityLabel(fn, std::nullopt), QStringLiteral("fn"));
        const KeyAssignment mail{QStringLiteral("Mail"), app(QStringLiteral("Mail")), true};
        // When bound, the label joins the upper-cased legend, the title and "running", the last
        // one because the assignment's final field is true.
        QCOMPARE(KeyboardKeyView::accessibilityLabel(letterA(), mail), QStringLiteral("A, Mail, running"));
        // For fn when bound, only the title is read out, with no legend and no "running".
        QCOMPARE(KeyboardKeyView::accessibilityLabel(fn, KeyAssignment{QStringLiteral("Draft"), {}, false}),
                 QStringLiteral("Draft"));
    }

    void accessibilityElement_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pressable");
        QTest::newRow("letter") << QStringLiteral("a") << false << QAccessible::Button << QStringLiteral("a") << true;
        // Touch ID is named by its id and offers no press action.
        QTest::newRow("touch id") << QStringLiteral("touch-id") << false << QAccessible::StaticText
                                  << QStringLiteral("touch-id") << false;
        // An unbound key on a transparent frame is unnamed static text that reports itself
        // invisible.
        QTest::newRow("unbound on a transparent frame")
            << QStringLiteral("a") << true << QAccessible::StaticText << QString() << false;
    }

    void accessibilityElement()
    {
        QFETCH(QString, id);
        QFETCH(bool, transparent);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(bool, pressable);
        KeyboardKeyView::Inputs inputs =
            inputsFor(id == QStringLiteral("a") ? letterA() : keyOf(KeyboardPhysicalLayout::ansi, id));
        inputs.transparentKeyboardFrame = transparent;
        Fixture f(inputs);
        f.view.show();
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&f.view);
        QVERIFY(element);
        QCOMPARE(element->role(), role);
        QCOMPARE(element->text(QAccessible::Name), name);
        // The invisible state is expected exactly in the transparent row.
        QCOMPARE(element->state().invisible, transparent);
        QCOMPARE(element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
                 pressable);
        // The press is attempted even when it is not offered; the click count must then stay 0.
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(f.clicks, pressable ? 1 : 0);
    }

    // Worked numbers for the first row: the key's middle is 430, so a 200-wide window starts at
    // 330, just under the key at y 360. The arrow sits at 100 and the window is 100 + 10 px tall.
    // On the left edge, the window x of −70 is clamped to the 8 px margin. On the right edge it is
    // clamped to 1000 − 8 − 200 = 792. In both cases the arrow stays 23 px from the window's end.
    void popoverGeometry_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QRect>("window");
        QTest::addColumn<int>("arrowX");
        QTest::addColumn<bool>("above");
        // In a panel of 1000 × 800: 200 × 100 content makes a window 200 × 110 (with the arrow).
        const QSize small(200, 100);
        QTest::newRow("centred under the key")
            << QRect(400, 300, 60, 60) << small << QRect(330, 360, 200, 110) << 100 << false;
        QTest::newRow("pushed in from the left edge")
            << QRect(0, 300, 60, 60) << small << QRect(8, 360, 200, 110) << 23 << false;
        QTest::newRow("pushed in from the right edge")
            << QRect(950, 300, 50, 60) << small << QRect(792, 360, 200, 110) << 177 << false;
        // 682 + 110 = 792, which meets the bottom margin exactly, so the popover still opens
        // below.
        QTest::newRow("just room below") << QRect(400, 622, 60, 60) << small << QRect(330, 682, 200, 110) << 100
                                         << false;
        // Below would end at 870, past 792, so the window's bottom meets the key's top: 700 − 110
        // = 590.
        QTest::newRow("above a key near the bottom")
            << QRect(400, 700, 60, 60) << small << QRect(330, 590, 200, 110) << 100 << true;
        QTest::newRow("above, pushed in from the right edge")
            << QRect(950, 700, 50, 60) << small << QRect(792, 590, 200, 110) << 177 << true;
        // The picker (320 × 410) on a low key: above it, whole.
        QTest::newRow("a tall popover on the bottom row")
            << QRect(300, 680, 60, 60) << QSize(320, 410) << QRect(170, 260, 320, 420) << 160 << true;
        // Room on neither side: the roomier one, kept inside the panel.
        QTest::newRow("too tall for either side")
            << QRect(400, 250, 60, 60) << QSize(200, 600) << QRect(330, 182, 200, 610) << 100 << false;
    }

    void popoverGeometry()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, content);
        QFETCH(QRect, window);
        QFETCH(int, arrowX);
        QFETCH(bool, above);
        const auto g = KeymapKeyPopover::placement(anchor, content, QRect(0, 0, 1000, 800));
        QCOMPARE(g.window, window);
        QCOMPARE(g.arrowX, arrowX);
        QCOMPARE(g.opensAbove, above);
        // Every placement keeps the window inside the panel less an 8 px margin on each side.
        QVERIFY(QRect(8, 8, 984, 784).contains(g.window));
    }

    // The popover exists exactly while isPickerPresented is true. Its content comes from the
    // picker factory, and the factory runs again only when the popover is opened anew.
    void popoverFollowsTheBinding()
    {
        KeyboardKeyView::Inputs inputs = inputsFor(letterA(), KeymapMode::favorites);
        Fixture f(inputs);
        f.view.move(300, 200);
        f.view.show();
        int built = 0;
        // The build count shows when the popover's content is made afresh.
        f.view.setPicker([&] {
            ++built;
            auto* content = new QWidget;
            content->setMinimumSize(160, 90);
            return content;
        });
        QList<bool> writes;
        f.view.setOnPickerPresentedChange([&](bool presented) { writes << presented; });
        QVERIFY(!f.view.popover());

        inputs.isPickerPresented = true;
        f.view.setInputs(inputs);
        KeymapKeyPopover* popover = f.view.popover();
        QVERIFY(popover);
        QCOMPARE(built, 1);
        // Below the key, its arrow at the key's middle.
        const QRect key(f.view.mapToGlobal(QPoint(0, 0)), f.view.size());
        // QRect::bottom is the last row of the key, so the popover starts on the row just under
        // it.
        QCOMPARE(popover->geometry().top(), key.bottom() + 1);
        // For an 88-wide key at x L, center().x() is L + 43, so the +1 places the arrow at L + 44,
        // the exact middle.
        QCOMPARE(popover->geometry().left() + popover->currentGeometry().arrowX, key.center().x() + 1);
        // New inputs for the same open popover keep its content.
        f.view.setInputs(inputs);
        QCOMPARE(built, 1);

        // The user dismisses it: the binding is told, and the board answers.
        QTest::keyClick(popover, Qt::Key_Escape);
        QCOMPARE(writes, QList<bool>{false});
        inputs.isPickerPresented = false;
        f.view.setInputs(inputs);
        // The popover is gone only after the board sends the matching false back through
        // setInputs.
        QVERIFY(!f.view.popover());

        // Opened again with fresh content; closed by the board without a write.
        inputs.isPickerPresented = true;
        f.view.setInputs(inputs);
        QVERIFY(f.view.popover());
        QCOMPARE(built, 2);
        inputs.isPickerPresented = false;
        f.view.setInputs(inputs);
        QVERIFY(!f.view.popover());
        // A close driven by the board's inputs does not call back, so there is still only the one
        // write from Escape.
        QCOMPARE(writes, QList<bool>{false});

        // A key that becomes invisible takes its popover away.
        inputs.isPickerPresented = true;
        f.view.setInputs(inputs);
        // In favourites mode with no favourite app the key is unbound, so the transparent frame
        // hides it and its popover must go too.
        inputs.transparentKeyboardFrame = true;
        f.view.setInputs(inputs);
        QVERIFY(!f.view.popover());
    }

    void popoverTakesTheInterfaceLanguagesDirection()
    {
        // Provides the localization whose language the popover's content direction follows.
        test::ShippedInterface interface;
        KeyboardKeyView::Inputs inputs = inputsFor(letterA(), KeymapMode::favorites);
        Fixture f(inputs);
        f.view.move(300, 200);
        f.view.show();
        // Each build stores its widget here, so the checks below read the content currently shown.
        QPointer<QWidget> content;
        f.view.setPicker([&] {
            content = new QWidget;
            content->setMinimumSize(160, 90);
            return content.data();
        });
        const auto present = [&](bool presented) {
            inputs.isPickerPresented = presented;
            f.view.setInputs(inputs);
        };
        present(true);
        QCOMPARE(content->layoutDirection(), Qt::LeftToRight);
        present(false);

        // The popover is made once for the key; it opens in the language chosen since.
        interface.localization().setLanguage(AppLanguage::Arabic);
        present(true);
        QVERIFY(f.view.popover());
        QCOMPARE(content->layoutDirection(), Qt::RightToLeft);
        // And turns with a change made while it shows.
        interface.localization().setLanguage(AppLanguage::EnglishUS);
        QCOMPARE(content->layoutDirection(), Qt::LeftToRight);
    }
};

// QTEST_MAIN supplies main and the application object, and the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestKeyboardKeyView)
#include "tst_keyboardkeyview.moc"
