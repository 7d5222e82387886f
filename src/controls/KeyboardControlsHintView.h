#pragma once

#include "common/KeyboardFinish.h"
#include "common/KeyboardLayout.h"
#include "controls/KeyboardControlsMode.h"
#include "controls/KeyboardMediaMetadata.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QRegion>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPainter;

namespace quillora {

class KeyboardControlsKeyPictures;
class KeyboardNowPlaying;
class SettingsStore;

/// The keyboard controls' card: a miniature of the Mac's keyboard reduced to the keys of the
/// mode, each with its letter, symbol and action, arranged as a cross, and above them a badge
/// naming the mode (in the media mode, the track playing). The view fills the transparent panel,
/// which covers a whole screen; it paints, and lets the window system repaint, only the card's
/// region. The keyboard is always laid out left to right; the badge follows the interface
/// language. Takes no mouse input. Main thread only.
class KeyboardControlsHintView : public QWidget {
    Q_OBJECT
public:
    /// The board's size in board units.
    static constexpr double BoardWidth = 3635;
    static constexpr double BoardHeight = 1562;
    /// The badge's centre sits this far above the top of the I key.
    static constexpr double BadgeLift = 28;
    static constexpr double BadgeMaximumWidth = 420;
    static constexpr double BadgeHorizontalPadding = 12;
    static constexpr double BadgeVerticalPadding = 8;
    static constexpr double BadgeSymbolSpacing = 6;
    /// White at 0.96: every text and symbol on the card.
    static QColor contentColor();

    /// What the badge says: a title and a symbol name.
    struct Badge {
        QString title;
        QString symbol;

        bool operator==(const Badge&) const = default;
    };

    /// One key drawn: its index into the mode's letters, labels and symbols, and its frame in
    /// the view.
    struct KeyPlacement {
        int index = 0;
        quint16 keyCode = 0;
        QRectF frame;

        bool operator==(const KeyPlacement&) const = default;
    };

    /// Where the badge's symbol and title go inside the badge.
    struct BadgeContent {
        QRectF symbol;
        QRectF title;

        bool operator==(const BadgeContent&) const = default;
    };

    // The mode's texts. A key's position in `keyCodes` is its index into the other lists.

    /// "I", "J", "K", "L", "U", "O", "P".
    static const QStringList& letters();
    /// I, J, K, L; in media also U, O, P.
    static QList<quint16> keyCodes(KeyboardControlsMode mode);
    /// The actions, in English (the keys of the string table).
    static QStringList labels(KeyboardControlsMode mode);
    static QStringList symbols(KeyboardControlsMode mode);
    /// The mode's title and symbol, localized; in media the track's label with a note, none while
    /// nothing plays.
    static std::optional<Badge> badge(KeyboardControlsMode mode, const std::optional<KeyboardMediaMetadata>& track);

    // Geometry, in the view's points, for a view of `size`.

    /// Points per board unit: min(0.72 × H / 1562, 0.86 × W / 3635).
    static double scale(QSizeF size);
    /// The board's top-left corner: centred across, a little below the middle.
    static QPointF boardOrigin(QSizeF size);
    /// The board-unit centre across at which `key` is drawn, so that the keys form columns: I
    /// over K in every mode; in media U over J, O over L and P over the key right of L. Any
    /// other key, or one whose partner the layout lacks, keeps its own centre.
    static double centerX(const KeyboardKeySpec& key, const KeyboardLayout& layout, KeyboardControlsMode mode);
    /// The mode's keys the layout has, in the layout's order, at their real rows.
    static QList<KeyPlacement> keyPlacements(KeyboardControlsMode mode, const KeyboardLayout& layout, QSizeF size);
    /// The badge of natural size `content` (padding included): at most min(0.4 × W, 420) wide,
    /// centred across over K (over I without K), its centre `BadgeLift` above the top of I. None
    /// when the layout has no I.
    static std::optional<QRectF> badgeRect(const KeyboardLayout& layout, QSizeF size, QSizeF content);
    /// The symbol, then the title, in reading order; the title takes what room is left.
    static BadgeContent badgeContent(const QRectF& badge, QSizeF symbol, double titleWidth,
                                     Qt::LayoutDirection direction);

    /// 12 points, semibold.
    static QFont badgeFont();
    /// A key's letter, for a key `keyHeight` points high: semibold, in the system font's rounded
    /// design where the system has one.
    static QFont letterFont(double keyHeight);

    /// The card for `mode` on `layout`. The track and the interface language are followed while
    /// the view lives; the settings are read once (any change of them hides the card).
    KeyboardControlsHintView(KeyboardControlsMode mode, const KeyboardLayout& layout, const SettingsStore& settings,
                             const KeyboardNowPlaying& nowPlaying, KeyboardControlsKeyPictures* pictures,
                             QWidget* parent = nullptr);

    KeyboardControlsMode mode() const { return m_mode; }
    const KeyboardLayout& keyboardLayout() const { return m_layout; }
    /// The badge shown; none when there is none.
    const std::optional<Badge>& currentBadge() const { return m_badge; }
    const QList<KeyPlacement>& currentKeys() const { return m_keys; }
    const std::optional<QRectF>& currentBadgeRect() const { return m_badgeRect; }
    /// The localized label of each key, by index.
    const QStringList& currentLabels() const { return m_labels; }
    /// The badge's content as drawn: mirrored in a right-to-left language.
    std::optional<BadgeContent> currentBadgeContent() const;
    /// What the card paints (the keys with their shadows, the badge); the rest is left alone.
    QRegion cardRegion() const;

    /// One thing on the card as assistive technology meets it: the badge, or a key, which says
    /// its letter and its action as one ("J, Left"; the symbol repeats the action).
    struct AccessibleElement {
        /// "badge", or "key|" and the key code: the same element while the card lives.
        QString key;
        QString name;
        /// In the view.
        QRectF rect;

        bool operator==(const AccessibleElement&) const = default;
    };
    /// The badge when it shows, then the keys in the layout's order.
    QList<AccessibleElement> accessibleElements() const;

    /// Paints one key of height `frame.height()`: its cap, then the letter and symbol over the
    /// label, shrunk as far as 0.7 of their size to fit.
    void paintKey(QPainter& p, int index, const QRectF& frame) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void retranslate();
    /// Tells assistive technology that what the card says changed.
    void announceChange();
    QSizeF badgeNaturalSize() const;

    const KeyboardControlsMode m_mode;
    const KeyboardLayout m_layout;
    const KeyboardNowPlaying& m_nowPlaying;
    KeyboardControlsKeyPictures* m_pictures = nullptr;
    KeyboardFinish m_finish = KeyboardFinish::automatic;
    QStringList m_labels;
    QStringList m_symbols;
    std::optional<Badge> m_badge;
    QList<KeyPlacement> m_keys;
    std::optional<QRectF> m_badgeRect;
};

} // namespace quillora
