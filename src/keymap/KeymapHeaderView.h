#pragma once

#include "keymap/KeymapHeaderContent.h"
#include "keymap/KeymapHeaderLayout.h"
#include "keymap/KeymapPopover.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace quillora {

class AppIconCache;
class KeymapAppIcon;
class KeymapHeaderControl;
class KeymapModeMenu;
class KeymapModel;
class SettingsStore;

namespace platform {
class UrlOpener;
}

/// The Keymap's header row above the keyboard: the pill and, beside it, the circular toggle of
/// the mode (window previews in windows mode; in favourites mode, with the transparent frame and
/// at least one favourite, the whole keyboard versus the assigned keys).
///
/// The pill holds the mode button (icon, title with a chevron, detail line) that opens the mode
/// menu below it, the page arrows around "n / m" (windows mode with two or more pages), the
/// orange Accessibility warning (without trust) and the cycle hint ("Space" over the next mode's
/// title). Everything is read again from the model and the settings whenever they announce a
/// change, so the pill's content and width follow at once; the header then takes its ideal size
/// (its parent places it). Outside text (the application's name) is drawn as plain text. The
/// Keymap is always dark: the colours are fixed. Main thread only.
class KeymapHeaderView : public QWidget {
    Q_OBJECT
public:
    static constexpr double PillHorizontalInset = 12;
    static constexpr double PillVerticalInset = 8;
    static constexpr double PillSpacing = 14;
    static constexpr double GroupSpacing = 8;
    static constexpr double IconSize = 26;
    static constexpr double IconCornerRadius = 7;
    static constexpr double ModeLabelSpacing = 9;
    static constexpr double TitleChevronSpacing = 4;
    static constexpr double TitleDetailSpacing = 1;
    static constexpr QSizeF ArrowButtonSize{22, 20};
    static constexpr double ArrowSpacing = 6;
    static constexpr double CycleHintSpacing = 3;
    /// The next mode's title shrinks to this share of its size before it is cut.
    static constexpr double MinimumTitleScale = 0.85;
    /// Kept free on either side of the header within its parent (the panel).
    static constexpr double SideMargin = 12;

    struct ModeButtonLayout {
        QSizeF size;
        QRectF icon;
        QRectF title;
        QRectF chevron;
        QRectF detail;
        bool operator==(const ModeButtonLayout&) const = default;
    };

    struct PageArrowsLayout {
        QSizeF size;
        QRectF previous;
        QRectF indicator;
        QRectF next;
        bool operator==(const PageArrowsLayout&) const = default;
    };

    struct CycleHintLayout {
        QSizeF size;
        QRectF keycap;
        /// Where the title is drawn, at `titleScale` of its font's size.
        QRectF title;
        double titleScale = 1;
        /// The title as drawn: cut at the end only when even the smallest size does not fit.
        QString titleText;
        bool operator==(const CycleHintLayout&) const = default;
    };

    /// The pill's parts in the pill's coordinates, left to right.
    struct PillLayout {
        QSizeF size;
        QRectF modeButton;
        std::optional<QRectF> pageArrows;
        std::optional<QRectF> warning;
        QRectF cycleHint;
        bool operator==(const PillLayout&) const = default;
    };

    /// The mode button at its ideal size: the 26-point icon, then the title with the chevron over
    /// the detail line. Both texts on one line, never cut.
    static ModeButtonLayout modeButtonLayout(const QString& title, const QString& detail);
    /// The arrows around the indicator, whose width counts every digit as wide as the widest, so
    /// that turning the page does not make the pill breathe.
    static PageArrowsLayout pageArrowsLayout(const QString& indicator);
    static QSizeF warningSize(const QString& text);
    /// The keycap over the next mode's title. The title fits in `room` (never less than the
    /// keycap's width) by shrinking down to `MinimumTitleScale` of its size, then by being cut.
    static CycleHintLayout cycleHintLayout(const QString& keycap, const QString& nextModeTitle,
                                           double room = std::numeric_limits<double>::infinity());
    /// The mode button, the page arrows and the warning in a row, then the cycle hint; each part
    /// centred vertically; inset 12 and 8.
    static PillLayout pillLayout(const QSizeF& modeButton, const std::optional<QSizeF>& pageArrows,
                                 const std::optional<QSizeF>& warning, const QSizeF& cycleHint);
    /// The side of the square a symbol of a `points` font is drawn in.
    static double symbolSide(double points);

