/*
 * Builds the one menu-bar icon from the "menubar-grid" symbol through a custom icon engine. The
 * engine draws the symbol anew in the palette's window text colour on every paint or pixmap
 * request, so the shared QIcon follows palette changes without being rebuilt. render is the plain
 * drawing step behind the engine's pixmaps, and it never returns a null image.
 */
#include "common/MenuBarIcon.h"

#include "common/SymbolImages.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <algorithm>

namespace quillora::MenuBarIcon {

namespace {

const QString kSymbol = QStringLiteral("menubar-grid");
// The square sides offered through availableSizes; a request at any other size is still drawn at
// that size.
const QList<int> kSizes = {16, 18, 22, 32, 36, 44, 64};

QColor tint(QIcon::Mode mode)
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
}

class TemplateEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        SymbolImages::paint(*painter, kSymbol, rect, SymbolImages::Weight::Regular, tint(mode));
    }

    // A request for 32 by 18 gives an 18 by 18 square; a zero or negative side still gives a
    // 1-pixel image.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        // The symbol cache keeps each size and colour once; tinting at paint time lets the one
        // shared icon follow the palette.
        return QPixmap::fromImage(render(std::max(1, std::min(size.width(), size.height())), tint(mode)));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int side : kSizes)
            sizes.append(QSize(side, side));
        return sizes;
    }

    // The engine holds no state, so a fresh one is a full copy.
    QIconEngine* clone() const override { return new TemplateEngine; }
    QString key() const override { return QStringLiteral("QuilloraTemplate"); }
};

} // namespace

QImage render(int pixels, const QColor& color)
{
    QImage drawn = SymbolImages::image(kSymbol, pixels, SymbolImages::Weight::Regular, color, 1.0);
    if (drawn.isNull()) { // an empty image rather than no icon at all
        drawn = QImage(std::max(1, pixels), std::max(1, pixels), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
    }
    return drawn;
}

const QIcon& image()
{
    static const QIcon icon = [] {
        QIcon i(new TemplateEngine);
        i.setIsMask(true);
        return i;
    }();
    return icon;
}

QString accessibilityDescription()
{
    return QStringLiteral("Quillora");
}

} // namespace quillora::MenuBarIcon
