#pragma once

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <functional>

namespace quillora::test {

/// What a shown view and its children repaint after a change, in the view's coordinates: the
/// region the backing store has them draw, as it does on screen.
class RepaintedRegion final : public QObject {
public:
    explicit RepaintedRegion(QWidget& view)
        : m_view(view)
    { }

    /// Lets everything pending be drawn, then makes `change` and returns what was drawn for it.
    QRegion after(const std::function<void()>& change)
    {
        QApplication::processEvents();
        for (QWidget* widget : m_view.findChildren<QWidget*>())
            widget->installEventFilter(this);
        m_view.installEventFilter(this);
        m_region = QRegion();
        change();
        // Twice: what a paint asks to have painted comes on the turn after it.
        QApplication::processEvents();
        QApplication::processEvents();
        for (QWidget* widget : m_view.findChildren<QWidget*>())
            widget->removeEventFilter(this);
        m_view.removeEventFilter(this);
        return m_region;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            m_region += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(&m_view, QPoint(0, 0)));
        }
        return false;
    }

private:
    QWidget& m_view;
    QRegion m_region;
};

} // namespace quillora::test
