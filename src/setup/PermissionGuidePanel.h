#pragma once

#include "common/DropShadow.h"
#include "common/RoundedRectShadow.h"

#include <QWidget>

#include <optional>

namespace quillora {

/// The permission guide's window: frameless, translucent, floating above other windows and
/// never activated, so that the user's focus stays in the settings application it sits beside.
/// It keeps exactly the frame it is given (its controller places it, also off any screen). Its
/// content fills that frame; the window itself reaches a little beyond it on every side for the
/// soft shadow the card casts, as a floating panel of the window system would.
class PermissionGuidePanel : public QWidget {
    Q_OBJECT
public:
    /// The shadow under the card, with the card's corner radius.
    static const DropShadow shadow;

    explicit PermissionGuidePanel(QWidget* content = nullptr);

    QWidget* content() const { return m_content; }

    /// The card's rectangle on the screen; the window is larger by `shadowMargins`.
    QRect frame() const;
    void setFrame(const QRect& frame);
    static QMargins shadowMargins();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content;
    std::optional<RoundedRectShadow> m_shadow;
};

} // namespace quillora
