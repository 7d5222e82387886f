#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

namespace quillora {

/// The launcher's search field: a magnifying glass and a borderless single-line field with the
/// placeholder "Search" on a faintly tinted rounded bar. Its text and its keyboard focus are
/// both bound to the owner: editing or focusing the field reports the change, and setting either
/// from outside moves the text or the focus. A click anywhere on the bar focuses the field.
class SearchBarView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool isFocused READ isFocused WRITE setFocused NOTIFY isFocusedChanged)
public:
    explicit SearchBarView(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    /// True while the text field has the keyboard focus.
    bool isFocused() const { return m_focused; }
    void setFocused(bool focused);

    QLineEdit* field() const { return m_field; }

    static constexpr double cornerRadius = 12;
    static constexpr int verticalInset = 10;
    static constexpr int horizontalInset = 14;
    static constexpr int glyphSpacing = 10;
    static constexpr int glyphSize = 15;

    QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString& text);
    void isFocusedChanged(bool focused);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateFocused(bool focused);
    void retranslate();

    QLineEdit* m_field = nullptr;
    QWidget* m_glyph = nullptr;
    bool m_focused = false;
};

} // namespace quillora
