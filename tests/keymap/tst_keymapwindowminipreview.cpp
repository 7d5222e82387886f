/*
 * Tests how window thumbnails are chosen, sized, captioned and hosted over a keyboard layout, from
 * the pure helpers on KeymapWindowMiniPreviewLayer and KeymapWindowMiniPreview up to a live layer
 * widget. The widget test drives a KeymapWindowPreviewState on manual queues, so the test decides
 * when placement, layout and capture work runs. The layer builds its preview widgets from that
 * state and reports clicks and accessibility presses through the callback it is given.
 */
#include "base/ManualScheduler.h"
#include "common/KeyboardLayout.h"
#include "keymap/KeyPointerCursorInstaller.h"
#include "keymap/KeymapWindowMiniPreview.h"
#include "keymap/KeymapWindowMiniPreviewLayer.h"
#include "keymap/KeymapWindowPreviewLayout.h"
#include "keymap/KeymapWindowPreviewState.h"
#include "platform/sim/SimInputSources.h"

#include "support/KeymapIconFixture.h"

#include <QAccessible>
#include <QTest>

using namespace quillora;
using Placements = QList<KeymapWindowPreviewPlacement>;
using Windows = QHash<quint16, KeymapWindow>;

namespace {

constexpr quint16 keyA = 0;
constexpr quint16 keyT = 17;
constexpr quint16 key1 = 18;

// Builds a window whose id is derived from the key and whose optional number is what capture
// images are keyed by; passing no number yields a window that can never get an image.
KeymapWindow window(quint16 key, std::optional<quint32> number, const QString& title = QStringLiteral("Draft"))
{
    KeymapWindow w;
    w.id = QStringLiteral("window-%1").arg(key);
    w.title = title;
    w.app.id = QStringLiteral("notes");
    w.app.name = QStringLiteral("Notes");
    w.windowID = number;
    return w;
}

// The default 16 by 9 shape gives captions a normal aspect; callers pass other sizes to test
// cropping.
QImage image(int width = 16, int height = 9)
{
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::darkCyan);
    return result;
}

// Placed away from the origin so that scaling by 0.5 moves its centre, which would go unnoticed
// for a rect at the origin.
const QRectF fullSize(QPointF(1000, 200), KeymapWindowPreviewLayout::previewSize());

} // namespace

class TestKeymapWindowMiniPreview : public QObject {
    Q_OBJECT

    // A thumbnail state on manual queues whose captures hand back one image per numbered window.
    struct StateFixture {
        StateFixture()
            : state(
                2.0,
                [this](quint32 id, const QSizeF&) -> std::optional<QImage> {
                    // A window number with no entry stands for a window that cannot be captured,
                    // so the state gets no image for it.
                    if (!captured.contains(id))
                        return std::nullopt;
                    return captured.value(id);
                },
                icons.f.scheduler, icons.f.scheduler, WorkQueue::Mode::Manual)
        { }

        void start(const Windows& windows)
        {
            sim::SimInputSources sources;
            state.start(windows, KeyboardLayout(KeyboardPhysicalLayout::ansi, KeyboardLegendStyle::modern, sources), 0);
            // Running one queue can post work onto another, so all three are drained again until a
            // full pass runs nothing.
            for (;;) {
                int ran = icons.f.scheduler.runPending();
                ran += state.layoutQueue().runAll();
                ran += state.captureQueue().runAll();
                if (ran == 0)
                    return;
            }
        }

        test::KeymapIconFixture icons;
        QHash<quint32, QImage> captured;
        KeymapWindowPreviewState state;
    };

private Q_SLOTS:
    // Each row lists which window numbers have images and which keys must come out, in placement
    // order.
    void whatIsDrawn_data()
    {
        QTest::addColumn<Windows>("windows");
        QTest::addColumn<QList<quint32>>("images");
        QTest::addColumn<QList<quint16>>("drawn");
        // Both windows have numbers and both keys are placed.
        const Windows both{{keyA, window(keyA, 7)}, {keyT, window(keyT, 8)}};
        QTest::newRow("window and image") << both << QList<quint32>{7, 8} << QList<quint16>{keyA, keyT};
        QTest::newRow("key without a window")
            << Windows{{keyT, window(keyT, 8)}} << QList<quint32>{7, 8} << QList<quint16>{keyT};
        QTest::newRow("window without a number") << Windows{{keyA, window(keyA, std::nullopt)}, {keyT, window(keyT, 8)}}
                                                 << QList<quint32>{7, 8} << QList<quint16>{keyT};
        QTest::newRow("no image yet") << both << QList<quint32>{8} << QList<quint16>{keyT};
        // Window 9 has an image but no placement.
        QTest::newRow("image without a placement")
            << Windows{{keyA, window(keyA, 7)}, {key1, window(key1, 9)}} << QList<quint32>{9} << QList<quint16>{};
    }

