/*
 * Checks the translucent fills of the VisualEffectView materials. Alpha must rise from ultra thin
 * through regular to thick in both appearances, and three real surfaces must paint the regular
 * material's colour: the keyboard-controls hint badge, the permission guide and a tour card. Each
 * surface is rendered onto a fully transparent premultiplied image, so the sampled pixel holds
 * only the surface's own paint. That pixel is converted back to a straight colour and compared
 * with the material's fill, allowing 2 per channel.
 */
#include "common/VisualEffectView.h"
#include "controls/KeyboardControlsHintView.h"
#include "controls/KeyboardControlsHints.h"
#include "input/SettingsStore.h"
#include "launcher/OverlayWindow.h"
#include "setup/OnboardingCard.h"
#include "setup/SetupPermissionGuideView.h"
#include "support/SimFixture.h"

#include <QImage>
#include <QTest>
#include <QUrl>

#include <functional>

using namespace quillora;
using Material = VisualEffectView::Material;
using Appearance = VisualEffectView::Appearance;

namespace {

/// The colour a surface draws at one of its points, painted on nothing.
using Sample = std::function<QColor()>;

// qUnpremultiply divides the colour channels by alpha, so a pixel stored as premultiplied ARGB32
// can be compared with a plain QColor.
QColor unpremultiplied(const QImage& image, QPoint at)
{
    return QColor::fromRgba(qUnpremultiply(image.pixel(at)));
}

// Passing only DrawChildren leaves out DrawWindowBackground, so the palette background is not
// filled in. Only what the widget and its children paint lands on the transparent image.
QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

/// The badge of the keyboard controls' card, above its text.
QColor hintBadge()
{
    test::SimFixture f;
    SettingsStore settings(f.defaults);
    KeyboardControlsHints hints(settings, f.platform());
    hints.show(KeyboardControlsMode::move);
    // With no badge rectangle, the sampler returns a default QColor rather than reading a point
    // outside the badge.
    const QRectF badge = hints.view()->currentBadgeRect().value_or(QRectF());
    if (badge.isEmpty())
        return {};
    const QImage image = rendered(*hints.panel());
    // The point is 3 pixels below the badge's top edge at its horizontal centre. That keeps it
    // inside the badge, clear of the text drawn lower down.
    return unpremultiplied(image, QPointF(badge.center().x(), badge.top() + 3).toPoint());
}

/// The permission guide's panel, inside its padding above the back button.
QColor permissionGuide()
{
    // Only the kind and the path matter for layout here. The image is empty and the callback does
    // nothing.
    SetupPermissionGuideView view(SetupPermissionKind::accessibility, QUrl::fromLocalFile("/Applications/Quillora.app"),
                                  QImage(), [] {});
    // Half the padding from the left edge, at mid-height, lands in the panel's own fill beside the
    // content.
    return unpremultiplied(rendered(view), QPoint(SetupPermissionGuideView::padding / 2, view.height() / 2));
}

/// A card of the tour, in its middle.
QColor tourCard()
{
    // The card is sized by hand to 300 by 120, so (150, 60) is its exact centre.
    OnboardingCard card(false, 60);
    card.resize(300, 120);
    return unpremultiplied(rendered(card), QPoint(150, 60));
}

// All four channels, alpha included, must each lie within the tolerance.
bool near(const QColor& a, const QColor& b)
{
    // Premultiplied pixels lose a little on the way back.
    constexpr int tolerance = 2;
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace

// Sample and Appearance must be metatypes to serve as QTest data columns.
Q_DECLARE_METATYPE(Sample)
Q_DECLARE_METATYPE(quillora::VisualEffectView::Appearance)

class TestMaterialVeils : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void veilsThickenInOrder_data()
    {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::Light;
        QTest::newRow("dark") << Appearance::Dark;
    }

    void veilsThickenInOrder()
    {
        QFETCH(Appearance, appearance);
        // fillColor is static, so the material colours can be read without building a view.
        const int ultraThin = VisualEffectView::fillColor(Material::UltraThin, appearance).alpha();
        const int regular = VisualEffectView::fillColor(Material::Regular, appearance).alpha();
        const int thick = VisualEffectView::fillColor(Material::Thick, appearance).alpha();
        // On failure the message shows all three alphas, so the broken ordering is visible.
        QVERIFY2(ultraThin < regular && regular < thick,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(ultraThin).arg(regular).arg(thick)));
    }

    void surfacesStandOnTheRegularMaterial_data()
    {
        QTest::addColumn<Sample>("sample");
        QTest::addColumn<Appearance>("appearance");
        // The card floats over any desktop in the dark scheme; the setup surfaces follow the
        // program's light palette.
        QTest::newRow("keyboard controls badge") << Sample(hintBadge) << Appearance::Dark;
        // Each sampler is a plain function that builds and renders its surface only when the test
        // calls it.
        QTest::newRow("permission guide") << Sample(permissionGuide) << Appearance::Light;
        QTest::newRow("tour card") << Sample(tourCard) << Appearance::Light;
    }

    void surfacesStandOnTheRegularMaterial()
    {
        QFETCH(Sample, sample);
        QFETCH(Appearance, appearance);
        // Rendering happens here, inside the test function, which means each data row gets fresh
        // widgets.
        const QColor drawn = sample();
        const QColor regular = VisualEffectView::fillColor(Material::Regular, appearance);
        QVERIFY2(near(drawn, regular),
                 qPrintable(QStringLiteral("drew %1 alpha %2, the regular material is %3 alpha %4")
                                .arg(drawn.name())
                                .arg(drawn.alpha())
                                .arg(regular.name())
                                .arg(regular.alpha())));
    }
};

QTEST_MAIN(TestMaterialVeils)
#include "tst_materialveils.moc"
