#pragma once

#include <QRectF>
#include <QWidget>

#include <functional>

namespace quillora {

/// The row of page dots under the launcher's search field: one dot per page, the current one
/// brighter. Clicking a dot asks for that page. Clicks anywhere else on the row do nothing, so
/// they never reach the backdrop behind it (which would close the launcher).
class OverlayPageIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr double dotSize = 16;
    static constexpr double dotSpacing = 10;
    static constexpr double sideInset = 12;
    static constexpr double currentOpacity = 0.9;
    static constexpr double otherOpacity = 0.25;

    explicit OverlayPageIndicator(QWidget* parent = nullptr);

    int current() const { return m_current; }
    void setCurrent(int current);
    int count() const { return m_count; }
    void setCount(int count);

    /// Called with the index of a clicked dot.
    std::function<void(int)> onSelect;

    /// The size the dots need: the dots side by side with the insets, one dot high.
    static QSizeF contentSize(int count);
    /// Dot `index` in a row of `size`.
    static QRectF dotRect(int index, const QSizeF& size);
    /// The dot under `point`, or -1.
    int dotAt(const QPointF& point) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_current = 0;
    int m_count = 0;
};

} // namespace quillora
