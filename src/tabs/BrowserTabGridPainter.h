#pragma once

#include "tabs/BrowserTabDomainKey.h"
#include "tabs/BrowserTabGridPlacement.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>

#include <map>
#include <memory>

class QPainter;

namespace quillora {

class BlinkingCaret;
class BrowserTabCard;

/// Paints the tab switcher's grid view as placed (`BrowserTabGridPlacement`): the backdrop, then
/// the search bar, the scrolled header, notice and grid of site headings and cards, or the status
/// panel; and, over all that, the sweep capsule. The view keeps what this paints (its layer) and
/// asks for the parts that changed or scrolled into view. It keeps the site headings and header
/// icons it drew, per look and density. Main thread only.
class BrowserTabGridPainter {
public:
    /// What a frame shows beyond the placement.
    struct Frame {
        const BrowserTabGridPlacement& placement;
        /// The backdrop's black opacity now.
        double backdrop = 0.72;
        /// The cards made for the rows in view, by tab.
        const std::map<QString, std::unique_ptr<BrowserTabCard>>& cards;
        const QHash<BrowserTabDomainKey, QImage>& domainIcons;
        const BlinkingCaret& caret;
        /// The accent colour: the caret, the status panel's button and the sweep's bar.
        QColor accent;
        /// Which of the spinner's spokes is brightest.
        int spinnerPhase = 0;
        double sweepOpacity = 0;
    };

    /// The panel but the sweep capsule within `clip` (points), the grid scrolled by `offset`.
    void paintPanel(QPainter& p, const Frame& frame, const QRectF& clip, double offset);
    /// The sweep capsule, at its opacity, when one shows.
    void paintSweep(QPainter& p, const Frame& frame) const;
    /// Lets go of the headings drawn ahead: their look changed with the language or the size.
    void forgetHeadings() { m_headingImages.clear(); }

private:
    void paintSearchBar(QPainter& p, const Frame& frame) const;
    void paintContent(QPainter& p, const Frame& frame, const QRectF& clip, double offset);
    void paintHeading(QPainter& p, const Frame& frame, const BrowserTabGridLayout::Item& item, const QRectF& slot);
    void paintStatus(QPainter& p, const Frame& frame) const;

    /// Headings and header icons drawn once per look and density.
    QHash<QString, QImage> m_headingImages;
    QHash<QString, QImage> m_iconImages;
};

} // namespace quillora
