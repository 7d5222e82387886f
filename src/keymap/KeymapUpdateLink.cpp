/*
 * Draws and drives the capsule link that installs a downloaded update. refresh() reads the
 * controller's state into the title, tooltip, enabled state, visibility and size. It runs at
 * construction, on each controller signal that affects it and on a language change. layout()
 * measures the title to size the capsule and place the symbol and text, and the painter draws from
 * that stored layout. A click dismisses the panel first and posts the install for later.
 */
#include "keymap/KeymapUpdateLink.h"

#include "base/Scheduler.h"
#include "common/AppLocalization.h"
#include "common/SymbolImages.h"
#include "common/UpdateController.h"
#include "common/VisualEffectView.h"
#include "keymap/KeymapHeaderView.h"
#include "keymap/KeymapPopoverStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

QFont titleFont()
{
    return KeymapPopoverStyle::systemFont(int(KeymapUpdateLink::FontPoints), QFont::DemiBold);
}

} // namespace

QString KeymapUpdateLink::title(bool isInstalling, const std::optional<QString>& readyVersion)
{
    // Installing wins over a ready version.
    if (isInstalling)
        return AppLocalization::localizedString(QStringLiteral("Installing…"));
    // A version without a name for people reads as no version, not as a gap in the title.
    if (readyVersion && !readyVersion->isEmpty())
        return AppLocalization::format(QStringLiteral("Update %@"), {*readyVersion});
    // Used when no version is known, or when the version is empty.
    return AppLocalization::localizedString(QStringLiteral("Update Available"));
}

KeymapUpdateLink::Layout KeymapUpdateLink::layout(const QString& title)
{
    const QFontMetricsF metrics(titleFont());
    // Text sizes are rounded up to whole points so the measured title is not clipped.
    const QSizeF text(std::ceil(metrics.horizontalAdvance(title)), std::ceil(metrics.height()));
    const double symbol = KeymapHeaderView::symbolSide(FontPoints);
    // The taller of text and symbol sets the row. Text 15 points tall beside a 16-point symbol
    // gets 16, with the text offset by 0.5.
    const double contentHeight = std::max(text.height(), symbol);
    Layout l;
    l.size = QSizeF(HorizontalInset + symbol + SymbolSpacing + text.width() + HorizontalInset,
                    VerticalInset + contentHeight + VerticalInset);
    l.symbol = QRectF(HorizontalInset, VerticalInset + (contentHeight - symbol) / 2, symbol, symbol);
    l.title = QRectF(l.symbol.right() + SymbolSpacing, VerticalInset + (contentHeight - text.height()) / 2,
                     text.width(), text.height());
    return l;
}

KeymapUpdateLink::KeymapUpdateLink(UpdateController& controller, Scheduler& scheduler, std::function<void()> onDismiss,
                                   QWidget* parent)
    : KeymapHeaderControl(parent),
      m_controller(controller),
      m_scheduler(scheduler),
      m_onDismiss(std::move(onDismiss))
{
    setCursor(Qt::PointingHandCursor);
    setPainter([this](QPainter& p, const KeymapHeaderControl&) {
        const QRectF bounds(QPointF(0, 0), m_layout.size);
        // A radius of half the height makes the ends full semicircles.
        const double radius = bounds.height() / 2;
        QPainterPath capsule;
        capsule.addRoundedRect(bounds, radius, radius);
        p.fillPath(capsule, VisualEffectView::fillColor(VisualEffectView::Material::UltraThin));
        p.setPen(QPen(QColor(255, 255, 255, 31), 1));
        p.setBrush(Qt::NoBrush);
        // The outline is inset by half a pixel so the 1-pixel pen falls inside the bounds, with
        // the radius reduced to match.
        p.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

        const QColor ink(255, 255, 255, 235);
        const Qt::LayoutDirection direction = layoutDirection();
        // The symbol and title rectangles are mirrored across the width in right-to-left layouts,
        // so the symbol leads.
        SymbolImages::paint(p, QStringLiteral("arrow.down.circle.fill"),
                            KeymapPopoverStyle::mirrored(m_layout.symbol, bounds.width(), direction),
                            SymbolImages::Weight::Semibold, ink);
        p.setFont(titleFont());
        p.setPen(ink);
        // The version comes from the update's feed: drawn as plain text on one line.
        p.drawText(KeymapPopoverStyle::mirrored(m_layout.title, bounds.width(), direction),
                   Qt::AlignCenter | Qt::TextSingleLine, text());
    });
    connect(this, &QAbstractButton::clicked, this, &KeymapUpdateLink::install);
    // Each change of version, install state or install handler, and each language change, rebuilds
    // the text, size and visibility.
    connect(&m_controller, &UpdateController::readyVersionChanged, this, &KeymapUpdateLink::refresh);
    connect(&m_controller, &UpdateController::isInstallingChanged, this, &KeymapUpdateLink::refresh);
    connect(&m_controller, &UpdateController::immediateInstallHandlerChanged, this, &KeymapUpdateLink::refresh);
    if (AppLocalization* localization = AppLocalization::shared())
        connect(localization, &AppLocalization::languageChanged, this, &KeymapUpdateLink::refresh);
    refresh();
}

KeymapUpdateLink::~KeymapUpdateLink() = default;

void KeymapUpdateLink::refresh()
{
    const QString label = title(m_controller.isInstalling(), m_controller.readyVersion());
    setText(label);
    const QString tip =
        AppLocalization::localizedString(QStringLiteral("Install the downloaded update and relaunch Quillora"));
    setToolTip(tip);
    setAccessibleName(label);
    setAccessibleDescription(tip);
    // Disabled while installing, so a second click cannot start another install.
    setEnabled(!m_controller.isInstalling());
    m_layout = layout(label);
    setIdealSize(m_layout.size);
    // Resizing to the new hint produces the Resize event through which the root view relays out
    // the column.
    resize(sizeHint());
    // Shown only while the controller offers an immediate install.
    setVisible(m_controller.hasImmediateInstall());
    update();
}

void KeymapUpdateLink::install()
{
    if (m_onDismiss) {
        // Copied before the call, so the callable stays alive even if the call replaces
        // m_onDismiss.
        const auto dismiss = m_onDismiss;
        dismiss();
    }
    // The panel goes first; the install (which relaunches the program) comes on the next turn,
    // and only when the updater still offers it by then.
    QPointer<UpdateController> controller(&m_controller);
    // The guarded pointer lets the posted task do nothing if the controller is gone before it
    // runs. The offer is checked again because it may have been withdrawn since the click.
    m_scheduler.post([controller] {
        if (controller && controller->hasImmediateInstall())
            controller->installNow();
    });
}

} // namespace quillora