    /// `onDismiss` hides the Keymap (after the Accessibility warning opened System Settings).
    KeymapHeaderView(KeymapModel& model, SettingsStore& settings, AppIconCache& icons, platform::UrlOpener& urlOpener,
                     std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~KeymapHeaderView() override;

    /// What the header shows now.
    const KeymapHeaderContent& content() const { return m_content; }
    const PillLayout& pill() const { return m_pill; }
    /// The pill's rectangle in the header, with the layout direction applied.
    QRectF pillRect() const;

    bool isModeMenuPresented() const;
    /// Opens or closes the mode menu below the mode button.
    void setModeMenuPresented(bool presented);
    /// The open menu; none while closed.
    KeymapModeMenu* modeMenu() const;
    KeymapPopover* modeMenuPopover() const { return m_popover; }

    KeymapHeaderControl* modeButton() const { return m_modeButton; }
    /// The active application's icon in the mode button (hidden while a symbol shows).
    KeymapAppIcon* appIcon() const { return m_appIcon; }
    KeymapHeaderControl* previousPageButton() const { return m_previousPage; }
    KeymapHeaderControl* nextPageButton() const { return m_nextPage; }
    KeymapHeaderControl* accessibilityWarning() const { return m_warning; }
    KeymapHeaderControl* cycleHint() const { return m_cycleHint; }
    KeymapHeaderControl* windowPreviewToggle() const { return m_previewToggle; }
    KeymapHeaderControl* fullKeyboardToggle() const { return m_fullKeyboardToggle; }

    /// The symbol the shown toggle draws and the opacity of its colour; empty without a toggle.
    QString toggleSymbol() const;
    double toggleSymbolOpacity() const;

    /// Reads the model and the settings again; called on every change they announce.
    void refresh();

    QSize sizeHint() const override;

Q_SIGNALS:
    void modeMenuPresentedChanged(bool presented);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeChildren();
    /// `rect` in the header's coordinates turned round for a right-to-left layout.
    QRectF visual(const QRectF& rect) const;
    void updateModeMenu();
    KeymapModeMenu* makeModeMenu();
    /// A control of the header whose tooltip and accessible name are `toolTip` in the interface
    /// language (none: set elsewhere).
    KeymapHeaderControl* makeControl(const char* toolTip);

    KeymapModel& m_model;
    SettingsStore& m_settings;
    platform::UrlOpener& m_urlOpener;
    std::function<void()> m_onDismiss;
    KeymapHeaderLayout m_layout;
    KeymapHeaderContent m_content;
    ModeButtonLayout m_modeLayout;
    PageArrowsLayout m_arrowsLayout;
    CycleHintLayout m_hintLayout;
    PillLayout m_pill;
    bool m_previewsOn = true;
    bool m_fullKeyboardShown = false;

    KeymapHeaderControl* m_modeButton = nullptr;
    KeymapAppIcon* m_appIcon = nullptr;
    KeymapHeaderControl* m_previousPage = nullptr;
    KeymapHeaderControl* m_nextPage = nullptr;
    KeymapHeaderControl* m_warning = nullptr;
    KeymapHeaderControl* m_cycleHint = nullptr;
    KeymapHeaderControl* m_previewToggle = nullptr;
    KeymapHeaderControl* m_fullKeyboardToggle = nullptr;
    QList<std::pair<KeymapHeaderControl*, QString>> m_toolTips;
    QPointer<KeymapPopover> m_popover;
};

} // namespace quillora