    // Only keyA and keyT are placed here, so key1 can never be drawn. An item needs a placement, a
    // window with a number, and an image for that number.
    void whatIsDrawn()
    {
        QFETCH(Windows, windows);
        QFETCH(QList<quint32>, images);
        QFETCH(QList<quint16>, drawn);
        const Placements placements{{keyA, QRectF(0, 0, 100, 50)}, {keyT, QRectF(200, 0, 100, 50)}};
        QHash<quint32, QImage> byNumber;
        for (quint32 n : images)
            byNumber.insert(n, image());
        QList<quint16> keys;
        for (const auto& item : KeymapWindowMiniPreviewLayer::items(placements, byNumber, windows, 0.5))
            keys << item.keyCode;
        QCOMPARE(keys, drawn);
    }

    // Expected values follow from the metrics rows: 0.085 times the height 142.3125 gives about
    // 12.1, and 0.24 times it gives about 34.2.
    void framesScaleAboutTheirCentre()
    {
        const QRectF frame = KeymapWindowMiniPreviewLayer::frameInPoints(fullSize, 0.5);
        QCOMPARE(frame.center(), fullSize.center() * 0.5);
        QVERIFY(qAbs(frame.width() - 253) < 0.01);
        QVERIFY(qAbs(frame.height() - 142.3125) < 0.01);
        const auto m = KeymapWindowMiniPreview::metrics(frame.size());
        QVERIFY(qAbs(m.cornerRadius - 12.1) < 0.05);
        QVERIFY(qAbs(m.iconSize - 34.2) < 0.05);
    }

