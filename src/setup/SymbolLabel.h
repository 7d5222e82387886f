#pragma once

#include "common/SymbolImages.h"

#include <QColor>
#include <QWidget>

namespace quillora {

/// A short text after a symbol, both in one colour (a status mark such as a green "Allowed").
/// Read by assistive technology as its text; the symbol is decoration.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    explicit SymbolLabel(const QString& symbolName, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QString symbolName() const { return m_symbolName; }

    /// Between the symbol and the text.
    static constexpr qreal symbolSpacing = 4;
    /// The symbol's weight: the text's.
    SymbolImages::Weight symbolWeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// The symbol as tall as the font's cap height plus a little, as a text symbol sits in its line.
    qreal symbolSize() const;

    QString m_symbolName;
    QString m_text;
    QColor m_color;
};

} // namespace quillora
