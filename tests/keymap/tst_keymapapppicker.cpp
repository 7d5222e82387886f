/*
 * Drives the Keymap application picker end to end. The Picker fixture writes a few application
 * bundles to disk, completes the catalog refresh, builds a Keymap model and opens one picker on
 * one key, counting how often the picker dismisses the panel and how often it closes itself. The
 * tests then act through the search field, input-method events, mouse clicks, keys and the
 * accessibility interface, and check the rows listed, the favourite the model stores and where
 * focus lands. Focus and window activation arrive only after the scheduler's pending work has run
 * and the event loop has turned, so many checks wait for both. The static layout functions are
 * checked on their own, without a view.
 */
#include "catalog/AppIconCache.h"
#include "keymap/IMETextField.h"
#include "keymap/KeymapAppIcon.h"
#include "keymap/KeymapAppPickerView.h"
#include "keymap/KeymapModel.h"
#include "support/BundleFixture.h"
#include "support/KeymapModelFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QInputMethodEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace quillora;

namespace {

// Keeps the catalog or ranking order, so that row lists compare as plain lists of names.
QStringList namesOf(const QList<ApplicationItem>& apps)
{
    QStringList names;
    for (const ApplicationItem& app : apps)
        names.append(app.name);
    return names;
}

/// A catalog of a few installed applications, a Keymap model and a picker on one key of it,
/// with counters for the picker's two ways out.
struct Picker : test::KeymapModelFixture {
    // Every picker opens on this key code unless a test names another, and favoriteID reads the
    // same default.
    static constexpr quint16 key = 12; // Q

    // Builds the catalog and the model in the constructor, so each test starts from a model that
    // already sees every application.
    explicit Picker(const QStringList& names = {"Safari", "Mail", "Maps", "Notes", "Music", "Terminal"})
    {
        f.desktop.fileManager().setApplicationDirectories({bundles.path(QStringLiteral("Apps"))});
        // Bundle identifiers are numbered from 1 in list order: with the default names, Safari
        // becomes com.example.app1 and Terminal com.example.app6.
        for (int i = 0; i < names.size(); ++i)
            bundles.addApp(QStringLiteral("Apps/") + names[i] + QStringLiteral(".app"),
                           QStringLiteral("com.example.app%1").arg(i + 1), names[i]);
        // The refresh is completed in two steps: the catalog queue runs first, and then the
        // scheduler's pending work runs. The model is made only after both, so it starts from the
        // full catalog.
        appStore.refresh();
        catalogQueue.runAll();
        f.scheduler.runPending();
        makeModel();
    }

    KeymapAppPickerView& open(quint16 onKey = key)
    {
        // Assigning the unique_ptr destroys any earlier picker, so a test can open again on the
        // same fixture, as chooseRemoveAndOpen does. The first callback counts dismissals (the
        // panel hides) and the second counts closes (the popover ends).
        view = std::make_unique<KeymapAppPickerView>(
            onKey, KeymapAppPickerView::Services{*model, appStore, icons, *f.platform().application, f.scheduler},
            [this] { ++dismissals; }, [this] { ++closes; });
        return *view;
    }
    void show()
    {
        // Showing alone does not focus the field. The pending scheduler work and one pass of the
        // event loop are both needed before focus checks hold, as opensWithoutFavourite shows step
        // by step.
        view->show();
        f.scheduler.runPending();
        QCoreApplication::processEvents();
    }
    // Gives a default ApplicationItem when no name matches, so a misspelt name produces an empty
    // id rather than stopping the test here.
    ApplicationItem app(const QString& name) const
    {
        for (const ApplicationItem& item : appStore.apps())
            if (item.name == name)
                return item;
        return {};
    }
    QStringList rows() const { return namesOf(view->rows()); }
    QStringList catalogNames() const { return namesOf(appStore.apps()); }
    /// Clicks the middle of application row `index`.
    void clickRow(int index)
    {
        // The centre comes from the current list layout, in the list widget's own coordinates, so
        // the click goes to listView itself.
        const QPoint at = view->currentListLayout().appRow(index).center().toPoint();
        QTest::mouseClick(view->listView(), Qt::LeftButton, {}, at);
    }
    // Tells "no favourite" (nullopt) apart from a stored one, which value() alone could not do.
    std::optional<QString> favoriteID(quint16 onKey = key) const
    {
        const auto& favorites = model->favoriteAppIDsByKeyCode();
        return favorites.contains(onKey) ? std::optional<QString>(favorites.value(onKey)) : std::nullopt;
    }

