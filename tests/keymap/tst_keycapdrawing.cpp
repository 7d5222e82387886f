/*
 * A Qt Test suite that checks how the keyboard chassis, the key bases under the keycaps and the
 * keycap outlines are drawn. The chassis tests cover its corner radius and its look for each
 * finish. They also cover repainting with the simulated Mac's colour, building the case ahead in
 * pieces against a view painted at once, and which clicks the case keeps. The key tests compare
 * the appearance values for each hover, assignment and press state and for each finish, then
 * sample rendered pixels. sim::SimHardwareInfo supplies the model identifier that the automatic
 * finish reads its colour from, and it can change between paints.
 */
#include "keymap/KeyboardChassisView.h"
#include "keymap/KeyboardKeyBase.h"
#include "keymap/KeyboardKeycapShape.h"
#include "platform/sim/SimHardwareInfo.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTest>

using namespace quillora;

// Needed so KeyboardFinish can be a QTest data column, read back with QFETCH.
Q_DECLARE_METATYPE(quillora::KeyboardFinish)

namespace {

// Absolute tolerance; the default 0.002 suits opacities read back from colours, and the geometry
// checks pass 1e-9 instead.
bool near(double a, double b, double tolerance = 0.002)
{
    return std::abs(a - b) <= tolerance;
}

// The opacity of a colour that is white or black, signed: white positive, black negative, so
// one number says which of the two it is.
double signedOpacity(const QColor& c)
{
    // Only the red channel is looked at, so this is meant for pure white or black: white at alpha
    // 0.08 gives 0.08, black at alpha 0.4 gives -0.4.
    return c.redF() > 0.5 ? c.alphaF() : -c.alphaF();
}

// Premultiplied ARGB, the format QPainter draws into fastest; filling first makes untouched pixels
// predictable.
QImage canvas(QSize size, QColor background)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    return image;
}

