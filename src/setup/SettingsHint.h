#pragma once

#include <QLabel>

namespace quillora {

/// A help paragraph of the settings form: plain text in the tertiary style (the text colour,
/// faint), wrapped, aligned to the leading edge and as wide as its place. Serves as a section
/// footer and as a paragraph inside a section.
class SettingsHint : public QLabel {
    Q_OBJECT
public:
    static constexpr qreal opacity = 0.45;

    explicit SettingsHint(QWidget* parent = nullptr);

    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillora
