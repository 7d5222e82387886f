#pragma once

#include "common/VisualEffectView.h"

class QVBoxLayout;

namespace quillora {

/// A card of the tour: rows stacked without spacing on the material, in a rounded rectangle,
/// with a hairline divider before every row but the first, inset from the leading edge. Main
/// thread.
class OnboardingCard : public VisualEffectView {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 18;
    static constexpr qreal outlineOpacity = 0.08;
    static constexpr qreal dividerOpacity = 0.1;

    /// `outlined`: a one-point outline in the text colour at 8 %.
    OnboardingCard(bool outlined, int dividerInset, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    bool isOutlined() const { return m_outlined; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_outlined;
    int m_dividerInset;
    QVBoxLayout* m_rows;
};

} // namespace quillora
