#pragma once

#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QWidget>

class QAbstractScrollArea;
class QVBoxLayout;

namespace quillora {

/// One group of the form: its rows on a filled rounded rectangle, a hairline between rows.
class SettingsFormGroup final : public QWidget {
public:
    static constexpr qreal cornerRadius = 8;

    explicit SettingsFormGroup(QWidget* parent);

    void addRow(QWidget* row);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* m_rows;
};

/// Wheel and swipe input over the form scrolls the form, over a control too, focused or not: a
/// slider or picker would otherwise take it to change its value, and a user scrolling through the
/// settings would change them by accident. Clicks, drags and keys still reach the controls. Nor
/// does the wheel give a picker focus, or the next arrow key would change it. Watches every widget
/// of the form, also those it gains later, but none in a window of its own (a picker's open list
/// scrolls itself).
class WheelScrollsSettingsForm final : public QObject {
public:
    WheelScrollsSettingsForm(QAbstractScrollArea& area, QWidget& form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget& widget);

    QAbstractScrollArea& m_area;
};

/// A text of the form that wraps onto more lines rather than widen the form (a long translation).
/// It asks for a readable width, no more: its longest word, or `readableWidth` when its text is
/// longer; so a control beside it keeps its own width for as long as the text can still be read
/// there, and the text takes every point beyond that.
class SettingsFormLabel final : public QLabel {
public:
    static constexpr int readableWidth = 120;

    explicit SettingsFormLabel(QWidget* parent);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
};

/// A picker of the form that gives up width to the text beside it once that text is as narrow as
/// it can be read: it then shows its choice cut short with an ellipsis, down to
/// `readableChoice` points of it. Otherwise it is as wide as its longest choice, also when the
/// choices' texts change (another language).
class SettingsFormPicker final : public QComboBox {
public:
    static constexpr int readableChoice = 90;

    explicit SettingsFormPicker(QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int longestChoice() const;

    /// The room for the choice's text in a picker `width` wide: the style draws it one point in
    /// from either side of the field beside the arrow.
    int textRoom(int width) const;
};

} // namespace quillora
