#pragma once

#include <QFont>
#include <QWidget>

class QPainter;

namespace quillora {

/// One keycap: a text on a rounded, lightly filled and outlined key shape, at least
/// `minWidth` by `minHeight`, the text centred with `horizontalPadding` on either side. The
/// modifier and arrow symbols are our own drawings, as tall as the font's capital letters: the
/// fonts at hand draw them a fraction of a letter's size, some as a blot.
class HotKeyCapView : public QWidget {
    Q_OBJECT
public:
    struct Style {
        QFont font;
        qreal horizontalPadding = 6;
        qreal minWidth = 24;
        qreal minHeight = 22;
        qreal cornerRadius = 5;
    };

    explicit HotKeyCapView(const QString& component, const Style& style, QWidget* parent = nullptr);

    QString component() const { return m_component; }
    const Style& style() const { return m_style; }

    /// The keycap's size for a text: the text's width plus the padding on both sides and its
    /// line height, each at least the minimum.
    static QSizeF capSize(const QString& component, const Style& style);
    /// The name of the drawing (`SymbolImages`) that stands for `component` (⌃ ⌥ ⇧ ⌘ ✦ and the
    /// arrows); empty for a component drawn as text.
    static QString symbolName(const QString& component);
    /// The square a symbol is drawn in on a keycap of `rect`: as tall as the font's capital
    /// letters and centred where they would be.
    static QRectF symbolRect(const QRectF& rect, const Style& style);
    /// Draws one keycap in `rect` with `primary` as the text colour; the shape is filled with
    /// it at opacity 0.16 and outlined with it at 0.24, line width 0.5.
    static void paintCap(QPainter& painter, const QRectF& rect, const QString& component, const Style& style,
                         const QColor& primary);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_component;
    Style m_style;
};

} // namespace quillora
