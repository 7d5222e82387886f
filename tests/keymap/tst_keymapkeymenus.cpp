/*
 * Tests the two popover views of a keymap key: the action menu with its Open, Hide and Quit
 * entries, and the confirmation shown before a window is hidden. Each view is built from a title
 * and callbacks, and it places one button per rect of the layout it computed. That layout comes
 * back through currentLayout(), and the tests compare it with the static layout() function for the
 * same inputs. Clicks go through the real window, so they reach whichever child lies under the
 * point. Rendering is checked pixel by pixel against palette colours. Texts are checked while a
 * test::ShippedInterface object lives, and one test switches its localization to German.
 */
#include "keymap/KeymapKeyActionMenu.h"
#include "keymap/KeymapPopoverButton.h"
#include "keymap/KeymapWindowHideConfirmation.h"

#include "support/Rendering.h"
#include "support/ShippedInterface.h"

#include <QFontMetricsF>
#include <QPointer>
#include <QTest>

using namespace quillora;

namespace {

using Entry = KeymapKeyActionMenu::Entry;

// What the actions of a view were called, in order.
struct Calls {
    // Names are appended in the order the callbacks run, so a test can check both which actions
    // ran and in what sequence.
    QStringList names;
    // The returned callback captures this, so the Calls object must outlive every view holding
    // one; each test declares it before its views, which C++ then destroys first.
    std::function<void()> record(const QString& name)
    {
        // The name is captured by value, so the callback keeps its own copy once the argument is
        // gone.
        return [this, name] { names << name; };
    }
};

// A click through the view's window, as the pointer gives it: it goes to whatever child is under
// `point`, the way a real click does.
void clickAt(QWidget& view, QPointF point)
{
    // toPoint rounds to the nearest whole pixel, so (101.6, 40.4) is sent as (102, 40); the
    // 2-pixel offsets used by the tests keep the rounded point inside the intended rect.
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, point.toPoint());
}

void showAsWindow(QWidget& view)
{
    view.show();
    // A failing QVERIFY here returns only from this helper; the failure is still logged against
    // the running test.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
}

// Long enough to need more than two heading lines at both view widths, so the heading has to be
// cut.
const QString longTitle = QStringLiteral("Quarterly report for the northern region, third revision with comments from "
                                         "everyone who read it twice — draft.txt");

bool hasPixelNear(const QImage& image, const QRectF& area, const QColor& color)
{
    // Layout rects are in logical units and the image is in device pixels. At ratio 2, rect (0,
    // 40, 200, 36) becomes pixels (0, 80, 400, 72); toAlignedRect widens fractional edges outward,
    // and the clip keeps the loops inside the image.
    const QRect pixels = QRectF(area.topLeft() * image.devicePixelRatio(), area.size() * image.devicePixelRatio())
                             .toAlignedRect()
                             .intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Every channel must differ by less than 40, so partly covered edge pixels of text can
            // still match: target (20, 20, 22) matches (50, 45, 40) but not (60, 20, 22), because
            // 40 is not below 40.
            if (qAbs(c.red() - color.red()) < 40 && qAbs(c.green() - color.green()) < 40
                && qAbs(c.blue() - color.blue()) < 40)
                return true;
        }
    }
    // An empty or fully clipped area finds nothing and gives false.
    return false;
}

} // namespace

