#pragma once

#include "keymap/KeymapPopoverStyle.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>

namespace quillora {

class KeymapPopoverButton;

/// What the key's popover shows once "Hide" was chosen in its menu: the window's title as the
/// heading, the question "Hide this window from Keymap?" with the note that the window itself
/// stays open, and a row with "Cancel" at the leading edge and a red "Hide" at the trailing edge.
/// The title is outside text, drawn as written; the rest is shown in the interface language. The
/// owner decides what the two actions do (and may destroy the view from within one). 220 points
/// wide. Main thread only.
class KeymapWindowHideConfirmation : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    /// Where everything goes, in the view's coordinates (points), for one layout direction.
    struct Layout {
        QSizeF size;
        KeymapPopoverStyle::Heading heading;
        QRectF topDividerRect;
        /// The texts in the interface language, and where they go: the question and the note
        /// wrap within the padding.
        QString question;
        QRectF questionRect;
        QString note;
        QRectF noteRect;
        QRectF bottomDividerRect;
        /// The button row with its padding (12 at the sides, 10 above and below).
        QRectF buttonRowRect;
        /// The two buttons: their labels, which are what takes their clicks.
        QString cancelText;
        QRectF cancelRect;
        QString hideText;
        QRectF hideRect;

        bool operator==(const Layout&) const = default;
    };

    static constexpr double Width = 220;
    static constexpr double NoteTopPadding = 5;
    static constexpr double NoteBottomPadding = 12;
    static constexpr double ButtonRowVerticalPadding = 10;
    static constexpr double ButtonRowSpacing = 10;

    /// The question: the system font at 13 points, medium.
    static QFont questionFont();
    /// The note under it: the system font at 11 points, regular.
    static QFont noteFont();

    static Layout layout(const QString& title, Qt::LayoutDirection direction);

    KeymapWindowHideConfirmation(const QString& title, Action onConfirm, Action onCancel, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const Layout& currentLayout() const { return m_layout; }
    KeymapPopoverButton& cancelButton() const { return *m_cancel; }
    KeymapPopoverButton& hideButton() const { return *m_hide; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLayout();

    QString m_title;
    Layout m_layout;
    KeymapPopoverButton* m_cancel = nullptr;
    KeymapPopoverButton* m_hide = nullptr;
};

} // namespace quillora
