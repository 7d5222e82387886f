/*
 * A borderless, fixed-size button that installs a waiting update when clicked and redraws itself
 * from the update controller's state. The constructor connects the controller's ready-version,
 * installing and immediate-install-handler signals, plus the language signal when a localization
 * object exists, all to refresh. refresh works out text, tooltip, enabled state and visibility
 * again, then asks the layout for new geometry. sizeHint measures the current text in labelFont
 * plus labelInsets, and paintEvent draws a tinted rounded shape with the label centred inside the
 * same insets.
 */
#include "common/QuilloraUpdateButton.h"

#include "common/AppLocalization.h"
#include "common/UpdateController.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace quillora {

QuilloraUpdateButton::QuilloraUpdateButton(UpdateController& controller, QWidget* parent)
    : QAbstractButton(parent),
      m_controller(controller)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The click only forwards to the controller; the installing state that disables the button
    // comes back through isInstallingChanged.
    connect(this, &QAbstractButton::clicked, this, [this] { m_controller.installNow(); });
    connect(&m_controller, &UpdateController::readyVersionChanged, this, &QuilloraUpdateButton::refresh);
    connect(&m_controller, &UpdateController::isInstallingChanged, this, &QuilloraUpdateButton::refresh);
    connect(&m_controller, &UpdateController::immediateInstallHandlerChanged, this, &QuilloraUpdateButton::refresh);
    // Without a shared localization object the label is still set once below, but it does not
    // follow later language changes.
    if (AppLocalization* localization = AppLocalization::shared())
        connect(localization, &AppLocalization::languageChanged, this, &QuilloraUpdateButton::refresh);
    // Called here so the button starts with the right text, tooltip and visibility before any
    // signal fires.
    refresh();
}

QString QuilloraUpdateButton::label() const
{
    return m_controller.isInstalling() ? AppLocalization::localizedString(QStringLiteral("Installing…"))
                                       : AppLocalization::localizedString(QStringLiteral("Update"));
}

QString QuilloraUpdateButton::helpText() const
{
    // An update without a display version gets the generic text, not a gap in the sentence.
    if (const auto version = m_controller.readyVersion(); version && !version->isEmpty())
        return AppLocalization::format(QStringLiteral("Install Quillora %@ and relaunch"), {*version});
    return AppLocalization::localizedString(QStringLiteral("Install the downloaded update and relaunch Quillora"));
}

QFont QuilloraUpdateButton::labelFont() const
{
    QFont f = font();
    f.setPointSizeF(11);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize QuilloraUpdateButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const QMargins insets = labelInsets();
    // Width and height are rounded up separately: an advance of 42.3 and a height of 13.2 give 43
    // + 16 = 59 by 14 + 8 = 22.
    return QSize(qCeil(metrics.horizontalAdvance(text())) + insets.left() + insets.right(),
                 qCeil(metrics.height()) + insets.top() + insets.bottom());
}

void QuilloraUpdateButton::refresh()
{
    setText(label());
    setToolTip(helpText());
    // Disabling while installing keeps a second click from emitting clicked and calling installNow
    // again.
    setEnabled(!m_controller.isInstalling());
    setVisible(m_controller.hasImmediateInstall());
    // A new label or language changes the width sizeHint returns, so the layout has to be told.
    updateGeometry();
    update();
}

void QuilloraUpdateButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
    QColor fill = accent;
    // The fill is the highlight colour at 12% opacity, a tint behind text drawn in the same colour
    // at full opacity.
    fill.setAlphaF(0.12f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.fillPath(shape, fill);

    QColor ink = accent;
    // While installing, only the text dims, to 55% opacity; the fill is unchanged.
    if (!isEnabled())
        ink.setAlphaF(0.55f);
    p.setPen(ink);
    p.setFont(labelFont());
    // The text area is the widget minus the same insets sizeHint added, so at its hint width the
    // text fits exactly.
    p.drawText(QRectF(rect()).marginsRemoved(QMarginsF(labelInsets())), Qt::AlignCenter, text());
}

} // namespace quillora