// Only DrawChildren is passed, so the window background is not drawn and any pixel the view leaves
// alone keeps alpha 0.
QImage drawn(KeyboardChassisView& view)
{
    QImage image = canvas(view.size(), Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Counts the mouse presses that reach it: what lies behind the keyboard.
class Behind : public QWidget {
public:
    // Counts presses that the chassis did not accept and that Qt therefore passed on to this
    // parent.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The finishes other than glass; each must give the same key appearance as space black.
const QList<KeyboardFinish> kColourFinishes{KeyboardFinish::automatic, KeyboardFinish::spaceBlack,
                                            KeyboardFinish::silver,    KeyboardFinish::spaceGray,
                                            KeyboardFinish::midnight,  KeyboardFinish::starlight};

} // namespace

// Each private slot is one test; a slot with the _data suffix supplies the rows its namesake runs
// once per row.
class TestKeycapDrawing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Chassis -----------------------------------------------------------------------------------

    void chassisCornerFollowsTheBoardWidth_data()
    {
        QTest::addColumn<double>("boardWidth");
        QTest::addColumn<double>("radius");
        // The rows fit radius = width · 22 / 3635 with a floor of 7: 727 gives 4.4, raised to 7,
        // and 200 gives about 1.2, also 7.
        QTest::newRow("half size") << 1817.5 << 11.0;
        QTest::newRow("full size") << 3635.0 << 22.0;
        QTest::newRow("a fifth, raised to the minimum") << 727.0 << 7.0;
        QTest::newRow("tiny") << 200.0 << 7.0;
    }

    void chassisCornerFollowsTheBoardWidth()
    {
        QFETCH(double, boardWidth);
        QFETCH(double, radius);
        // Compared exactly, so the half-size width must give exactly 11.
        QCOMPARE(KeyboardChassisView::cornerRadius(boardWidth), radius);
    }

    void chassisShadowAndEdgeFollowTheColour_data()
    {
        QTest::addColumn<KeyboardFinish>("finish");
        QTest::addColumn<double>("shadow"); // opacity of the black shadow; 0 for none
        QTest::addColumn<double>("edge"); // signed opacity: white positive, black negative
        // Dark finishes get a strong shadow and a faint white edge, light ones a weaker shadow and
        // a dark edge, and glass a brighter white edge with no shadow.
        QTest::newRow("space black") << KeyboardFinish::spaceBlack << 0.4 << 0.08;
        QTest::newRow("silver") << KeyboardFinish::silver << 0.22 << -0.12;
        QTest::newRow("space gray") << KeyboardFinish::spaceGray << 0.4 << 0.08;
        QTest::newRow("midnight") << KeyboardFinish::midnight << 0.4 << 0.08;
        QTest::newRow("starlight") << KeyboardFinish::starlight << 0.22 << -0.12;
        QTest::newRow("glass") << KeyboardFinish::glass << 0.0 << 0.18;
    }

    void chassisShadowAndEdgeFollowTheColour()
    {
        QFETCH(KeyboardFinish, finish);
        QFETCH(double, shadow);
        QFETCH(double, edge);
        sim::SimHardwareInfo hardware;
        // The detector turns the finish into an enclosure colour using the default simulated
        // hardware; the glass row never dereferences it.
        const auto resolved = MacEnclosureColorDetector(hardware).resolve(finish);
        const auto a = KeyboardChassisView::appearance(finish, resolved);
        QVERIFY(near(signedOpacity(a.stroke), edge));
        QCOMPARE(a.strokeWidth, 1.0);
        // Glass: no shadow, and a translucent black fill at 0.64 instead of the enclosure colour.
        if (shadow == 0) {
            QVERIFY(!a.shadow);
            QVERIFY(near(signedOpacity(a.fill), -0.64));
            return;
        }
        QVERIFY(a.shadow);
        QVERIFY(near(signedOpacity(a.shadow->color), -shadow));
        QCOMPARE(a.shadow->radius, 24.0);
        QCOMPARE(a.shadow->offset, QPointF(0, 16));
        // Every other finish fills with the resolved enclosure colour, fully opaque.
        QCOMPARE(a.fill, chassisColor(*resolved));
        QCOMPARE(a.fill.alphaF(), 1.0f);
    }

    void automaticChassisTakesTheMacsColourAtEveryRepaint()
    {
        sim::SimHardwareInfo hardware;
        // This model resolves to silver, as the comparison below expects.
        hardware.setModelIdentifier(QStringLiteral("iMac24,1"));
        KeyboardChassisView view(hardware);
        view.setCornerRadius(11);
        view.setOutlineGeometry(QRect(0, 0, 400, 160));
        // The widget is larger than the outline by its overhang, room for the shadow, so the
        // outline sits shifted by the overhang's left and top.
        QCOMPARE(view.outlineRect(),
                 QRectF(QPointF(0, 0) + QPointF(view.overhang().left(), view.overhang().top()), QSizeF(400, 160)));
        // An automatic finish that resolves to silver must look exactly like the explicit silver
        // finish.
        QCOMPARE(view.currentAppearance(),
                 KeyboardChassisView::appearance(KeyboardFinish::silver, MacEnclosureColor::silver));

        const QRectF outline = view.outlineRect();
        const QPoint middle = outline.center().toPoint();
        const QImage silver = drawn(view);
        QCOMPARE(silver.pixel(middle), chassisColor(MacEnclosureColor::silver).rgba());
        // The shadow falls 16 points down: plain under the case, next to nothing above it.
        const int below = qAlpha(silver.pixel(middle.x(), int(outline.bottom()) + 12));
        // 12 points below the bottom lies inside the shadow (offset 16, radius 24); 12 above the
        // top is almost out of its reach.
        const int above = qAlpha(silver.pixel(middle.x(), int(outline.top()) - 12));
        QVERIFY2(below > 25 && above < 4, qPrintable(QStringLiteral("%1 %2").arg(below).arg(above)));

        // Only the hardware changes and the view is not told; the next render must still show
        // midnight, so the colour is looked up at paint time.
        hardware.setModelIdentifier(QStringLiteral("MacBookAir10,1"));
        QCOMPARE(drawn(view).pixel(middle), chassisColor(MacEnclosureColor::midnight).rgba());

        // Glass: 0.64 · 255 = 163.2, rounded to 163, and no shadow under the case, so alpha there
        // stays 0.
        view.setFinish(KeyboardFinish::glass);
        const QImage glass = drawn(view);
        QCOMPARE(qAlpha(glass.pixel(middle)), qRound(0.64 * 255));
        QCOMPARE(qAlpha(glass.pixel(middle.x(), int(outline.bottom()) + 12)), 0);
    }

    void caseMadeAheadInPiecesIsTheCaseDrawnAtOnce_data()
    {
        QTest::addColumn<QString>("midway");
        // An empty string means nothing changes half-way, which also decides how many earlier
        // pieces still count below.
        QTest::newRow("nothing changes") << QString();
        QTest::newRow("the case grows") << QStringLiteral("grow");
        QTest::newRow("the finish changes") << QStringLiteral("finish");
        QTest::newRow("the density changes") << QStringLiteral("density");
    }

    void caseMadeAheadInPiecesIsTheCaseDrawnAtOnce()
    {
        QFETCH(QString, midway);
        // The device pixel ratio the first four pieces are prepared at.
        constexpr double ratio = 2;
        sim::SimHardwareInfo hardware;
        hardware.setModelIdentifier(QStringLiteral("iMac24,1"));
        // Sets the width with its matching corner radius; the height is always 420.
        const auto place = [](KeyboardChassisView& view, int width) {
            view.setCornerRadius(KeyboardChassisView::cornerRadius(width));
            view.setOutlineGeometry(QRect(0, 0, width, 420));
        };
        // Sized in device pixels with the ratio set, so paintCase draws in logical coordinates at
        // the requested density.
        const auto paintedAt = [](KeyboardChassisView& view, double density) {
            QImage image((QSizeF(view.size()) * density).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(density);
            image.fill(Qt::transparent);
            QPainter p(&image);
            view.paintCase(p, view.currentAppearance());
            return image;
        };

        // preparePiece returns true while work remains, so these four calls must each do part of
        // the job.
        KeyboardChassisView ahead(hardware);
        place(ahead, 1100);
        // Half-way through, what the case looks like changes: the pieces made so far are of no use.
        for (int i = 0; i < 4; ++i)
            QVERIFY(ahead.preparePiece(ahead.currentAppearance(), ratio));
        double density = ratio;
        if (midway == QLatin1String("grow"))
            place(ahead, 1200);
        else if (midway == QLatin1String("finish"))
            ahead.setFinish(KeyboardFinish::spaceGray);
        else if (midway == QLatin1String("density"))
            density = 1;
        // A picture this large is cleared over several turns, each within its share of memory.
        const qsizetype bytes = qsizetype(std::ceil(ahead.width() * density)) * 4 * qsizetype(ahead.height() * density);
        // The pieces made before count only when nothing changed.
        int pieces = midway.isEmpty() ? 4 : 0;
        // The limit of 100 stops the test if preparation never reports that it is done.
        while (ahead.preparePiece(ahead.currentAppearance(), density))
            QVERIFY(++pieces < 100);
        // If no piece may exceed PieceBytes, then covering the whole picture takes at least bytes
        // / PieceBytes pieces.
        QVERIFY(pieces >= bytes / KeyboardChassisView::PieceBytes);
        // Once finished, a further call has nothing left to do and must return false.
        QVERIFY(!ahead.preparePiece(ahead.currentAppearance(), density));

        // A view built straight at the final width and finish and painted without any preparation;
        // the prepared case must match it pixel for pixel.
        KeyboardChassisView fresh(hardware);
        place(fresh, ahead.outlineRect().toRect().width());
        // Automatic unless the midway step switched the finish to space gray.
        fresh.setFinish(ahead.finish());
        QCOMPARE(paintedAt(ahead, density), paintedAt(fresh, density));
    }

    void clicksOnTheCaseAreSwallowed()
    {
        sim::SimHardwareInfo hardware;
        Behind behind;
        behind.resize(600, 400);
        // The chassis is a child of behind, so any press it does not accept travels on to behind.
        auto* chassis = new KeyboardChassisView(hardware, &behind);
        chassis->setCornerRadius(30);
        chassis->setOutlineGeometry(QRect(100, 100, 400, 160));
        const QPoint origin = chassis->outlineRect().topLeft().toPoint();

        // The middle of the 400 × 160 outline is on the case.
        QTest::mouseClick(chassis, Qt::LeftButton, {}, origin + QPoint(200, 80));
        // With radius 30 the corner's centre is at (30, 30): (12, 12) is about 25.5 from it,
        // inside the arc, while (2, 2) at about 39.6 is outside.
        QTest::mouseClick(chassis, Qt::LeftButton, {}, origin + QPoint(12, 12)); // just inside a corner
        QCOMPARE(behind.presses, 0);
        QTest::mouseClick(chassis, Qt::LeftButton, {}, origin + QPoint(2, 2)); // cut off by the corner
        // 10 below the 160-high outline: in the overhang where the shadow is drawn, but not on the
        // case.
        QTest::mouseClick(chassis, Qt::LeftButton, {}, origin + QPoint(200, 170)); // on the shadow
        QCOMPARE(behind.presses, 2);
    }

    // Key base ----------------------------------------------------------------------------------

    void keyCornerFollowsTheHeight_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("radius");
        // The rows fit radius = 22 · height / 219, held between 2 and 22: 73 gives 7.33, 10 gives
        // about 1.0, raised to 2, and 300 gives about 30.1, held at 22.
        QTest::newRow("73 points") << 73.0 << 22 * 73 / 219.0;
        QTest::newRow("one row") << 219.0 << 22.0;
        QTest::newRow("raised to 2") << 10.0 << 2.0;
        QTest::newRow("held at 22") << 300.0 << 22.0;
        QTest::newRow("nothing") << 0.0 << 2.0;
    }

    void keyCornerFollowsTheHeight()
    {
        QFETCH(double, height);
        QFETCH(double, radius);
        // The static function, the appearance and the shape of a glass key must all give the same
        // radius.
        QVERIFY(near(KeyboardKeyBase::cornerRadius(height), radius, 1e-9));
        KeyboardKeyBase glass;
        glass.finish = KeyboardFinish::glass;
        QVERIFY(near(glass.appearance(height).cornerRadius, radius, 1e-9));
        QVERIFY(near(glass.shape(height).cornerRadius, radius, 1e-9));
    }

    void keyOpacitiesFollowHoverAssignmentAndPress_data()
    {
        QTest::addColumn<bool>("glass");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("assigned");
        QTest::addColumn<double>("face"); // dark: white at the top of the face; glass: black
        QTest::addColumn<double>("rim"); // white at the top of the rim
        QTest::newRow("dark plain") << false << false << false << 0.055 << 0.18;
        // On dark keys hover and assignment have the same effect and do not add up.
        QTest::newRow("dark hovered") << false << true << false << 0.1 << 0.28;
        QTest::newRow("dark assigned") << false << false << true << 0.1 << 0.28;
        QTest::newRow("dark both") << false << true << true << 0.1 << 0.28;
        QTest::newRow("glass plain") << true << false << false << 0.8 << 0.22;
        // On glass, hover lightens the face by 0.06 and assignment darkens it by 0.08; together
        // they add, 0.8 − 0.06 + 0.08 = 0.82, while on the rim hover's 0.46 wins.
        QTest::newRow("glass hovered") << true << true << false << 0.74 << 0.46;
        QTest::newRow("glass assigned") << true << false << true << 0.88 << 0.34;
        QTest::newRow("glass both: hover wins on the rim") << true << true << true << 0.82 << 0.46;
    }

    void keyOpacitiesFollowHoverAssignmentAndPress()
    {
        QFETCH(bool, glass);
        QFETCH(bool, hovered);
        QFETCH(bool, assigned);
        QFETCH(double, face);
        QFETCH(double, rim);
        // The fourth flag is the press; midnight gives the dark look, which every colour finish
        // shares, as a later test checks.
        KeyboardKeyBase key{false, hovered, assigned, false, glass ? KeyboardFinish::glass : KeyboardFinish::midnight};
        const auto a = key.appearance(73);
        // face is a list of gradient stops, a position and a colour each; the first stop carries
        // the state-dependent opacity.
        QVERIFY(near(a.face.first().second.alphaF(), face));
        QVERIFY(near(signedOpacity(a.rimTop), rim));
        QCOMPARE(a.pressOffset, 0.0);

        // Pressed wins over hover and assignment in every choice.
        key.isPressed = true;
        // A key pressed with nothing else set; the hovered and assigned key must give an equal
        // appearance once pressed.
        const KeyboardKeyBase pressedOnly{false, false, false, true, key.finish};
        QCOMPARE(key.appearance(73), pressedOnly.appearance(73));
        const auto p = key.appearance(73);
        QVERIFY(near(p.face.first().second.alphaF(), glass ? 0.94 : 0.03));
        QVERIFY(near(signedOpacity(p.rimTop), glass ? 0.16 : 0.1));
    }

    void darkKeyRimsShadowAndPress_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("rimWidth");
        QTest::addColumn<double>("innerWidth");
        QTest::addColumn<double>("shadowOffset");
        QTest::addColumn<double>("pressOffset");
        // The rows fit rim = 0.018·h, inner rim = 0.012·h, shadow offset = 0.025·h and press =
        // 0.015·h: at 73 that is 1.314, 0.876 raised to 1, 1.825 and 1.095.
        QTest::newRow("73 points") << 73.0 << 1.314 << 1.0 << 1.825 << 1.095;
        QTest::newRow("one row") << 219.0 << 3.942 << 2.628 << 5.475 << 3.285;
        // At 20 every value falls under its floor: rim 0.36 and shadow 0.5 become 1, and the press
        // of 0.3 becomes 0.5.
        QTest::newRow("small: the minimums") << 20.0 << 1.0 << 1.0 << 1.0 << 0.5;
    }

    void darkKeyRimsShadowAndPress()
    {
        QFETCH(double, height);
        QFETCH(double, rimWidth);
        QFETCH(double, innerWidth);
        QFETCH(double, shadowOffset);
        QFETCH(double, pressOffset);
        // A default key has the dark look, with an inner rim and a shadow.
        const auto a = KeyboardKeyBase{}.appearance(height);
        QVERIFY(near(a.rimWidth, rimWidth, 1e-9));
        QVERIFY(near(signedOpacity(a.rimBottom), -0.85));
        QVERIFY(a.innerRim);
        QVERIFY(near(signedOpacity(a.innerRim->color), -0.82));
        QVERIFY(near(a.innerRim->width, innerWidth, 1e-9));
        // The inner rim is inset by the rim width, so it starts where the outer rim ends.
        QVERIFY(near(a.innerRim->inset, rimWidth, 1e-9));
        QVERIFY(a.shadow);
        QVERIFY(near(signedOpacity(a.shadow->color), -0.72));
        // The shadow's blur radius equals the rim width and it falls straight down.
        QVERIFY(near(a.shadow->radius, rimWidth, 1e-9));
        QVERIFY(near(a.shadow->offset.y(), shadowOffset, 1e-9));
        QCOMPARE(a.shadow->offset.x(), 0.0);
        // Three stops: a translucent white top, then opaque greys of 0.12 at 0.34 and 0.075 at the
        // last stop.
        QCOMPARE(a.face.size(), 3);
        QCOMPARE(a.face[1].first, 0.34);
        QVERIFY(near(a.face[1].second.redF(), 0.12) && a.face[1].second.alphaF() == 1);
        QVERIFY(near(a.face[2].second.redF(), 0.075) && a.face[2].second.alphaF() == 1);

        // A pressed silver key: its shadow shrinks to a 0.5 blur with no offset and its greys
        // darken to 0.07 and 0.045.
        const auto p = KeyboardKeyBase{false, true, true, true, KeyboardFinish::silver}.appearance(height);
        QVERIFY(near(p.pressOffset, pressOffset, 1e-9));
        QVERIFY(p.shadow);
        QVERIFY(near(signedOpacity(p.shadow->color), -0.25));
        QCOMPARE(p.shadow->radius, 0.5);
        QCOMPARE(p.shadow->offset, QPointF(0, 0));
        QVERIFY(near(p.face[1].second.redF(), 0.07));
        QVERIFY(near(p.face[2].second.redF(), 0.045));
    }

    void glassKeyHasNoInnerRimOrShadowButIsPressedDown()
    {
        // A pressed glass key keeps the dark key's rim width and press offset at height 73, but
        // has a single face stop and a lighter bottom rim.
        const auto a = KeyboardKeyBase{true, false, false, true, KeyboardFinish::glass}.appearance(73);
        QVERIFY(!a.innerRim);
        QVERIFY(!a.shadow);
        QCOMPARE(a.face.size(), 1);
        QVERIFY(near(signedOpacity(a.rimBottom), -0.3));
        QVERIFY(near(a.rimWidth, 1.314, 1e-9));
        QVERIFY(near(a.pressOffset, 1.095, 1e-9));
    }

    void everyColourFinishDrawsTheSameKey()
    {
        // All eight combinations of pressed, hovered and assigned.
        for (const bool pressed : {false, true})
            for (const bool hovered : {false, true})
                for (const bool assigned : {false, true}) {
                    const KeyboardKeyBase reference{true, hovered, assigned, pressed, KeyboardFinish::spaceBlack};
                    for (const KeyboardFinish finish : kColourFinishes) {
                        KeyboardKeyBase key = reference;
                        key.finish = finish;
                        QCOMPARE(key.appearance(73), reference.appearance(73));
                    }
                    KeyboardKeyBase glass = reference;
                    glass.finish = KeyboardFinish::glass;
                    // Glass is the only finish that must look different.
                    QVERIFY(glass.appearance(73) != reference.appearance(73));
                }
    }

    void paintedKeysShowTheirFaceShadowAndPress()
    {
        // On white, so that the shadow shows.
        const QRectF frame(20, 20, 80, 73);
        const auto paint = [&](const KeyboardKeyBase& key) {
            QImage image = canvas(QSize(120, 120), Qt::white);
            QPainter p(&image);
            key.paint(p, frame);
            return image;
        };
        const KeyboardKeyBase plainKey{};
        const KeyboardKeyBase pressedKey{false, false, false, true, KeyboardFinish::automatic};
        const QImage plain = paint(plainKey);
        const QImage pressed = paint(pressedKey);
        const int x = int(frame.center().x());
        const auto grey = [](const QImage& image, int x, double y) { return qRed(image.pixel(x, int(y))); };

        // Near the bottom of the face the grey is 0.12 → 0.075 (pressed 0.07 → 0.045).
        QVERIFY(std::abs(grey(plain, x, frame.top() + 0.9 * 73) - 21) <= 2);
        // Sampled 1.095 lower, the press offset at height 73, so the same point of the face is
        // read.
        QVERIFY(std::abs(grey(pressed, x, frame.top() + 0.9 * 73 + 1.095) - 12) <= 2);
        // Just under the key: a dark shadow, which a pressed key almost loses.
        QVERIFY(grey(plain, x, frame.bottom() + 1) < 150);
        // The pressed shadow has no offset and a 0.5 blur, so 2 points under the moved key the
        // white stays almost untouched.
        QVERIFY(grey(pressed, x, frame.bottom() + 1.095 + 2) > 245);
        // The pressed key moved down: its top edge is lower.
        QVERIFY(grey(plain, x, frame.top() + 0.2) < 250);
        QCOMPARE(grey(pressed, x, frame.top() - 0.2), 255);

        QImage glass = canvas(QSize(120, 120), Qt::transparent);
        QPainter p(&glass);
        KeyboardKeyBase{false, false, false, false, KeyboardFinish::glass}.paint(p, frame);
        p.end();
        // 204 is 0.8 · 255, the plain glass face's black opacity, with no backing behind it.
        QVERIFY(std::abs(qAlpha(glass.pixel(frame.center().toPoint())) - 204) <= 2);
        // Glass keys cast no shadow, so 3 below the frame the canvas stays transparent.
        QCOMPARE(qAlpha(glass.pixel(x, int(frame.bottom()) + 3)), 0);
    }

    // Keycap outline ----------------------------------------------------------------------------

    void isoReturnIsAnInvertedL()
    {
        const double r = 22;
        const QRectF rect(10, 20, 243.5, 461);
        // Passing true selects the L outline; its bounding box must be exactly the given
        // rectangle.
        const QPainterPath l = KeyboardKeycapShape{r, true}.path(rect);
        QCOMPARE(l.boundingRect(), rect);
        const auto inside = [&](double x, double y) { return l.contains(QPointF(rect.left() + x, rect.top() + y)); };

        // The lower part starts 52 in from the left; the upper part is 219 high.
        QVERIFY(!inside(51, 300));
        QVERIFY(inside(53, 300));
        QVERIFY(inside(30, 218));
        QVERIFY(!inside(30, 220));
        // The five outer corners are rounded with r: a quadratic corner passes r/4 from the
        // corner point along the diagonal into the shape ...
        const QList<QPair<QPointF, QPointF>> corners{{{0, 0}, {1, 1}},
                                                     {{243.5, 0}, {-1, 1}},
                                                     {{243.5, 461}, {-1, -1}},
                                                     {{52, 461}, {1, -1}},
                                                     {{0, 219}, {1, -1}}};
        for (const auto& [corner, intoShape] : corners) {
            // With r = 22 the curve crosses the diagonal 5.5 in along each axis, so 7.7 (0.35 r)
            // lies inside and 3.3 (0.15 r) outside.
            const QPointF in = corner + intoShape * 0.35 * r;
            const QPointF out = corner + intoShape * 0.15 * r;
            QVERIFY2(inside(in.x(), in.y()) && !inside(out.x(), out.y()),
                     qPrintable(QStringLiteral("corner %1,%2").arg(corner.x()).arg(corner.y())));
        }
        // ... while the inner corner of the notch is sharp (rounding it would fill the notch there).
        QVERIFY(inside(52 + 0.5, 219 + 0.5));
        // 0.1 r = 2.2 puts this point at (49.8, 221.2): left of the lower part and below the upper
        // part, inside the notch.
        QVERIFY(!inside(52 - 0.1 * r, 219 + 0.1 * r));
    }

    void otherKeysAreRoundedRectangles()
    {
        const QRectF rect(0, 0, 219, 219);
        const QPainterPath key = KeyboardKeycapShape{22, false}.path(rect);
        QCOMPARE(key.boundingRect(), rect);
        // The corner curve crosses the diagonal somewhere between 3 and 8, and the straight left
        // edge still covers x = 0.5.
        QVERIFY(!key.contains(QPointF(3, 3)));
        QVERIFY(key.contains(QPointF(8, 8)));
        QVERIFY(key.contains(QPointF(0.5, 110)));
        // A radius larger than the key allows is held at half its shorter side, for both
        // directions (circular corners, not stretched ones).
        const QPainterPath wide = KeyboardKeycapShape{50, false}.path(QRectF(0, 0, 60, 20));
        QCOMPARE(wide.boundingRect(), QRectF(0, 0, 60, 20));
        QVERIFY(wide.contains(QPointF(30, 1)));
        QVERIFY(wide.contains(QPointF(3, 3)));
        QVERIFY(!wide.contains(QPointF(1, 1)));
    }
};

// Creates the application object the widget tests need and runs every private slot of the class in
// turn.
QTEST_MAIN(TestKeycapDrawing)
#include "tst_keycapdrawing.moc"
