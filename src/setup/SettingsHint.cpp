#include "setup/SettingsHint.h"

#include "setup/SetupStyle.h"

#include <QPainter>
#include <QStyle>

namespace quillora {

SettingsHint::SettingsHint(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFont(SetupStyle::sized(font(), SetupStyle::calloutSize));
}

QColor SettingsHint::textColor() const
{
    return SetupStyle::primary(palette(), opacity);
}

void SettingsHint::paintEvent(QPaintEvent*)
{
    // Drawn here rather than by the style, so that the faint colour follows the palette.
    QPainter p(this);
    p.setPen(textColor());
    p.setFont(font());
    const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
    p.drawText(contentsRect(), int(aligned) | Qt::TextWordWrap, text());
}

} // namespace quillora
