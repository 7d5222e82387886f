// Cost of painting a screenful of browser tab cards (six columns of four rows, 216 points wide,
// with window captures, one selected, one hovered, a few with badges), as each frame of the tab
// switcher's scrolling or of a selection change repaints them; and of the first frame, which
// renders every card's picture from its capture.
#include "BenchSupport.h"
#include "base/ManualScheduler.h"
#include "tabs/BrowserTabCard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quillora;

namespace {

constexpr int Columns = 6;
constexpr int Rows = 4;
constexpr double Width = 216;
constexpr double Gap = 24;

QImage capture(int seed)
{
    // The store's captures are 760 by 480.
    return bench::gradientPicture(QSize(760, 480), seed);
}

// Builds the 24 cards: card 7 is selected and card 8 hovered, cards 0, 5, 10, 15 and 20 are
// playing, and cards 0, 7, 14 and 21 are hibernated, each with a capture seeded by its index.
std::vector<std::unique_ptr<BrowserTabCard>> makeCards(ManualScheduler& scheduler)
{
    std::vector<std::unique_ptr<BrowserTabCard>> cards;
    for (int i = 0; i < Columns * Rows; ++i) {
        BrowserTabCard::Content c;
        c.tab.id = QString::number(i);
        c.tab.title = QStringLiteral("Tab number %1 with a title that takes two lines of the card").arg(i);
        c.tab.url = QStringLiteral("https://site%1.example.com/page").arg(i);
        c.preview = BrowserTabPreview::capture(capture(i));
        c.isSelected = i == 7;
        c.isPlaying = i % 5 == 0;
        c.isHibernated = i % 7 == 0;
        c.width = Width;
        cards.push_back(std::make_unique<BrowserTabCard>(c, scheduler, scheduler));
        cards.back()->setHovered(i == 8);
    }
    return cards;
}

void paintAll(QImage& frame, std::vector<std::unique_ptr<BrowserTabCard>>& cards)
{
    frame.fill(QColor(30, 30, 34));
    QPainter p(&frame);
    const double height = BrowserTabCard::size(Width).height();
    for (int i = 0; i < int(cards.size()); ++i) {
        // Save and restore keep each card's translation from adding onto the next one's.
        p.save();
        // Card i sits at column i % 6 and row i / 6. For i = 8 that is column 2, row 1, so its
        // origin is x = 24 + 2 × 240 = 504 and y = 24 + height + 24.
        p.translate(Gap + (i % Columns) * (Width + Gap), Gap + (i / Columns) * (height + Gap));
        cards[size_t(i)]->paint(p);
        p.restore();
    }
}

void measure(const char* label, double ratio)
{
    ManualScheduler scheduler;
    // The frame in points: 6 × (216 + 24) + 24 = 1464 wide, and the same pattern of card height
    // plus gap for the four rows.
    const QSizeF size(Columns * (Width + Gap) + Gap, Rows * (BrowserTabCard::size(Width).height() + Gap) + Gap);
    // The image holds ratio times as many pixels on each side, and the device pixel ratio set next
    // lets the cards keep painting in points.
    QImage frame((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);

    constexpr int firstRounds = 7;
    std::vector<double> firsts;
    for (int i = 0; i < firstRounds; ++i) {
        // New cards each round, so every timed frame is a first frame that renders each card's
        // picture from its capture; reusing the cards would time warmed caches instead.
        auto cards = makeCards(scheduler);
        QElapsedTimer timer;
        timer.start();
        paintAll(frame, cards);
        firsts.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(firsts.begin(), firsts.end());

    auto cards = makeCards(scheduler);
    for (int i = 0; i < 5; ++i)
        paintAll(frame, cards); // warm caches (glyphs, pictures, shadows)
    constexpr int rounds = 60;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        paintAll(frame, cards);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // Clearing alone is timed separately, because each paintAll starts with this same fill; the
    // report shows it as the share of the frame median.
    std::vector<double> clears;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        frame.fill(QColor(30, 30, 34));
        clears.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(clears.begin(), clears.end());
    // With 60 rounds, index 30 is the upper middle value; with 7 first rounds, index 3 is the
    // median.
    std::printf("%-32s frame median %6.2f ms (of which clearing the frame %5.2f ms), best %6.2f, worst %6.2f; "
                "first frame median %7.2f ms\n",
                label, times[rounds / 2], clears[rounds / 2], times.front(), times.back(), firsts[firstRounds / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::printf("%d cards of %g points with 760x480 captures\n", Columns * Rows, Width);
    measure("tab cards at 1 pixel per point", 1);
    measure("tab cards at 2 pixels per point", 2);
    return 0;
}