    test::BundleFixture bundles;
    // The cache runs its work in manual mode, on the fixture's scheduler.
    AppIconCache icons{f.desktop.workspace(), f.scheduler, WorkQueue::Mode::Manual};
    // Stays null until open is called, and show, rows and clickRow all dereference it, so open
    // must come first.
    std::unique_ptr<KeymapAppPickerView> view;
    int dismissals = 0;
    int closes = 0;
};

/// "App 00", "App 01" and so on: a catalog longer than the list shows at once.
QStringList numberedApps(int count)
{
    // For example, i = 7 gives "App 07". Two zero-padded digits make text order equal number order
    // for counts up to 100.
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("App %1").arg(i, 2, 10, QLatin1Char('0')));
    return names;
}

void preedit(QWidget* field, const QString& text)
{
    // Sends a preedit whose cursor attribute sits at its end, for example at 3 with length 1 for
    // "nih". This stands for an input method that is composing in the field.
    QInputMethodEvent event(text, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(text.size()), 1)});
    QApplication::sendEvent(field, &event);
}

void commit(QWidget* field, const QString& text)
{
    // Sends a commit with no preedit, which ends the composition and puts the text in at the
    // cursor.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

} // namespace

class TestKeymapAppPicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layoutIsFixed()
    {
        // The layout is static, so its fixed numbers can be checked without a view.
        const KeymapAppPickerView::Layout l = KeymapAppPickerView::layout();
        // The picker is 320 points wide. The open row spans that width, and the list runs from 10
        // below the search field down to 410, the view's full height.
        QCOMPARE(l.openRow, QRectF(0, 0, 320, 36));
        QCOMPARE(l.searchField, QRectF(10, 47, 300, 22));
        QCOMPARE(l.list.bottom(), 410.0);
        QCOMPARE(l.list.top(), l.searchField.bottom() + 10);

        // The arguments are whether the current-favourite section shows, the number of application
        // rows, and the width.
        const auto withCurrent = KeymapAppPickerView::listLayout(true, 3, 300);
        const auto without = KeymapAppPickerView::listLayout(false, 3, 300);
        QVERIFY(withCurrent.currentRow && withCurrent.removeButton && !without.currentRow);
        QVERIFY(withCurrent.currentRow->contains(*withCurrent.removeButton));
        QVERIFY(withCurrent.appRowsTop > withCurrent.currentRow->bottom());
        // Rows are hit where they are drawn, never past the last one.
        QCOMPARE(without.appRowAt(without.appRow(2).center()), std::optional<int>(2));
        QCOMPARE(without.appRowAt(without.appRow(2).center() + QPointF(0, without.rowHeight)), std::nullopt);
        // The pair is first row and one past the last row touched. A span from 0 to just below row
        // 1's top touches rows 0 and 1, which gives (0, 2). With no rows the answer is (0, 0)
        // whatever the span.
        QCOMPARE(without.appRowsBetween(0, without.appRow(1).top() + 1), (std::pair<int, int>(0, 2)));
        QCOMPARE(KeymapAppPickerView::listLayout(false, 0, 300).appRowsBetween(0, 500), (std::pair<int, int>(0, 0)));
    }

    void opensWithoutFavourite()
    {
        Picker x;
        KeymapAppPickerView& view = x.open();
        // The view takes the fixed layout's size before it is shown.
        QCOMPARE(view.size(), QSize(320, 410));
        // Clearing the recorder first leaves only the actions that showing the view causes.
        x.f.desktop.recorder().clear();
        view.show();
        QCOMPARE(x.f.desktop.recorder().actionsWithPrefix(QStringLiteral("activate-app")),
                 QStringList{QStringLiteral("activate-app ignoring-other-apps")});
        QVERIFY(!view.searchField()->hasFocus()); // one turn later
        x.f.scheduler.runPending();
        QCoreApplication::processEvents(); // the window's activation
        // With no favourite there is nothing to open. The open button is off, the current section
        // and the remove button are hidden, and the rows are the whole catalog in catalog order.
        QVERIFY(!view.openButton()->isEnabled());
        QVERIFY(!view.showsCurrentSection());
        QVERIFY(view.removeButton()->isHidden());
        QCOMPARE(x.rows(), x.catalogNames());
        QVERIFY(view.searchField()->hasFocus());
        // An empty field puts the cursor at 0.
        QCOMPARE(view.searchField()->cursorPosition(), 0);

        // The open action run anyway does nothing.
        view.openCurrent();
        // Advancing the scheduler lets anything that openCurrent scheduled run. Zero dismissals
        // shows that it did nothing.
        x.f.scheduler.advance(1);
        QCOMPARE(x.dismissals, 0);
    }

    void typingReranksAndLeavesTheFavouriteOut()
    {
        Picker x;
        // Mail becomes this key's favourite, so the picker shows it in the current section and
        // must keep it out of the rows.
        x.model->assignFavorite(x.app(QStringLiteral("Mail")), Picker::key);
        KeymapAppPickerView& view = x.open();
        x.show();
        QVERIFY(view.showsCurrentSection());
        // After each keystroke, the rows must equal the matcher's own ranking of the field's text,
        // less Mail. Of these queries only "m" matches Mail, so removeAll drops exactly one name
        // for 'm' and none for "mu" or "mus".
        for (const char c : {'m', 'u', 's'}) {
            QTest::keyClick(view.searchField(), c);
            QCOMPARE(view.searchText(), view.searchField()->text());
            QStringList expected = namesOf(FuzzyMatcher::sortedMatches(view.searchText(), x.appStore.apps()));
            QVERIFY(expected.removeAll(QStringLiteral("Mail")) == (c == 'm' ? 1 : 0));
            QCOMPARE(x.rows(), expected);
        }
        QCOMPARE(x.rows(), QStringList{QStringLiteral("Music")});
        // A query that matches nothing empties the list but keeps the current section showing.
        QTest::keyClick(view.searchField(), 'z');
        QCOMPARE(x.rows(), QStringList());
        QVERIFY(view.showsCurrentSection());
    }

    void compositionIsNeverOverwritten()
    {
        Picker x;
        KeymapAppPickerView& view = x.open();
        x.show();
        IMETextField* field = view.searchField();
        QTest::keyClick(field, 'm');
        preedit(field, QStringLiteral("ni"));
        preedit(field, QStringLiteral("nih"));
        QVERIFY(field->isComposing());
        // Re-renders while composing: one with other bound text, one from a model change.
        view.setSearchText(QString());
        x.model->assignFavorite(x.app(QStringLiteral("Notes")), 13);
        QCOMPARE(field->text(), QStringLiteral("m"));
        QVERIFY(field->isComposing());

        // The commit goes in at the cursor after "m", and the bound search text follows the field.
        commit(field, QStringLiteral("你好"));
        QVERIFY(!field->isComposing());
        QCOMPARE(field->text(), QStringLiteral("m你好"));
        QCOMPARE(view.searchText(), field->text());
        // Not composing: the bound text goes into the field again.
        view.setSearchText(QStringLiteral("ma"));
        QCOMPARE(field->text(), QStringLiteral("ma"));
    }

    // The list ranks again at every change of what the field shows, also while an input method
    // composes, and the composition is left as it is.
    void compositionReranksAsItGrows()
    {
        Picker x;
        KeymapAppPickerView& view = x.open();
        x.show();
        IMETextField* field = view.searchField();
        const auto ranked = [&](const QString& query) {
            return namesOf(FuzzyMatcher::sortedMatches(query, x.appStore.apps()));
        };
        QTest::keyClick(field, 'a');
        // The cursor moves in front of the typed "a", so the preedit sits before it. The search
        // text is the field's text with the preedit inserted at the cursor: "m" gives "ma", and
        // later "mu" gives "mua".
        field->setCursorPosition(0);
        preedit(field, QStringLiteral("m"));
        QCOMPARE(view.searchText(), QStringLiteral("ma")); // composed before the typed "a"
        QCOMPARE(x.rows(), ranked(QStringLiteral("ma")));
        preedit(field, QStringLiteral("mu"));
        QCOMPARE(x.rows(), ranked(QStringLiteral("mua")));
        QVERIFY(field->isComposing());
        QCOMPARE(field->text(), QStringLiteral("a")); // nothing was written into the field

        // An empty preedit ends the composition without text, so the search falls back to the
        // field's own "a".
        preedit(field, QString()); // the composition dropped
        QCOMPARE(view.searchText(), QStringLiteral("a"));
        QCOMPARE(x.rows(), ranked(QStringLiteral("a")));
        // Committing "t" at cursor 0 writes "ta" into the field, and the ranking follows it.
        preedit(field, QStringLiteral("t"));
        commit(field, QStringLiteral("t"));
        QVERIFY(!field->isComposing());
        QCOMPARE(field->text(), QStringLiteral("ta"));
        QCOMPARE(view.searchText(), QStringLiteral("ta"));
        QCOMPARE(x.rows(), ranked(QStringLiteral("ta")));
    }

    // The search field keeps a text field's own keys: Return and the arrows neither choose a
    // row nor move into the list, and Tab goes on along the focus chain (field, list, ...). In
    // the list no key moves over the rows or chooses one, but Space presses the focused row, as
    // it presses any button.
    void keysKeepTheirOwnMeaning_data()
    {
        QTest::addColumn<bool>("inList");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("toList"); // the focus is in the list after the key
        QTest::addColumn<bool>("chooses"); // the focused row
        // Each of these keys gets two rows: pressed in the field, focus stays in the field;
        // pressed in the list, focus stays in the list. In both cases nothing is chosen. Only Tab
        // from the field moves focus, and only Space in the list chooses a row.
        const std::pair<const char*, Qt::Key> keys[] = {
            {"Down", Qt::Key_Down}, {"Up", Qt::Key_Up},   {"Return", Qt::Key_Return},      {"Enter", Qt::Key_Enter},
            {"Home", Qt::Key_Home}, {"End", Qt::Key_End}, {"Page Down", Qt::Key_PageDown},
        };
        for (const auto& [name, key] : keys) {
            QTest::addRow("field: %s", name) << false << int(key) << false << false;
            QTest::addRow("list: %s", name) << true << int(key) << true << false;
        }
        QTest::newRow("field: Tab") << false << int(Qt::Key_Tab) << true << false;
        QTest::newRow("list: Space") << true << int(Qt::Key_Space) << true << true;
    }

    void keysKeepTheirOwnMeaning()
    {
        QFETCH(bool, inList);
        QFETCH(int, key);
        QFETCH(bool, toList);
        QFETCH(bool, chooses);
        Picker x;
        KeymapAppPickerView& view = x.open();
        x.show();
        // hasFocus reports focus only inside the active window, so the view is made active before
        // any focus is compared.
        QApplication::setActiveWindow(&view);
        IMETextField* field = view.searchField();
        QWidget* list = view.listView();
        // Typing "m" ranks at least three rows, so movement keys in the list would have rows to go
        // to.
        QTest::keyClick(field, 'm');
        const QStringList rows = x.rows();
        QVERIFY(rows.size() >= 3);
        QVERIFY(field->hasFocus());
        QAccessibleInterface* listElement = QAccessible::queryAccessibleInterface(list);
        if (inList) {
            // For the list cases, Tab moves focus from the field into the list, and accessibility
            // reports the first row as the focused child.
            QTest::keyClick(field, Qt::Key_Tab);
            QVERIFY(list->hasFocus());
            QCOMPARE(listElement->focusChild(), listElement->child(0)); // on the first row
        }

        QTest::keyClick(inList ? list : field, Qt::Key(key));
        QCOMPARE(list->hasFocus(), toList);
        QCOMPARE(field->hasFocus(), !toList);
        // No key may change the field's text, not even Tab or Space.
        QCOMPARE(field->text(), QStringLiteral("m"));
        QCOMPARE(x.closes, chooses ? 1 : 0);
        // Space chooses the focused first row. Its name was taken before the key, from the rows
        // captured after "m".
        QCOMPARE(x.favoriteID(), chooses ? std::optional<QString>(x.app(rows[0]).id) : std::nullopt);
        if (toList && !chooses)
            QCOMPARE(listElement->focusChild(), listElement->child(0)); // the focus did not move
        QCOMPARE(x.dismissals, 0);
    }

    // Assistive technology sees each row as a button named after its application; pressing it
    // chooses it. The rows follow the ranking.
    void rowsAreButtonsForAssistiveTechnology()
    {
        Picker x;
        x.model->assignFavorite(x.app(QStringLiteral("Notes")), Picker::key);
        KeymapAppPickerView& view = x.open();
        x.show();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.listView());
        QVERIFY(list);
        const auto names = [&] {
            QStringList out;
            for (int i = 0; i < list->childCount(); ++i) {
                QAccessibleInterface* row = list->child(i);
                // Rows are accessible children with no QObject behind them. The filter keeps only
                // those, which leaves out real widgets such as the remove button.
                if (row->role() == QAccessible::Button && row->object() == nullptr)
                    out << row->text(QAccessible::Name);
            }
            return out;
        };
        QCOMPARE(names(), x.rows());
        // Last, the button that removes the current favourite.
        QAccessibleInterface* remove = list->child(list->childCount() - 1);
        QCOMPARE(remove->object(), view.removeButton());
        QCOMPARE(remove->text(QAccessible::Name), QStringLiteral("Remove assignment"));

        QTest::keyClick(view.searchField(), 'm');
        QCOMPARE(names(), x.rows());

        // Focused by assistive technology, a row takes Space as a button does.
        QApplication::setActiveWindow(&view);
        // The setFocus action on row 2 must move keyboard focus into the list and onto that row.
        // Space then chooses that row and closes the picker once.
        QAccessibleInterface* third = list->child(2);
        QVERIFY(third->actionInterface()->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
        const QString focused = third->text(QAccessible::Name);
        third->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        QVERIFY(view.listView()->hasFocus());
        QVERIFY(third->state().focused);
        QCOMPARE(list->focusChild(), third);
        QTest::keyClick(view.listView(), Qt::Key_Space);
        QCOMPARE(x.favoriteID(), x.app(focused).id);
        QCOMPARE(x.closes, 1);

        QAccessibleInterface* second = list->child(1);
        QCOMPARE(list->indexOfChild(second), 1);
        // The row's rectangle is in screen coordinates, so the list's area is mapped to the screen
        // before the containment check.
        QVERIFY(QRect(view.listView()->mapToGlobal(QPoint(0, 0)), view.listView()->size()).contains(second->rect()));
        QVERIFY(second->actionInterface());
        const QString chosen = second->text(QAccessible::Name);
        QCOMPARE(chosen, x.rows().value(1));
        // pressAction chooses row 1 without focusing it. It replaces the favourite chosen by
        // Space, and the close count reaches 2.
        second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(x.favoriteID(), x.app(chosen).id);
        QCOMPARE(x.closes, 2);
    }

    void escapeClosesOnlyThePopover()
    {
        Picker x;
        x.model->assignFavorite(x.app(QStringLiteral("Mail")), Picker::key);
        KeymapAppPickerView& view = x.open();
        x.show();
        QTest::keyClick(view.searchField(), 'm');
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape is sent straight to the field, with no input method involved. The picker must
        // accept it, close once, not dismiss the panel, and leave Mail as the favourite despite
        // the typed "m".
        QApplication::sendEvent(view.searchField(), &escape);
        QVERIFY(escape.isAccepted());
        QCOMPARE(x.closes, 1);
        QCOMPARE(x.dismissals, 0);
        QCOMPARE(x.favoriteID(), x.app(QStringLiteral("Mail")).id);
    }

    void chooseRemoveAndOpen()
    {
        Picker x;
        // Workspace completions arrive from a worker thread, so waitForCompletions is needed
        // before the opened application can appear as running.
        x.f.desktop.workspace().setCompletesOnWorkerThread(true);
        KeymapAppPickerView& view = x.open();
        x.show();
        QTest::keyClick(view.searchField(), 'n');
        // The row is looked up by where Notes ranks under "n", and clicking it makes Notes the
        // favourite and closes the picker once.
        const int notesRow = int(x.rows().indexOf(QStringLiteral("Notes")));
        QVERIFY(notesRow >= 0);
        x.clickRow(notesRow);
        QCOMPARE(x.favoriteID(), x.app(QStringLiteral("Notes")).id);
        QCOMPARE(x.closes, 1);

        // A second picker on the same key now shows Notes in the current section, leaves it out of
        // the rows, and enables Open.
        KeymapAppPickerView& again = x.open();
        x.show();
        QVERIFY(again.showsCurrentSection());
        QCOMPARE(again.currentFavorite()->name, QStringLiteral("Notes"));
        QVERIFY(!x.rows().contains(QStringLiteral("Notes")));
        QVERIFY(again.openButton()->isEnabled());
        QCOMPARE(again.removeButton()->toolTip(), QStringLiteral("Remove assignment"));
        QCOMPARE(again.removeButton()->accessibleName(), QStringLiteral("Remove assignment"));

        // Removing the favourite does not close the picker: the close count stays 1. The current
        // section goes away and the rows return to the whole catalog.
        QTest::mouseClick(again.removeButton(), Qt::LeftButton);
        QCOMPARE(x.favoriteID(), std::nullopt);
        QCOMPARE(x.closes, 1);
        QVERIFY(!again.showsCurrentSection());
        QVERIFY(!again.openButton()->isEnabled());
        QCOMPARE(x.rows(), x.catalogNames());

        // Open: the panel hides at once, the favourite comes forward a moment later.
        x.model->assignFavorite(x.app(QStringLiteral("Music")), Picker::key);
        QVERIFY(again.openButton()->isEnabled());
        QTest::mouseClick(again.openButton(), Qt::LeftButton);
        // Open dismisses the panel straight away. Music runs only after jumpDelay has passed, the
        // worker completion has arrived and the scheduler has delivered it, in that order.
        QCOMPARE(x.dismissals, 1);
        QVERIFY(!x.model->runningApplication(x.app(QStringLiteral("Music"))));
        x.f.scheduler.advance(KeymapModel::jumpDelay);
        x.f.desktop.workspace().waitForCompletions();
        x.f.scheduler.runPending();
        QVERIFY(x.model->runningApplication(x.app(QStringLiteral("Music"))));
        // Opening the favourite leaves the stored favourite as it was.
        QCOMPARE(x.favoriteID(), x.app(QStringLiteral("Music")).id);
    }

    void focusWaitsForAWindow()
    {
        Picker x;
        KeymapAppPickerView& view = x.open();
        IMETextField* field = view.searchField();
        // Bound text reaches the field even before the view is shown.
        view.setSearchText(QStringLiteral("ab"));
        QCOMPARE(field->text(), QStringLiteral("ab"));
        field->setCursorPosition(0);
        // Not shown: the request is spent without effect.
        field->setFocusToken(QUuid::createUuid());
        x.f.scheduler.runPending();
        QVERIFY(!field->hasFocus());
        QCOMPARE(field->cursorPosition(), 0);

        // Shown, a new token focuses after one turn; the same token again does nothing.
        x.show();
        field->clearFocus();
        field->setCursorPosition(0);
        // A fresh token requests focus. On receiving focus the cursor goes to the end of the text,
        // 2 for "ab", and not to the position set before.
        const QUuid token = QUuid::createUuid();
        field->setFocusToken(token);
        QVERIFY(!field->hasFocus());
        x.f.scheduler.runPending();
        QVERIFY(field->hasFocus());
        QCOMPARE(field->cursorPosition(), 2);
        field->clearFocus();
        field->setFocusToken(token);
        x.f.scheduler.runPending();
        QVERIFY(!field->hasFocus());
    }

    // A click on a row of a list scrolled down chooses that row: the focus the click gives the
    // list does not scroll it away from under the pointer first.
    void aClickInAScrolledListChoosesTheRowUnderThePointer()
    {
        // Forty rows are more than the list shows at once, so the scroll bar has a range.
        Picker x(numberedApps(40));
        KeymapAppPickerView& view = x.open();
        x.show();
        QApplication::setActiveWindow(&view);
        QScrollBar* bar = view.scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        const QString last = x.rows().constLast();
        // Pressed and released where the pointer stands on the screen.
        const QPoint at =
            view.listView()->mapTo(&view, view.currentListLayout().appRow(int(x.rows().size()) - 1).center().toPoint());
        QTest::mousePress(view.windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view.windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(x.favoriteID(), x.app(last).id);
    }

    void listPlacesIconsOnlyOnRowsInSight()
    {
        // With 60 applications, fewer than 20 visible icons shows that icons are shown only for
        // rows in sight.
        Picker x(numberedApps(60));
        KeymapAppPickerView& view = x.open();
        x.show();
        // Counts only icons visible within the list, sorted by name so that creation order does
        // not matter.
        const auto icons = [&] {
            QStringList shown;
            for (KeymapAppIcon* icon : view.listView()->findChildren<KeymapAppIcon*>())
                if (icon->isVisibleTo(view.listView()))
                    shown.append(icon->app().name);
            shown.sort();
            return shown;
        };
        QVERIFY(icons().size() < 20);
        QVERIFY(icons().contains(QStringLiteral("App 00")));
        // After scrolling to the bottom, the last application has a visible icon and the first no
        // longer does.
        view.scrollArea()->verticalScrollBar()->setValue(view.scrollArea()->verticalScrollBar()->maximum());
        QVERIFY(icons().contains(QStringLiteral("App 59")));
        QVERIFY(!icons().contains(QStringLiteral("App 00")));
    }
};

// QTEST_MAIN makes a full QApplication, which the widgets and accessibility calls here need.
QTEST_MAIN(TestKeymapAppPicker)
#include "tst_keymapapppicker.moc"
