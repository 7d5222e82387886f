#pragma once

#include "input/HotKeyCapView.h"
#include "input/HotKeyShortcut.h"

#include <QList>
#include <QRectF>
#include <QWidget>

namespace quillora {

/// A shortcut drawn as a row of keycaps, one per display component, 4 points apart and centred
/// vertically. For accessibility the row is one element read as the spoken description.
class HotKeyShortcutView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal spacing = 4;

    explicit HotKeyShortcutView(const HotKeyShortcut& shortcut, QWidget* parent = nullptr);

    HotKeyShortcut shortcut() const { return m_shortcut; }
    void setShortcut(const HotKeyShortcut& shortcut);

    /// The keycaps' style: the caption font, bold and monospaced; padding 6, at least 24 by 22,
    /// corner radius 5.
    static HotKeyCapView::Style capStyle();
    /// Where each keycap goes in a row of the given height, from the left edge.
    static QList<QRectF> capRects(const HotKeyShortcut& shortcut, const HotKeyCapView::Style& style, qreal rowHeight);
    /// The row's natural size.
    static QSizeF rowSize(const HotKeyShortcut& shortcut, const HotKeyCapView::Style& style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HotKeyShortcut m_shortcut;
};

} // namespace quillora
