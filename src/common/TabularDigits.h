#pragma once

#include <QString>

class QFont;
class QPainter;
class QRectF;

namespace quillora {

/// Numbers drawn with tabular digits: every digit takes the room of the font's widest digit and
/// is centred in it, so that a count keeps its width as it changes and its digits stay in
/// columns, whatever the font's own digits are like. Other characters keep their own advance.
/// Laid out left to right, as numbers are read, in every interface language.
namespace TabularDigits {

/// The width `text` takes in `font`.
double width(const QFont& font, const QString& text);

/// Draws `text` in `font` with the painter's pen, centred in `rect` across and down.
void drawCentred(QPainter& painter, const QRectF& rect, const QFont& font, const QString& text);

} // namespace TabularDigits

} // namespace quillora