class TestKeymapKeyMenus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuShowsTheEntriesItsActionsAllow_data()
    {
        QTest::addColumn<bool>("withHide");
        QTest::addColumn<bool>("withQuit");
        QTest::addColumn<QStringList>("texts");
        // A row leaves an entry out by passing a null callback for it; Open is always given.
        QTest::newRow("running application") << false << true << QStringList{"Open", "Quit"};
        QTest::newRow("window") << true << true << QStringList{"Open", "Hide", "Quit"};
        QTest::newRow("open alone") << false << false << QStringList{"Open"};
    }

    void menuShowsTheEntriesItsActionsAllow()
    {
        QFETCH(bool, withHide);
        QFETCH(bool, withQuit);
        QFETCH(QStringList, texts);
        test::ShippedInterface english;
        Calls calls;
        KeymapKeyActionMenu menu(QStringLiteral("Inbox"), calls.record("Open"),
                                 withHide ? calls.record("Hide") : nullptr, withQuit ? calls.record("Quit") : nullptr);
        showAsWindow(menu);
        QCOMPARE(menu.width(), 200);

        const KeymapKeyActionMenu::Layout& layout = menu.currentLayout();
        // The view must hold exactly what the static function computes for the same title and
        // flags.
        QCOMPARE(layout, KeymapKeyActionMenu::layout(QStringLiteral("Inbox"), withHide, withQuit));
        QCOMPARE(layout.entries.size(), texts.size());
        QCOMPARE(menu.buttons().size(), texts.size());
        // Entries start right under the divider, and top carries each entry's bottom on to the
        // next one, so any gap or overlap fails the comparison inside the loop.
        double top = layout.dividerRect.bottom();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const auto& entry = layout.entries[i];
            QCOMPARE(entry.text, texts[i]);
            QCOMPARE(menu.buttons()[i]->text(), texts[i]);
            // Each button sits on the integer rect of its layout entry.
            QCOMPARE(menu.buttons()[i]->geometry(), entry.rect.toRect());
            // Only the Quit entry gets the destructive role.
            QCOMPARE(menu.buttons()[i]->role() == KeymapPopoverButton::Role::Destructive, texts[i] == "Quit");
            // Stacked under the divider with nothing between them, each across the whole width.
            QCOMPARE(entry.rect.top(), top);
            QCOMPARE(entry.rect.left(), 0.0);
            QCOMPARE(entry.rect.width(), 200.0);
            top = entry.rect.bottom();
        }
        // The view's height ends where the last entry ends.
        QCOMPARE(double(menu.height()), top);
        QCOMPARE(layout.entries[0].symbol, QStringLiteral("arrow.up.forward.app"));

        // Each entry calls its own action and nothing else, also when clicked in its padding
        // near a corner; choosing "Hide" only reports it (the popover decides what follows).
        for (const auto& entry : layout.entries) {
            // This point and the next lie 2 pixels in from the entry's top-left and bottom-right
            // corners, away from its label, yet both must reach that entry's button.
            clickAt(menu, entry.rect.topLeft() + QPointF(2, 2));
            clickAt(menu, entry.rect.bottomRight() - QPointF(2, 2));
        }
        QStringList expected;
        // Two clicks per entry record each name twice in entry order, e.g. Open, Open, Hide, Hide,
        // Quit, Quit for the window row.
        for (const QString& text : texts)
            expected << text << text;
        QCOMPARE(calls.names, expected);
    }

    void confirmationButtonsSitAtTheEdgesAndCallTheirActions_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }

    void confirmationButtonsSitAtTheEdgesAndCallTheirActions()
    {
        QFETCH(Qt::LayoutDirection, direction);
        test::ShippedInterface english;
        Calls calls;
        KeymapWindowHideConfirmation view(QStringLiteral("Inbox"), calls.record("confirm"), calls.record("cancel"));
        view.setLayoutDirection(direction);
        showAsWindow(view);
        QCOMPARE(view.width(), 220);

        const auto& l = view.currentLayout();
        // The layout the view holds is the one computed for the direction set on it.
        QCOMPARE(l, KeymapWindowHideConfirmation::layout(QStringLiteral("Inbox"), direction));
        QCOMPARE(l.question, QStringLiteral("Hide this window from Keymap?"));
        QCOMPARE(l.note, QStringLiteral("The app window will stay open."));
        QCOMPARE(view.cancelButton().text(), QStringLiteral("Cancel"));
        QCOMPARE(view.hideButton().text(), QStringLiteral("Hide"));
        QCOMPARE(view.hideButton().symbol(), QStringLiteral("eye.slash"));
        QVERIFY(view.hideButton().role() == KeymapPopoverButton::Role::Destructive);
        QVERIFY(view.cancelButton().role() == KeymapPopoverButton::Role::Normal);

        // "Cancel" at the leading edge, "Hide" at the trailing edge, both inside the row's padding.
        const bool rtl = direction == Qt::RightToLeft;
        // In right-to-left the leading edge is on the right: with the width of 220, a cancel rect
        // ending at 208 leaves 220 - 208 = 12. In left-to-right the rect starts at 12.
        QCOMPARE(rtl ? 220 - l.cancelRect.right() : l.cancelRect.left(), 12.0);
        // Hide mirrors Cancel: 12 from the right edge in left-to-right, and 12 from the left edge
        // in right-to-left.
        QCOMPARE(rtl ? l.hideRect.left() : 220 - l.hideRect.right(), 12.0);
        // Both buttons keep at least 10 of the row's padding above and below.
        QVERIFY(l.cancelRect.top() >= l.buttonRowRect.top() + 10);
        QVERIFY(l.hideRect.bottom() <= l.buttonRowRect.bottom() - 10);
        QCOMPARE(l.buttonRowRect.bottom(), double(view.height()));
        // Top to bottom: heading, divider, question, note, divider, buttons.
        QVERIFY(l.heading.rect.bottom() <= l.topDividerRect.top());
        QVERIFY(l.topDividerRect.bottom() <= l.questionRect.top());
        // The note starts 5 below the question, and the lower divider starts 12 below the note.
        QCOMPARE(l.noteRect.top(), l.questionRect.bottom() + 5);
        QCOMPARE(l.bottomDividerRect.top(), l.noteRect.bottom() + 12);
        QCOMPARE(l.buttonRowRect.top(), l.bottomDividerRect.bottom());

        clickAt(view, l.hideRect.center());
        clickAt(view, l.cancelRect.center());
        // A click on the question text reaches no button, so the list holds only the two actions,
        // in click order.
        clickAt(view, (l.questionRect.center())); // the texts take no clicks
        QCOMPARE(calls.names, (QStringList{"confirm", "cancel"}));
    }

    void longTitlesWrapToTwoLinesAndAreCut_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << QStringLiteral("Inbox") << 1 << false;
        QTest::newRow("two lines' worth") << QStringLiteral("Quarterly report for the northern region") << 2 << false;
        QTest::newRow("far more than two lines") << longTitle << 2 << true;
        // The title's own line breaks are not kept as lines: the text is refilled into two lines
        // and the rest is cut.
        QTest::newRow("line breaks in the title")
            << QStringLiteral("first\nsecond\nthird\nfourth\nfifth\nsixth\nseventh\neighth\nninth\ntenth\neleventh "
                              "twelfth thirteenth fourteenth fifteenth")
            << 2 << true;
        // An empty title still takes one heading line.
        QTest::newRow("empty keeps its line") << QString() << 1 << false;
    }

    void longTitlesWrapToTwoLinesAndAreCut()
    {
        QFETCH(QString, title);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        test::ShippedInterface english;
        // All three actions are given so the menu has every entry; only the heading is checked
        // here.
        KeymapKeyActionMenu menu(
            title, [] {}, [] {}, [] {});
        KeymapWindowHideConfirmation confirmation(
            title, [] {}, [] {});
        QCOMPARE(menu.width(), 200);
        QCOMPARE(confirmation.width(), 220);

        const QFontMetricsF metrics(KeymapPopoverStyle::headingFont());
        // Pairs each view's heading with that view's width. The reference member binds to layouts
        // owned by menu and confirmation, which outlive the loop.
        const struct {
            const KeymapPopoverStyle::Heading& heading;
            double width;
        } headings[] = {{menu.currentLayout().heading, 200}, {confirmation.currentLayout().heading, 220}};
        for (const auto& [heading, width] : headings) {
            QCOMPARE(heading.lines.size(), lines);
            // U+2026 is the horizontal ellipsis; it ends the last line only when text was cut.
            QCOMPARE(heading.lines.last().endsWith(QChar(0x2026)), cut);
            // The text is inset 12 on each side and 10 from the top, and its height is rounded up
            // to whole pixels. At width 200 the text is 176 wide, and two lines of 16.8 spacing
            // give ceil(33.6) = 34.
            QCOMPARE(heading.textRect, QRectF(12, 10, width - 24, std::ceil(lines * metrics.lineSpacing())));
            QCOMPARE(heading.rect.height(), heading.textRect.height() + 16);
            for (const QString& line : heading.lines) {
                // The 0.5 allowance absorbs floating-point rounding in the measured advance.
                QVERIFY2(metrics.horizontalAdvance(line) <= width - 24 + 0.5, qPrintable(line));
                QVERIFY(!line.contains(QLatin1Char('\n')));
            }
        }
    }

    void titlesStayAsWrittenWhileTheEntriesAreTranslated()
    {
        test::ShippedInterface shipped;
        shipped.localization().setLanguage(AppLanguage::German);
        Calls calls;
        KeymapKeyActionMenu menu(QStringLiteral("Open"), calls.record("Open"), calls.record("Hide"),
                                 calls.record("Quit"));
        // The title is the same word as an English entry, but it is kept as written and not
        // translated.
        QCOMPARE(menu.currentLayout().heading.lines, QStringList{"Open"});
        QStringList texts;
        for (const auto* button : menu.buttons())
            texts << button->text();
        // Button texts come in entry order: Open, Hide, Quit in German.
        QCOMPARE(texts, (QStringList{"Öffnen", "Ausblenden", "Beenden"}));

        KeymapWindowHideConfirmation confirmation(
            QStringLiteral("Hide"), [] {}, [] {});
        const auto& l = confirmation.currentLayout();
        // Likewise the confirmation's heading "Hide" stays untranslated while its question, note
        // and buttons are German.
        QCOMPARE(l.heading.lines, QStringList{"Hide"});
        QCOMPARE(l.question, QStringLiteral("Dieses Fenster in Keymap ausblenden?"));
        QCOMPARE(l.note, QStringLiteral("Das App-Fenster bleibt geöffnet."));
        QCOMPARE(confirmation.cancelButton().text(), QStringLiteral("Abbrechen"));
        QCOMPARE(confirmation.hideButton().text(), QStringLiteral("Ausblenden"));
    }

    void viewsDrawOnTheWindowBackgroundWithRedDestructiveLabels()
    {
        test::ShippedInterface english;
        KeymapKeyActionMenu menu(
            QStringLiteral("Inbox"), [] {}, [] {}, [] {});
        KeymapWindowHideConfirmation confirmation(
            QStringLiteral("Inbox"), [] {}, [] {});
        QPalette palette;
        // An explicit palette makes the expected colours independent of the platform style.
        palette.setColor(QPalette::Window, QColor(246, 246, 246));
        palette.setColor(QPalette::WindowText, QColor(20, 20, 22));
        menu.setPalette(palette);
        confirmation.setPalette(palette);
        // The destructive colour is derived from this same palette, so the red checked below
        // follows it.
        const QColor red = KeymapPopoverStyle::destructiveColor(palette);

        const QImage menuImage = test::rendered(menu, 2);
        // A pixel one in from the left and two up from the bottom lies in the background, outside
        // every entry.
        QCOMPARE(menuImage.pixelColor(1, menuImage.height() - 2), QColor(246, 246, 246));
        const auto& entries = menu.currentLayout().entries;
        // entries[2] is Quit, drawn in the destructive colour; entries[1] is Hide, drawn in the
        // window text colour and not red.
        QVERIFY(hasPixelNear(menuImage, entries[2].rect, red));
        QVERIFY(!hasPixelNear(menuImage, entries[1].rect, red));
        QVERIFY(hasPixelNear(menuImage, entries[1].rect, QColor(20, 20, 22)));
        // The heading in the secondary colour, over the background.
        QVERIFY(hasPixelNear(menuImage, menu.currentLayout().heading.textRect, QColor(133, 133, 134)));

        const QImage confirmationImage = test::rendered(confirmation, 2);
        const auto& l = confirmation.currentLayout();
        QVERIFY(hasPixelNear(confirmationImage, l.hideRect, red));
        // Cancel has the normal role, so its rect contains no red.
        QVERIFY(!hasPixelNear(confirmationImage, l.cancelRect, red));
        QVERIFY(hasPixelNear(confirmationImage, l.questionRect, QColor(20, 20, 22)));
    }

    void anActionMayCloseItsPopover()
    {
        // The popover goes away with the click that chose the entry; the view must survive its own
        // action destroying it.
        test::ShippedInterface english;
        // QPointer clears itself when the widget is deleted, so the action's menu.data() still
        // finds the menu and isNull() afterwards shows that it was deleted.
        QPointer<QWidget> menu;
        menu = new KeymapKeyActionMenu(QStringLiteral("Inbox"), [&] { delete menu.data(); });
        showAsWindow(*menu);
        // entries[0] is Open, whose action deletes the menu while the click is still being
        // handled.
        clickAt(*menu, static_cast<KeymapKeyActionMenu*>(menu.data())->currentLayout().entries[0].rect.center());
        QVERIFY(menu.isNull());

        QPointer<KeymapWindowHideConfirmation> confirmation;
        confirmation = new KeymapWindowHideConfirmation(
            QStringLiteral("Inbox"), [&] { delete confirmation.data(); }, [] {});
        showAsWindow(*confirmation);
        clickAt(*confirmation, confirmation->currentLayout().hideRect.center());
        QVERIFY(confirmation.isNull());
    }
};

QTEST_MAIN(TestKeymapKeyMenus)
#include "tst_keymapkeymenus.moc"
