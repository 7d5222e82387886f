#include "setup/SetupPermissionRow.h"

#include "common/AppLocalization.h"
#include "common/SetupCopy.h"
#include "common/SetupPermissionMonitor.h"
#include "common/SymbolImages.h"
#include "setup/SetupStyle.h"
#include "setup/SymbolLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace quillora {

namespace {

using SetupStyle::bodySize;
using SetupStyle::calloutSize;
using SetupStyle::sized;

} // namespace

SetupPermissionRow::SetupPermissionRow(SetupPermissionKind kind, SetupPermissionMonitor& monitor, QWidget* parent)
    : QWidget(parent),
      m_kind(kind),
      m_monitor(monitor)
{
    // The row's parts are spaced by hand (layout spacing 0): a box layout puts no spacing next to
    // spacer items, and the symbol's tile is one so that it is painted here and stays out of the
    // accessibility tree.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    row->setSpacing(0);
    m_tile = new QSpacerItem(tileSize, tileSize, QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addSpacerItem(m_tile);
    row->addSpacing(spacing);

    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_detail = new QLabel(this);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    auto* column = new QVBoxLayout;
    column->setSpacing(textSpacing);
    column->addStretch(1);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    column->addStretch(1);
    // The texts take all the width the trailing control leaves, so the detail wraps only when it
    // must; the flexible space between them is then its least, with the spacing on both sides.
    row->addLayout(column, 1);
    row->addSpacing(spacing + minimumFlexibleSpace + spacing);

    m_button = new QPushButton(this);
    m_button->setAutoDefault(false);
    connect(m_button, &QPushButton::clicked, this, [this] { m_monitor.request(m_kind); });
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    m_allowed = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), this);
    row->addWidget(m_allowed, 0, Qt::AlignVCenter);

    applyStyle();
    connect(&m_monitor, &SetupPermissionMonitor::snapshotChanged, this, &SetupPermissionRow::refresh);
    connect(&m_monitor, &SetupPermissionMonitor::requestedPermissionsChanged, this, &SetupPermissionRow::refresh);
    if (AppLocalization* localization = AppLocalization::shared())
        connect(localization, &AppLocalization::languageChanged, this, &SetupPermissionRow::refresh);
    refresh();
}

bool SetupPermissionRow::isGranted() const
{
    return m_monitor.snapshot().isGranted(m_kind);
}

bool SetupPermissionRow::isRequested() const
{
    return m_monitor.requestedPermissions().contains(m_kind);
}

QString SetupPermissionRow::symbolName(SetupPermissionKind kind)
{
    switch (kind) {
    case SetupPermissionKind::screenRecording:
        return QStringLiteral("rectangle.inset.filled.on.rectangle");
    case SetupPermissionKind::inputMonitoring:
        return QStringLiteral("keyboard");
    case SetupPermissionKind::accessibility:
        return QStringLiteral("accessibility");
    }
    return {};
}

QColor SetupPermissionRow::symbolColor() const
{
    return isGranted() ? SetupStyle::green(palette()) : SetupStyle::accent(palette());
}

QRect SetupPermissionRow::symbolTileRect() const
{
    QRect tile(0, 0, tileSize, tileSize);
    tile.moveCenter(m_tile->geometry().center());
    return tile;
}

void SetupPermissionRow::refresh()
{
    const bool granted = isGranted();
    m_title->setText(title(m_kind));
    m_detail->setText(detail(m_kind));
    m_button->setText(localized(isRequested() ? SetupCopy::openSettings : SetupCopy::setUp));
    // Read out as what it does for which permission, not as its short visible title.
    m_button->setAccessibleName(formatted(SetupCopy::setUpPermission, {title(m_kind)}));
    m_allowed->setText(localized(SetupCopy::allowed));
    m_button->setVisible(!granted);
    m_allowed->setVisible(granted);
    update();
}

void SetupPermissionRow::applyStyle()
{
    m_title->setFont(SetupStyle::sized(font(), bodySize, QFont::DemiBold));
    m_detail->setFont(SetupStyle::sized(font(), calloutSize, QFont::Normal));
    m_allowed->setFont(SetupStyle::sized(font(), calloutSize, QFont::Medium));
    const QPalette secondary = SetupStyle::secondary(palette());
    m_detail->setPalette(secondary);
    m_allowed->setColor(SetupStyle::green(palette()));
}

void SetupPermissionRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyStyle();
    QWidget::changeEvent(event);
}

void SetupPermissionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(symbolTileRect());
    QColor ground = palette().color(QPalette::WindowText);
    ground.setAlphaF(float(tileOpacity));
    QPainterPath shape;
    shape.addRoundedRect(tile, tileCornerRadius, tileCornerRadius);
    p.fillPath(shape, ground);
    // A symbol at a font size is a little less tall than the size; the wider ones (the keyboard,
    // the windows) take more width rather than more height.
    const qreal height = symbolPointSize * 0.9;
    const QRectF symbol(tile.center() - QPointF(height * 0.75, height / 2), QSizeF(height * 1.5, height));
    SymbolImages::paint(p, symbolName(m_kind), symbol, SymbolImages::Weight::Medium, symbolColor());
}

} // namespace quillora
