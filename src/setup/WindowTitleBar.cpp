#include "setup/WindowTitleBar.h"

#include "common/AppLocalization.h"
#include "setup/SetupStyle.h"

#include <QEvent>
#include <QPainter>

namespace quillora {

namespace {

const QColor kCloseFill(255, 95, 87);
const QColor kCloseEdge(226, 70, 63);
const QColor kCloseMark(77, 0, 0, 190);

/// A window button's disk: the close colour while it works and the window is active, a faint
/// grey otherwise (an inactive window, a button that does nothing).
void paintDisk(QPainter& p, const QRectF& disk, bool live, const QPalette& palette)
{
    p.setPen(Qt::NoPen);
    if (live) {
        p.setBrush(kCloseEdge);
        p.drawEllipse(disk);
        p.setBrush(kCloseFill);
        p.drawEllipse(disk.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    p.setBrush(SetupStyle::primary(palette, SetupStyle::isDark(palette) ? 0.22 : 0.14));
    p.drawEllipse(disk);
}

/// The close button: a red disk that shows its cross while the pointer is over it.
class CloseButton final : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disk = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        paintDisk(p, disk, window()->isActiveWindow() || underMouse(), palette());
        if (!underMouse())
            return;
        const qreal arm = disk.width() * 0.22;
        p.setPen(QPen(kCloseMark, 1.2, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = disk.center();
        p.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
        p.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
    }
};

} // namespace

WindowTitleBar::WindowTitleBar(Background background, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      m_background(background)
{
    setFixedHeight(height);
    m_close = new CloseButton(this);
    connect(m_close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
    placeClose();
    retranslate();
}

void WindowTitleBar::retranslate()
{
    // The buttons stand at the leading end of the interface language.
    if (AppLocalization* localization = AppLocalization::shared())
        setLayoutDirection(localization->layoutDirection());
    m_close->setAccessibleName(AppLocalization::localizedString(QStringLiteral("Close")));
    update();
}

QString WindowTitleBar::title() const
{
    return window()->windowTitle();
}

QRectF WindowTitleBar::buttonRect(int index) const
{
    const qreal top = (height - buttonDiameter) / 2;
    const qreal left = buttonInset + index * buttonPitch;
    QRectF disk(left, top, buttonDiameter, buttonDiameter);
    if (layoutDirection() == Qt::RightToLeft)
        disk.moveRight(width() - left);
    return disk;
}

void WindowTitleBar::placeClose()
{
    m_close->setGeometry(buttonRect(0).toAlignedRect());
}

bool WindowTitleBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::LayoutDirectionChange:
        placeClose();
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        update();
        m_close->update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void WindowTitleBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& colours = palette();
    p.fillRect(rect(), colours.color(QPalette::Window));
    if (m_background == Background::opaque)
        p.fillRect(QRectF(0, height - 1, width(), 1), SetupStyle::primary(colours, 0.12));
    p.setRenderHint(QPainter::Antialiasing);
    // Minimize and zoom do nothing here: always grey.
    for (int index = 1; index < 3; ++index)
        paintDisk(p, buttonRect(index), false, colours);

    QFont font = SetupStyle::sized(this->font(), SetupStyle::bodySize, QFont::DemiBold);
    p.setFont(font);
    p.setPen(SetupStyle::primary(colours, window()->isActiveWindow() ? 0.85 : 0.45));
    // Clear of the buttons on both sides, so the title stays centred on the window.
    const qreal clear = buttonInset + 3 * buttonPitch;
    const QRectF text = QRectF(rect()).adjusted(clear, 0, -clear, 0);
    p.drawText(text, Qt::AlignCenter, p.fontMetrics().elidedText(title(), Qt::ElideRight, int(text.width())));
}

} // namespace quillora