    // In the half-scale row the title is 0.1 and the app name 0.07 of the 142.3125 height. The
    // tiny row expects values above those ratios, and the huge row expects smaller icon and font
    // sizes, while its radius stays at 0.085 times 700.
    void metrics_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("icon");
        QTest::addColumn<double>("title");
        QTest::addColumn<double>("appName");
        const QSizeF half = KeymapWindowMiniPreviewLayer::frameInPoints(fullSize, 0.5).size();
        QTest::newRow("full size at half scale")
            << half << 0.085 * half.height() << 0.24 * half.height() << 14.23125 << 9.961875;
        QTest::newRow("tiny") << QSizeF(40, 22) << 7.0 << 18.0 << 8.0 << 7.0;
        QTest::newRow("huge") << QSizeF(1200, 700) << 59.5 << 38.0 << 15.0 << 11.0;
    }

    void metrics()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, radius);
        QFETCH(double, icon);
        QFETCH(double, title);
        QFETCH(double, appName);
        const auto m = KeymapWindowMiniPreview::metrics(size);
        QVERIFY(qFuzzyCompare(m.cornerRadius, radius));
        QVERIFY(qFuzzyCompare(m.iconSize, icon));
        QVERIFY(qFuzzyCompare(m.titleFontSize, title));
        QVERIFY(qFuzzyCompare(m.appNameFontSize, appName));
    }

    // A 253 by 142 frame is used, close to the half-scale preview size.
    void captionLines()
    {
        const QSizeF size(253, 142);
        const auto titled = KeymapWindowMiniPreview::layout(window(keyA, 7), QSizeF(16, 9), size);
        QCOMPARE(titled.titleLine, QStringLiteral("Draft"));
        QCOMPARE(titled.appNameLine, QStringLiteral("Notes"));
        QCOMPARE(KeymapWindowMiniPreview::accessibilityLabel(window(keyA, 7)), QStringLiteral("Draft, Notes"));

        // With an empty title the app name fills both caption lines, while the accessibility label
        // gives it only once.
        const auto untitled = KeymapWindowMiniPreview::layout(window(keyA, 7, {}), QSizeF(16, 9), size);
        QCOMPARE(untitled.titleLine, QStringLiteral("Notes"));
        QCOMPARE(untitled.appNameLine, QStringLiteral("Notes"));
        QCOMPARE(KeymapWindowMiniPreview::accessibilityLabel(window(keyA, 7, {})), QStringLiteral("Notes"));

        // The caption sits at the bottom within its insets, the icon before the texts, and a
        // wide image covers the frame, its sides cut off.
        const auto& m = titled.metrics;
        QVERIFY(titled.iconRect.bottom() <= size.height() - m.captionVerticalInset + 1e-9);
        QCOMPARE(titled.iconRect.left(), m.captionHorizontalInset);
        QCOMPARE(titled.titleRect.left(), titled.iconRect.right() + m.captionSpacing);
        QCOMPARE(titled.titleRect.right(), size.width() - m.captionHorizontalInset);
        // A 400 by 100 image is wider than the frame's aspect. Its height is matched, so its width
        // exceeds 253 and its left edge goes negative, with the centres kept equal.
        const auto wide = KeymapWindowMiniPreview::layout(window(keyA, 7), QSizeF(400, 100), size);
        QCOMPARE(wide.imageRect.height(), size.height());
        QVERIFY(wide.imageRect.left() < 0);
        QCOMPARE(wide.imageRect.center(), QRectF(QPointF(0, 0), size).center());
    }

    // Three windows are offered, but only two can be captured, so only two thumbnails are
    // expected.
    void layerFollowsTheStateAndOpensTheClickedWindow()
    {
        StateFixture f;
        const Windows windows{{keyA, window(keyA, 7, QStringLiteral("Inbox"))},
                              {keyT, window(keyT, 8, QStringLiteral("Report"))},
                              {key1, window(key1, 9)}};
        f.captured = {{7, image()}, {8, image()}}; // window 9 cannot be captured
        QWidget board;
        board.resize(1818, 781);
        // The layer is given the state it follows and an icon source, and sits as a child of a
        // board sized like a keyboard view.
        KeymapWindowMiniPreviewLayer layer(f.state, f.icons.icons, &board);
        layer.resize(board.size());
        layer.setWindows(windows);
        layer.setScale(0.5);
        QList<KeymapWindow> opened;
        layer.setOnOpenWindow([&](const KeymapWindow& w) { opened << w; });
        // Before the state has run, nothing is shown and the whole layer lets pointer events
        // through.
        QVERIFY(layer.previews().isEmpty());
        QVERIFY(layer.testAttribute(Qt::WA_TransparentForMouseEvents));

        // Draining the queues produces placements and images, which the layer turns into preview
        // widgets.
        f.start(windows);
        const auto previews = layer.previews();
        QCOMPARE(previews.size(), 2);
        QCOMPARE(previews[0]->window().title, QStringLiteral("Inbox"));
        QCOMPARE(previews[1]->window().title, QStringLiteral("Report"));
        for (int i = 0; i < previews.size(); ++i) {
            // Previews are expected in the same order as the state's placements, each at its
            // placement frame scaled by the layer's 0.5.
            const auto& placement = f.state.placements()[i];
            QCOMPARE(previews[i]->frame(), KeymapWindowMiniPreviewLayer::frameInPoints(placement.frame, 0.5));
            QVERIFY(previews[i]->cursorInstaller()->isEnabled());
        }
        // Later thumbnails lie above earlier ones.
        QVERIFY(layer.children().indexOf(previews[1]) > layer.children().indexOf(previews[0]));
        // The layer takes the pointer only on its thumbnails.
        QVERIFY(!layer.testAttribute(Qt::WA_TransparentForMouseEvents));
        // The mask covers thumbnail frames, so a point near the layer's corner stays
        // click-through.
        QVERIFY(layer.mask().contains(previews[0]->frame().center().toPoint()));
        QVERIFY(!layer.mask().contains(QPoint(2, 2)));

        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(previews[1]);
        QCOMPARE(element->role(), QAccessible::Button);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Report, Notes"));

        // The frame is in layer coordinates, so the widget position is subtracted to get a point
        // local to the preview.
        const QPoint inside = (previews[1]->frame().center() - QPointF(previews[1]->pos())).toPoint();
        QTest::mouseClick(previews[1], Qt::LeftButton, {}, inside);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first(), windows[keyT]);
        // The shadow around a thumbnail is not part of it.
        QTest::mouseClick(previews[1], Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(opened.size(), 1);
        // The accessible press action opens the window even though the last click hit only the
        // shadow.
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened.size(), 2);

        // A page without that window drops its thumbnail; a cancel drops them all.
        layer.setWindows({{keyA, windows[keyA]}});
        QCOMPARE(layer.previews().size(), 1);
        // Cancelling the state removes every preview and turns the layer click-through again.
        f.state.cancel();
        QVERIFY(layer.previews().isEmpty());
        QVERIFY(layer.testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

// Expands into a main that starts an application and runs every private slot above as a test.
QTEST_MAIN(TestKeymapWindowMiniPreview)
#include "tst_keymapwindowminipreview.moc"
