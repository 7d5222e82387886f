#pragma once

#include "common/DropShadow.h"
#include "launcher/ValueAnimator.h"
#include "tabs/BrowserTab.h"
#include "tabs/BrowserTabPreview.h"

#include <QAccessible>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class QMenu;
class QPainter;
class QWidget;

namespace quillora {

class Clock;
class Scheduler;

/// One browser tab in the tab switcher's grid: its picture at 16:10 with rounded corners, a
/// border and a shadow, round badges for a tab that plays sound or was unloaded by its browser, a
/// close button while the pointer is over it, and under the picture the title and the site.
///
/// A painted item, not a widget: the grid may hold hundreds of cards, so it paints them itself
/// and hands each the pointer events that land on it. Where everything goes, what a point hits
/// and how each state looks are pure functions of the inputs; the item keeps only the hover
/// state, the running selection scale and a rendering of its picture. It can never take the
/// keyboard focus (the grid keeps it). All coordinates are the card's own points, its top-left
/// corner at the origin, before the selection scale. Main thread only.
class BrowserTabCard {
public:
    /// What the grid hands the card.
    struct Content {
        BrowserTab tab;
        /// None while nothing is known of the tab's look.
        std::optional<BrowserTabPreview> preview;
        /// The tab's browser's icon, shown when there is no picture at all.
        std::optional<QImage> browserIcon;
        bool isSelected = false;
        /// The browser has unloaded the tab.
        bool isHibernated = false;
        bool isPlaying = false;
        double width = 216;
        /// Shown in place of the site when there is no picture (Screen Recording is off).
        std::optional<QString> previewUnavailableText;
        std::function<void()> action;
        std::function<void()> onClose;
    };

    enum class Badge { playing, hibernated };
    enum class Area { none, card, closeButton, badge };

    static constexpr double PictureAspect = 1.6;
    static constexpr double TextBlockHeight = 50;
    static constexpr double Spacing = 8;
    static constexpr double CornerRadius = 10;
    static constexpr double SelectedScale = 1.02;
    static constexpr double ScaleDuration = 0.12;
    static constexpr double CloseButtonSize = 22;
    static constexpr double ControlPadding = 6;
    static constexpr double BadgeSpacing = 4;
    static constexpr double BadgeSymbolSize = 11;
    static constexpr double BadgePadding = 5;
    static constexpr double BadgeSize = BadgeSymbolSize + 2 * BadgePadding;
    static constexpr double TextPadding = 2;

    // --- Geometry, pure functions of the width (and the layout direction where it mirrors).

    /// width / 1.6, rounded to the nearest whole point, halves away from zero.
    static double pictureHeight(double width);
    static QRectF pictureRect(double width);
    /// Under the picture, after the 8-point gap: width by 50.
    static QRectF textBlockRect(double width);
    /// The picture's height plus 58; before the selection scale.
    static QSizeF size(double width);
    /// 22 by 22, 6 points in from the top leading corner.
    static QRectF closeButtonRect(double width, Qt::LayoutDirection direction);
    /// The badges shown, leading first: the sound badge before the hibernation badge.
    static QList<Badge> badges(bool isPlaying, bool isHibernated);
    /// One circle per badge, in the order of `badges`, in a row at the top trailing corner.
    static QList<QRectF> badgeRects(double width, qsizetype count, Qt::LayoutDirection direction);
    /// "speaker.wave.2.fill" and "moon.zzz.fill".
    static QString badgeSymbol(Badge badge);
    /// "Playing" and "Hibernated", in the interface language.
    static QString badgeHelp(Badge badge);
    /// Where a page image or capture of `image` size goes in `frame`: scaled to fill it, centred
    /// across and its top edge on the frame's, so a wide image loses both sides and a tall one
    /// its bottom.
    static QRectF fillKeepingTop(const QSizeF& image, const QRectF& frame);

    // --- Looks by state.

    /// White, 3 points when selected; else 1 point, white at 0.35 while hovered and 0.10 otherwise.
    static QColor borderColor(bool isSelected, bool isHovered);
    static double borderWidth(bool isSelected);
    /// Black at 0.35, 4 points down, blur radius 14 when selected and 8 otherwise.
    static DropShadow shadow(bool isSelected);
    /// What the picture is multiplied by: white when selected, else grey 0.55.
    static QColor shadeColor(bool isSelected);
    /// The picture area's own grey, 0.16, under whatever the picture shows.
    static QColor baseColor();
    static QFont titleFont();
    static QFont hostFont();
    static QFont captionFont();

    // --- Texts.

