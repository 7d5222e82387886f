/*
 * Paints a rounded card on a visual-effect material and stacks added rows in a vertical layout
 * with no spacing. paintEvent draws the optional outline and the fill, then a one-pixel divider at
 * the top edge of each visible row after the first. Each divider is inset from the leading edge
 * and mirrored for right-to-left layouts.
 */
#include "setup/OnboardingCard.h"

#include "common/RoundedRectPath.h"
#include "setup/SetupStyle.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quillora {

OnboardingCard::OnboardingCard(bool outlined, int dividerInset, QWidget* parent)
    : VisualEffectView(Material::Regular, BlendingMode::WithinWindow, parent),
      m_outlined(outlined),
      m_dividerInset(dividerInset),
      m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
}

void OnboardingCard::addRow(QWidget* row)
{
    m_rows->addWidget(row);
}

void OnboardingCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    QColor outline = text;
    // Not outlined gives alpha 0 and no pen, so only the fill shows.
    outline.setAlphaF(float(m_outlined ? outlineOpacity : 0));
    // Inset by half a pixel so the one-pixel outline lies on pixel centres.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(m_outlined ? QPen(outline, 1) : Qt::NoPen);
    p.setBrush(fillColor(material(), SetupStyle::appearance(palette())));
    p.drawPath(roundedRectPath(box, cornerRadius));

    QColor divider = text;
    divider.setAlphaF(float(dividerOpacity));
    // Dividers are whole-pixel rectangles, drawn without antialiasing so they stay one pixel
    // sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    for (int i = 1; i < m_rows->count(); ++i) {
        const QWidget* row = m_rows->itemAt(i)->widget();
        if (!row || row->isHidden())
            continue;
        const int y = row->geometry().top();
        // With width 400 and inset 16, left-to-right spans 16 to 400 and right-to-left spans 0 to
        // 384.
        const int left = mirrored ? 0 : m_dividerInset;
        const int right = mirrored ? width() - m_dividerInset : width();
        p.fillRect(QRect(left, y, right - left, 1), divider);
    }
}

} // namespace quillora
