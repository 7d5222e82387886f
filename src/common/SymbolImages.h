#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QPainter;
class QRectF;

namespace quillora {

/// The program's symbols by name ("magnifyingglass", "eye.slash"): our own drawings in
/// resources/icons, one SVG each, compiled in as ":/icons/<name>.svg". Adding a drawing there is
/// all it takes to draw it by name.
///
/// A drawing is a one-colour mask: only where it covers counts, and it is drawn in the colour
/// asked for (the foreground colour of whatever shows it). Stroke-drawn drawings give their line
/// widths as `stroke-width` attributes, drawn at the regular weight; another weight widens or
/// narrows every line by the same factor (`strokeScale`). Filled shapes keep their size at every
/// weight.
///
/// Drawn images are kept in one small shared cache, so that drawing the same symbol again in the
/// same size, weight, colour and density costs a look-up. Safe from any thread.
namespace SymbolImages {

enum class Weight { Light, Regular, Medium, Semibold, Bold };

/// How much wider the lines are than at the regular weight: 0.8, 1, 1.15, 1.3 and 1.45, about
/// the stems of the system font at those weights.
qreal strokeScale(Weight weight);

/// Whether a drawing of that name exists.
bool contains(const QString& name);

/// The drawing `pointSize` points tall (and as wide as its shape makes it) in `color`, made at
/// `devicePixelRatio` device pixels per point so that it is sharp on that screen; the image
/// carries that ratio. A null image for a name without a drawing (said once in the log per name),
/// a size that is not a positive number or beyond 4096 device pixels. A ratio that is not a
/// positive number counts as 1.
QImage image(const QString& name, qreal pointSize, Weight weight, const QColor& color, qreal devicePixelRatio);

/// Draws the drawing as large as fits in `rect`, centred, in `color`, made at the density the
/// painter draws at now (`paintPixelRatio`). Draws nothing where `image` would be null; false then.
bool paint(QPainter& painter, const QString& name, const QRectF& rect, Weight weight, const QColor& color);

} // namespace SymbolImages
} // namespace quillora
