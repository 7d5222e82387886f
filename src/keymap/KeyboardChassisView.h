#pragma once

#include "common/DropShadow.h"
#include "common/KeyboardFinish.h"
#include "common/RoundedRectShadow.h"
#include "keymap/MacEnclosureColor.h"
#include "keymap/MacEnclosureColorDetector.h"

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <optional>

namespace quillora {

namespace platform {
class HardwareInfo;
}

/// The keyboard's case behind all keys: a rounded outline in the colour of the finish, with a
/// shadow below it (none on glass) and a thin edge. Clicks on the case are swallowed, so they
/// never reach what lies behind the keyboard.
///
/// The shadow reaches beyond the case, so the view is larger than the case by `overhang()` on
/// each side: place it with `setOutlineGeometry`. Clicks on that margin are not taken. With the
/// automatic finish the Mac's colour is guessed again at every repaint. On the board the board
/// draws the case with its keys (`paintCase`); on its own the view paints itself. Main thread.
class KeyboardChassisView : public QWidget {
    Q_OBJECT
public:
    /// Everything the case is drawn with.
    struct Appearance {
        QColor fill;
        std::optional<DropShadow> shadow;
        QColor stroke;
        double strokeWidth = 1;

        bool operator==(const Appearance&) const = default;
    };

    /// The case of a board `boardWidth` points wide (3635 board units across): 22 board units,
    /// at least 7 points.
    static double cornerRadius(double boardWidth);

    /// The case in `finish` on a Mac whose colour is `resolved` (the finish resolved by the
    /// detector; none for glass).
    static Appearance appearance(KeyboardFinish finish, std::optional<MacEnclosureColor> resolved);

    /// How far the view reaches beyond the case on each side, for the largest shadow and the
    /// outer half of the edge; whole points.
    static QMargins overhang();

    KeyboardChassisView(platform::HardwareInfo& hardware, QWidget* parent = nullptr);

    KeyboardFinish finish() const { return m_finish; }
    void setFinish(KeyboardFinish finish);

    double chassisCornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

    /// Places the view so that the case fills `outline` (parent coordinates).
    void setOutlineGeometry(const QRect& outline);

    /// The case within the view.
    QRectF outlineRect() const;

    /// The case as drawn now (the automatic finish asks the detector).
    Appearance currentAppearance() const;

    /// Paints the case as `appearance` gives it, the view's top-left corner at the painter's
    /// origin; drawn once per size, corner radius, appearance and density, then copied.
    void paintCase(QPainter& p, const Appearance& appearance);
    /// Ahead of a `paintCase` at `pixelRatio`, does one piece of the drawing it copies (the
    /// shadow's corners; clearing a slice of the picture, whose fresh memory is slow to write;
    /// the case itself), so that no single turn does all of it; false once all is ready.
    bool preparePiece(const Appearance& appearance, double pixelRatio);
    /// The most fresh memory a piece clears.
    static constexpr qsizetype PieceBytes = qsizetype(1) << 20;
    /// The part of the view that the case covers with opaque colour, in the view's coordinates:
    /// the case less its rounded corners; nothing when `appearance` is translucent.
    QRegion opaqueRegion(const Appearance& appearance) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void swallowOnCase(QMouseEvent* event);
    QPainterPath outline() const;

    MacEnclosureColorDetector m_detector;
    KeyboardFinish m_finish = KeyboardFinish::automatic;
    double m_cornerRadius = 7;

    // Kept while the shadow, the corners and the resolution stay the same.
    std::optional<RoundedRectShadow> m_shadow;

    // The whole case drawn once: it covers most of the panel, and filling and edging an outline
    // that large at every frame costs far more than copying its pixels.
    struct Rendering {
        QImage image;
        Appearance appearance;
        QSize size;
        double cornerRadius = 0;
        double pixelRatio = 0;
    };
    std::optional<Rendering> m_rendering;
    // The next rendering while it is made ahead, piece by piece: its rows above `m_clearedRows`
    // are clear.
    std::optional<Rendering> m_pending;
    int m_clearedRows = 0;

    bool shadowReady(const Appearance& appearance, double pixelRatio) const;
    bool isFor(const Rendering& rendering, const Appearance& appearance, double pixelRatio) const;
    /// A picture for the case as `appearance` gives it at `pixelRatio`, not cleared yet.
    void startPending(const Appearance& appearance, double pixelRatio);
    /// Clears up to `bytes` more of the picture being made (all of it when negative); false
    /// when it was clear already.
    bool clearPending(qsizetype bytes);
    /// Draws the case into the cleared picture and keeps it.
    void finishPending();
};

} // namespace quillora