    /// The display title in at most two lines of the text block, the second cut at the end.
    static QStringList titleLines(const BrowserTab& tab, double width);
    /// The host on one line cut in the middle; none for a tab without a host.
    static std::optional<QString> hostLine(const BrowserTab& tab, double width);
    /// The line under an icon in the picture area: for a site icon the host, else the display
    /// title; without a picture the unavailable text, else the host, else the display title;
    /// none for a capture or page image.
    static std::optional<QString> caption(const Content& content);

    BrowserTabCard(Content content, Scheduler& scheduler, const Clock& clock);
    ~BrowserTabCard();

    BrowserTabCard(const BrowserTabCard&) = delete;
    BrowserTabCard& operator=(const BrowserTabCard&) = delete;

    const Content& content() const { return m_content; }
    /// New inputs from the grid; the hover state stays, and a change of selection eases the
    /// scale over 0.12 s. The card asks to be redrawn only when it looks different.
    void setContent(Content content);
    /// Takes another tab as a card made afresh for it would (not hovered, its scale at rest),
    /// keeping the memory of its renderings: the grid hands the cards of rows that scroll out
    /// to the rows that scroll in.
    void reuse(Content content);
    /// Whether cards with these inputs look alike (the callbacks aside).
    static bool looksAlike(const Content& a, const Content& b);

    /// Called whenever the card looks different (hover, the scale's frames); the grid repaints.
    std::function<void()> onNeedsDisplay;

    bool isHovered() const { return m_isHovered; }
    /// The grid's word that the pointer entered or left the card.
    void setHovered(bool hovered);
    /// 1, or 1.02 while selected, with the frames of the change in between.
    double scale() const { return m_scale.value(); }
    Qt::LayoutDirection layoutDirection() const;

    /// What lies under `point`: the close button only while hovered, then a badge, then anything
    /// in the card's rectangle (transparent parts included). Follows the selection scale.
    Area hitTest(const QPointF& point) const;
    /// A primary click: the close button calls `onClose`, anywhere else on the card `action`.
    void click(const QPointF& point);
    /// The menu of a secondary click: the one destructive item "Close Tab", which calls
    /// `onClose`. The caller shows it and owns it.
    std::unique_ptr<QMenu> contextMenu(QWidget* parent = nullptr) const;
    /// "Close Tab" over the close button, a badge's help over it, else the tab's address (its
    /// display title without one); empty outside the card.
    QString toolTip(const QPointF& point) const;
    /// What assistive technology is told of a card with these inputs: its display title; the
    /// help texts of its badges, leading first ("Playing, Hibernated"); and the selected state
    /// while it is selected (nothing else).
    static QString accessibleName(const Content& content);
    static QString accessibleDescription(const Content& content);
    static QAccessible::State accessibleState(const Content& content);
    QString accessibleName() const { return accessibleName(m_content); }
    QAccessible::State accessibleState() const { return accessibleState(m_content); }

    /// Paints the card with its top-left corner at the painter's origin; the shadow and the
    /// selection scale reach a little beyond `size`.
    void paint(QPainter& painter);
    /// Renders what the card keeps for painting at `pixelRatio` (its picture and laid-out texts)
    /// ahead of its first paint; true when there was anything to render.
    bool prepare(double pixelRatio);

private:
    QPointF unscaled(const QPointF& point) const;
    const QImage& pictureFor(double pixelRatio);
    /// Renders the picture area again when what it shows changed; true when it did.
    bool renderPicture(double pixelRatio);
    void drawPicture(QPainter& p) const;
    /// Lays the text block's lines out again when they changed; true when it did.
    bool layoutTexts();
    void drawTexts(QPainter& p);
    void drawBadges(QPainter& p) const;
    void drawCloseButton(QPainter& p) const;
    void needsDisplay() const;

    Content m_content;
    bool m_isHovered = false;
    ValueAnimator m_scale;
    // The picture area clipped to its corners, shaded and bordered, drawn once per look and
    // density: a capture is scaled down from many more pixels than it shows, far too costly for
    // each frame.
    QImage m_picture;
    struct PictureKey {
        qint64 preview = 0;
        int previewKind = -1;
        qint64 browserIcon = 0;
        bool isSelected = false;
        bool isHovered = false;
        double width = 0;
        double pixelRatio = 0;
        QString caption;
        bool operator==(const PictureKey&) const = default;
    };
    std::optional<PictureKey> m_pictureKey;
    // The text block's lines laid out once: shaping them again on every frame would cost more
    // than the rest of the card.
    struct TextLine {
        QStaticText text;
        QPointF position;
        QFont font;
        QColor color;
    };
    QList<TextLine> m_textLines;
    std::optional<std::tuple<QString, std::optional<QString>, double, Qt::LayoutDirection>> m_textKey;
};

} // namespace quillora
