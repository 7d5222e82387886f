/*
 * Tests a hotkey settings row and its model in three ways: the model's fixed validity rule alone,
 * scripted recording steps checked against an in-memory owner, and the widget in a real window
 * driven by clicks and key presses through the recorder. Shortcuts are written as keycap strings,
 * turned into HotKeyShortcut values by parse and shown back by show, so every expectation compares
 * text. The model tests bind to an Owner whose closures hold the saved shortcut and the recording
 * flag. The widget tests bind to a SettingsStore inside a RowScene, and its ManualScheduler must
 * be run before the recorder takes the focus.
 */
#include "base/ManualScheduler.h"
#include "base/UserDefaults.h"
#include "input/HotKeyRecorderNSView.h"
#include "input/HotKeyRecorderView.h"
#include "input/HotKeyShortcutView.h"
#include "input/SettingsStore.h"
#include "setup/HotKeySettingsRow.h"
#include "setup/HotKeySettingsRowModel.h"
#include "support/InputTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

using namespace quillora;
using namespace quillora::test;

namespace {

using Shortcut = std::optional<HotKeyShortcut>;

/// "⌃⌥Space", "⇧F5", "⌃⌥" (modifier-only), "none": the shortcut as its keycaps read.
Shortcut parse(const QString& text)
{
    // The literal "none" is the only spelling of an absent shortcut, and show writes it back the
    // same way, so a column can hold either a shortcut or none.
    if (text == QLatin1String("none"))
        return std::nullopt;
    // Leading keycap symbols are read as modifier bits and OR-ed together. The first character not
    // in this table ends the modifier run, and the rest of the string becomes the key label.
    static const QHash<QChar, quint64> modifiers = {{u'⌃', Control}, {u'⌥', Option}, {u'⇧', Shift}, {u'⌘', Command}};
    // Only these key labels are known. QHash::value returns 0 for any other label, the same code
    // as "A", so a test row that uses a new key label needs an entry here to get a distinct code.
    static const QHash<QString, quint32> codes = {{QStringLiteral("Space"), 49},
                                                  {QStringLiteral("A"), 0},
                                                  {QStringLiteral("K"), 40},
                                                  {QStringLiteral("F5"), 96},
                                                  {QStringLiteral("Tab"), 48}};
    HotKeyShortcut shortcut;
    qsizetype i = 0;
    // Example: "⌃⌥Space" adds Control, then Option, leaving i at 2 and the key label "Space";
    // "⇧F5" adds Shift and leaves "F5".
    while (i < text.size() && modifiers.contains(text[i]))
        shortcut.modifierRawValue |= modifiers.value(text[i++]);
    shortcut.keyLabel = text.mid(i);
    // A string of modifiers only, such as "⌃⌥", leaves an empty label, which takes the
    // modifier-only key code instead of a table lookup.
    shortcut.keyCode =
        shortcut.keyLabel.isEmpty() ? HotKeyShortcut::modifierOnlyKeyCode : codes.value(shortcut.keyLabel);
    return shortcut;
}

QString show(const Shortcut& shortcut)
{
    // The expectations assume that joining the display components with no separator gives back the
    // keycap string handed to parse, for example "⌃⌥Space".
    return shortcut ? shortcut->displayComponents().join(QString()) : QStringLiteral("none");
}

/// The owner's side of a row: the saved shortcut and the recording flag, with every write of
/// the flag logged.
struct Owner {
    Shortcut saved;
    bool flag = false;
    // Every value passed to the flag setter, in order, so a test can tell a repeated write of true
    // from a single one.
    QList<bool> flagWrites;

    // Both bindings capture this, so the Owner must outlive any model built from them.
    SettingBinding<Shortcut> shortcut()
    {
        return {[this] { return saved; }, [this](const Shortcut& value) { saved = value; }};
    }
    SettingBinding<bool> recordingFlag()
    {
        return {[this] { return flag; },
                [this](bool value) {
                    flag = value;
                    flagWrites << value;
                }};
    }
};

// The owner's extra rule in stateMachine: a shortcut must carry a key, so a modifier-only draft
// fails it even where it passes the fixed rule.
bool needsKey(const HotKeyShortcut& shortcut)
{
    return !shortcut.isModifierOnly();
}

/// A window holding one row bound to the Keymap shortcut of a settings store.
struct RowScene {
    RowScene()
    {
        // ⌃⌘K is stored before the row is built, so the row starts out showing it and an Escape or
        // any other ending without saving can be checked against it.
        settings.setKeymapShortcut(parse(QStringLiteral("⌃⌘K")));
        auto* layout = new QVBoxLayout(&window);
        HotKeySettingsRow::Options options;
        options.title = QStringLiteral("Keyboard Shortcut");
        options.accessibilityName = QStringLiteral("Keymap keyboard shortcut");
        // The bindings read and write the store through its member functions, so tests check
        // results on settings rather than on the row.
        options.shortcut =
            SettingBinding<Shortcut>::of(settings, &SettingsStore::keymapShortcut, &SettingsStore::setKeymapShortcut);
        options.isRecordingFlag = SettingBinding<bool>::of(settings, &SettingsStore::isRecordingKeymapShortcut,
                                                           &SettingsStore::setIsRecordingKeymapShortcut);
        // The row defers work to the ManualScheduler, and nothing queued there runs until a test
        // calls runPending.
        row = new HotKeySettingsRow(scheduler, std::move(options), &window);
        layout->addWidget(row);
        layout->addStretch();
        window.resize(420, 200);
        // Shows and activates the window and processes events before any test sends clicks or keys
        // to it.
        window.show();
        window.windowHandle()->requestActivate();
        QCoreApplication::processEvents();
    }

    // Null while the row is not recording, because the row holds no recorder view then.
    QWidget* recorderWidget() const { return row->recorderView() ? row->recorderView()->recorder() : nullptr; }

    // Clicks the middle of the row, which starts recording when the row is enabled.
    void click() { QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center()); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        // Keys go to the window, not to a widget, so they reach whatever holds the focus; before
        // the scheduler runs, that is not the recorder.
        QTest::keyClick(window.windowHandle(), key, modifiers);
    }

    // Declared before settings, which takes it by reference at construction; members are built in
    // declaration order.
    UserDefaults defaults;
    SettingsStore settings{defaults};
    ManualScheduler scheduler;
    QWidget window;
    // Owned by window as its Qt parent; endsWithoutSaving deletes it directly, after which this
    // pointer dangles and must not be used.
    HotKeySettingsRow* row = nullptr;
};

} // namespace

class TestHotKeySettingsRow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // As these rows pin the rule: a lone modifier or a letter with at most Shift fails, two
    // modifiers with no key pass, and F5, Shift-F5 and Option-Tab pass without a second modifier.
    void fixedRule_data()
    {
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("passes");
        QTest::newRow("two modifiers alone") << "⌃⌥" << true;
        QTest::newRow("one modifier alone") << "⌘" << false;
        QTest::newRow("Shift and Command alone") << "⇧⌘" << true;
        QTest::newRow("Control-Option-Space") << "⌃⌥Space" << true;
        QTest::newRow("Shift-A") << "⇧A" << false;
        QTest::newRow("A alone") << "A" << false;
        QTest::newRow("F5 alone") << "F5" << true;
        QTest::newRow("Shift-F5") << "⇧F5" << true;
        QTest::newRow("Option-Tab") << "⌥Tab" << true;
    }

    void fixedRule()
    {
        QFETCH(QString, shortcut);
        QFETCH(bool, passes);
        // No row here is "none", so parse always returns a value and the dereference holds.
        QCOMPARE(HotKeySettingsRowModel::passesFixedRule(*parse(shortcut)), passes);
    }

    // Scripts of recording steps: "begin" (the click), a shortcut the recorder captured (as its
    // keycaps), "invalid", "clear", "confirm", "cancel", "disable".
    void stateMachine_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("keyRequired"); // the owner's extra rule
        QTest::addColumn<QString>("userMessage");
        QTest::addColumn<QString>("savedAfter");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("displayed");
        QTest::addColumn<QString>("message");

        // fixed is the message the model falls back on, and mine is passed in as the owner's own
        // message, so each expected message tells which of the two the model chose.
        const QString fixed = HotKeySettingsRowModel::defaultInvalidMessage();
        const QString mine = QStringLiteral("Include Option, Control, or Command plus a key");
        // Each row gives the saved shortcut, the script, the owner rule and message, then the
        // expected saved shortcut, recording state, displayed shortcut and message.
        QTest::newRow("Control-Option-Space then Return saves it") << "⌃⌘"
                                                                   << "begin ⌃⌥Space confirm" << false << ""
                                                                   << "⌃⌥Space" << false << "⌃⌥Space"
                                                                   << "";
        // A rejected capture leaves recording on, keeps the earlier draft on display and sets the
        // message; nothing reaches the owner until confirm.
        QTest::newRow("Shift-A is rejected and the earlier draft stays") << "⌃⌘"
                                                                         << "begin ⌃⌥Space ⇧A" << false << ""
                                                                         << "⌃⌘" << true << "⌃⌥Space" << fixed;
        QTest::newRow("Shift-A with the user's message")
            << "⌃⌘"
            << "begin ⌃⌥Space ⇧A" << false << mine << "⌃⌘" << true << "⌃⌥Space" << mine;
        QTest::newRow("F5 alone is drafted") << "⌃⌘"
                                             << "begin F5" << false << ""
                                             << "⌃⌘" << true << "F5"
                                             << "";
        QTest::newRow("Shift-F5 is drafted") << "⌃⌘"
                                             << "begin ⇧F5" << false << ""
                                             << "⌃⌘" << true << "⇧F5"
                                             << "";
        QTest::newRow("A alone is rejected") << "⌃⌘"
                                             << "begin A" << false << ""
                                             << "⌃⌘" << true << "⌃⌘" << fixed;
        // A modifier-only capture such as ⌃⌥ can be confirmed and saved like a full shortcut.
        QTest::newRow("Control and Option held give a modifier-only draft") << "⌃⌘"
                                                                            << "begin ⌃⌥ confirm" << false << ""
                                                                            << "⌃⌥" << false << "⌃⌥"
                                                                            << "";
        QTest::newRow("a single modifier is rejected") << "⌃⌘"
                                                       << "begin ⌥" << false << ""
                                                       << "⌃⌘" << true << "⌃⌘" << fixed;
        // clear empties the draft, and confirming an empty draft writes nullopt to the owner.
        QTest::newRow("Delete then Return saves no shortcut") << "⌃⌘"
                                                              << "begin ⌃⌥Space clear confirm" << false << ""
                                                              << "none" << false << "none"
                                                              << "";
        QTest::newRow("Delete then Escape keeps the saved one") << "⌃⌘"
                                                                << "begin clear cancel" << false << ""
                                                                << "⌃⌘" << false << "⌃⌘"
                                                                << "";
        // While recording, the displayed shortcut follows the draft, not the saved value, so a
        // cleared draft shows none while ⌃⌘ is still saved.
        QTest::newRow("after Delete the row shows None") << "⌃⌘"
                                                         << "begin clear" << false << ""
                                                         << "⌃⌘" << true << "none"
                                                         << "";
        // With no capture, confirm writes the saved shortcut back unchanged.
        QTest::newRow("Return at once saves the saved shortcut unchanged") << "⌥Tab"
                                                                           << "begin confirm" << false << ""
                                                                           << "⌥Tab" << false << "⌥Tab"
                                                                           << "";
        QTest::newRow("none stays none") << "none"
                                         << "begin confirm" << false << ""
                                         << "none" << false << "none"
                                         << "";
        // A second begin while recording resets neither the draft nor the message.
        QTest::newRow("starting again keeps draft and message") << "⌃⌘"
                                                                << "begin ⌃⌥Space ⇧A begin" << false << ""
                                                                << "⌃⌘" << true << "⌃⌥Space" << fixed;
        QTest::newRow("starting again keeps the cleared state") << "⌃⌘"
                                                                << "begin clear begin confirm" << false << ""
                                                                << "none" << false << "none"
                                                                << "";
        // ⌃⌥ passes the fixed rule but fails needsKey, so the draft stays at the saved ⌥Tab and
        // the owner's message is shown.
        QTest::newRow("passes the fixed rule, fails the user's")
            << "⌥Tab"
            << "begin ⌃⌥" << true << mine << "⌥Tab" << true << "⌥Tab" << mine;
        // When the owner's rule fails and no owner message was given, the default message is used.
        QTest::newRow("the user's rule without a message of its own") << "⌥Tab"
                                                                      << "begin ⌃⌥" << true << ""
                                                                      << "⌥Tab" << true << "⌥Tab" << fixed;
        QTest::newRow("an invalid key press shows the message")
            << "⌃⌘"
            << "begin invalid" << false << mine << "⌃⌘" << true << "⌃⌘" << mine;
        // A later accepted capture clears the message left by the rejected A.
        QTest::newRow("an accepted shortcut removes the message") << "⌃⌘"
                                                                  << "begin A ⌃⌥Space" << false << ""
                                                                  << "⌃⌘" << true << "⌃⌥Space"
                                                                  << "";
        // disable before begin makes begin do nothing, so the flag is never raised.
        QTest::newRow("a disabled row does not record") << "⌃⌘"
                                                        << "disable begin" << false << ""
                                                        << "⌃⌘" << false << "⌃⌘"
                                                        << "";
        // Disabling mid-recording ends it like cancel: the flag is cleared, the draft is dropped
        // and nothing is saved.
        QTest::newRow("disabling while recording saves nothing") << "⌃⌘"
                                                                 << "begin ⌃⌥Space disable" << false << ""
                                                                 << "⌃⌘" << false << "⌃⌘"
                                                                 << "";
        QTest::newRow("Escape after a draft saves nothing") << "⌃⌘"
                                                            << "begin ⌃⌥Space cancel" << false << ""
                                                            << "⌃⌘" << false << "⌃⌘"
                                                            << "";
    }

    void stateMachine()
    {
        QFETCH(QString, saved);
        QFETCH(QString, script);
        QFETCH(bool, keyRequired);
        QFETCH(QString, userMessage);
        QFETCH(QString, savedAfter);
        QFETCH(bool, recording);
        QFETCH(QString, displayed);
        QFETCH(QString, message);

        // The owner is declared first so that it outlives the model holding its bindings.
        Owner owner;
        owner.saved = parse(saved);
        // A null std::function means no owner rule and nullopt means no owner message; empty
        // column values select those.
        HotKeySettingsRowModel model(owner.shortcut(), owner.recordingFlag(),
                                     keyRequired ? std::function<bool(const HotKeyShortcut&)>(needsKey) : nullptr,
                                     userMessage.isEmpty() ? std::nullopt : std::optional<QString>(userMessage));
        // Steps are split on single spaces. Any word that is not a known command is parsed as a
        // captured shortcut, so a misspelled command would be read as a key label.
        for (const QString& step : script.split(u' ')) {
            if (step == QLatin1String("begin"))
                model.beginRecording();
            else if (step == QLatin1String("invalid"))
                model.showValidationMessage();
            else if (step == QLatin1String("clear"))
                model.clearDraft();
            else if (step == QLatin1String("confirm"))
                model.confirm();
            else if (step == QLatin1String("cancel"))
                model.cancel();
            else if (step == QLatin1String("disable"))
                model.setEnabled(false);
            else
                model.handleRecordedShortcut(*parse(step));
        }
        QCOMPARE(show(owner.saved), savedAfter);
        QCOMPARE(model.isRecording(), recording);
        // The owner's flag must equal the model's recording state after every script, which shows
        // the model keeps the two in step.
        QCOMPARE(owner.flag, recording);
        QCOMPARE(show(model.displayedShortcut()), displayed);
        QCOMPARE(model.validationMessage().value_or(QString()), message);
    }

    void startingAgainOnlyRenewsTheFocus()
    {
        Owner owner;
        HotKeySettingsRowModel model(owner.shortcut(), owner.recordingFlag());
        model.beginRecording();
        // A second begin while recording gives a new focusID while leaving the flag as it was.
        const QUuid first = model.focusID();
        model.beginRecording();
        QVERIFY(model.focusID() != first);
        // The flag went up once and was not written again.
        QCOMPARE(owner.flagWrites, QList<bool>{true});
        // cancel writes false exactly once, after the single true.
        model.cancel();
        QCOMPARE(owner.flagWrites, (QList<bool>{true, false}));
    }

    // The row in a window, driven by key presses through the real recorder.

    void recordsThroughTheRecorder_data()
    {
        // Return saves the draft ⌃⌥Space; Escape leaves the ⌃⌘K stored by RowScene.
        QTest::addColumn<Qt::Key>("ending");
        QTest::addColumn<QString>("savedAfter");
        QTest::newRow("Return saves the draft") << Qt::Key_Return << "⌃⌥Space";
        QTest::newRow("Escape keeps the saved shortcut") << Qt::Key_Escape << "⌃⌘K";
    }

    void recordsThroughTheRecorder()
    {
        QFETCH(Qt::Key, ending);
        QFETCH(QString, savedAfter);
        RowScene scene;
        // No recorder exists before the first click.
        QVERIFY(!scene.row->recorderView());

        scene.click();
        // The flag is up at once; the recorder takes the focus on a later turn.
        QVERIFY(scene.settings.isRecordingHotkey());
        QVERIFY(scene.recorderWidget());
        // The focus stays elsewhere until runPending runs the task the click queued.
        QVERIFY(QApplication::focusWidget() != scene.recorderWidget());
        scene.scheduler.runPending();
        QCOMPARE(QApplication::focusWidget(), scene.recorderWidget());
        // While recording, the header shows its own title, symbol and instructions; all three
        // revert once recording ends.
        QCOMPARE(scene.row->titleLabel()->text(), QStringLiteral("Recording Shortcut"));
        QCOMPARE(scene.row->headerSymbolName(), QStringLiteral("record.circle.fill"));
        QVERIFY(scene.row->instructionsLabel()->isVisible());

        // Shift-A fails the fixed rule, so the message label shows the default invalid message.
        scene.key(Qt::Key_A, Qt::ShiftModifier);
        QCOMPARE(scene.row->messageLabel()->text(), HotKeySettingsRowModel::defaultInvalidMessage());
        scene.key(Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(show(scene.row->model().displayedShortcut()), QStringLiteral("⌃⌥Space"));
        // After an accepted capture the message label goes back to the prompt text.
        QCOMPARE(scene.row->messageLabel()->text(), QStringLiteral("Press a shortcut"));
        QCOMPARE(show(scene.settings.keymapShortcut()), QStringLiteral("⌃⌘K")); // nothing saved yet

        scene.key(ending);
        QCOMPARE(show(scene.settings.keymapShortcut()), savedAfter);
        QVERIFY(!scene.settings.isRecordingKeymapShortcut());
        QVERIFY(!scene.row->recorderView());
        // The keycaps show the stored value once the row has left recording.
        QCOMPARE(scene.row->keycaps()->shortcut(), *parse(savedAfter));
        QCOMPARE(scene.row->titleLabel()->text(), QStringLiteral("Keyboard Shortcut"));
        QVERIFY(!scene.row->instructionsLabel()->isVisible());
    }

    void endsWithoutSaving_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the row is disabled") << "disable";
        QTest::newRow("the window closes") << "close";
        QTest::newRow("the row is destroyed") << "destroy";
        QTest::newRow("a click elsewhere") << "click elsewhere";
    }

    void endsWithoutSaving()
    {
        QFETCH(QString, how);
        RowScene scene;
        // A second widget in the same window gives a place to click outside the row.
        auto* elsewhere = new QLabel(QStringLiteral("elsewhere"), &scene.window);
        scene.window.layout()->addWidget(elsewhere);
        scene.click();
        scene.scheduler.runPending();
        // Leaves a valid draft that Return would save, so the checks below show that none of these
        // endings saves it.
        scene.key(Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(scene.settings.isRecordingKeymapShortcut());

        if (how == QLatin1String("disable"))
            scene.row->setEnabled(false);
        else if (how == QLatin1String("close"))
            scene.window.close();
        else if (how == QLatin1String("destroy"))
            delete scene.row;
        else
            QTest::mouseClick(elsewhere, Qt::LeftButton);

        QVERIFY(!scene.settings.isRecordingKeymapShortcut());
        QCOMPARE(show(scene.settings.keymapShortcut()), QStringLiteral("⌃⌘K"));
        if (how != QLatin1String("destroy")) {
            QVERIFY(!scene.row->model().isRecording());
            QVERIFY(!scene.row->recorderView());
        }
        // After disabling, a further click must not start recording again.
        if (how == QLatin1String("disable")) {
            scene.click();
            QVERIFY(!scene.settings.isRecordingKeymapShortcut());
        }
    }

    void hyperShowsItsKeycapsAndTheWord()
    {
        RowScene scene;
        scene.click();
        scene.scheduler.runPending();
        // All four modifiers with K: the store then shows the shortcut as ✦K, and the keycaps hold
        // the two components ✦ and K.
        scene.key(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
        scene.key(Qt::Key_Return);
        QCOMPARE(show(scene.settings.keymapShortcut()), QStringLiteral("✦K"));
        QVERIFY(scene.row->keycaps()->isVisible());
        QCOMPARE(scene.row->keycaps()->shortcut().displayComponents(), (QStringList{"✦", "K"}));
        QVERIFY(scene.row->hyperLabel()->isVisible());
        QCOMPARE(scene.row->hyperLabel()->text(), QStringLiteral("Hyper"));
        QVERIFY(!scene.row->noneLabel()->isVisible());

        // Without all four modifiers there is no "Hyper"; without a shortcut, "None".
        scene.settings.setKeymapShortcut(parse(QStringLiteral("⌃⌥⌘K")));
        // Changes made straight to the store are followed by refresh before the labels are
        // checked.
        scene.row->refresh();
        QVERIFY(!scene.row->hyperLabel()->isVisible());
        scene.settings.setKeymapShortcut(std::nullopt);
        scene.row->refresh();
        QVERIFY(!scene.row->keycaps()->isVisible());
        QVERIFY(scene.row->noneLabel()->isVisible());
        QCOMPARE(scene.row->noneLabel()->text(), QStringLiteral("None"));
    }

    void accessibility()
    {
        RowScene scene;
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(scene.row);
        QVERIFY(row);
        // The row presents itself as one button, named from options.accessibilityName, whose value
        // spells the saved ⌃⌘K as words.
        QCOMPARE(row->role(), QAccessible::Button);
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Keymap keyboard shortcut"));
        QCOMPARE(row->text(QAccessible::Value), QStringLiteral("Control Command K"));
        QCOMPARE(row->text(QAccessible::Description), QStringLiteral("Click to record a new shortcut."));
        // Once the click starts recording, the description switches to the recording instructions.
        scene.click();
        QCOMPARE(row->text(QAccessible::Description),
                 QStringLiteral("Press a shortcut. Enter confirms. Delete clears. Escape cancels."));
        // Escape ends recording first; the value then follows the store's change with no refresh
        // call.
        scene.key(Qt::Key_Escape);
        scene.settings.setKeymapShortcut(std::nullopt);
        QCOMPARE(row->text(QAccessible::Value), QStringLiteral("None"));
    }

    void drawsTheBorderStrongerWhileRecording()
    {
        RowScene scene;
        const QColor idle = scene.row->borderColor();
        scene.click();
        // The recording border is checked only for a higher alpha than the idle one.
        QVERIFY(scene.row->borderColor().alphaF() > idle.alphaF());
        // The card spans the full width and is inset 8 pixels at the top and at the bottom.
        QCOMPARE(scene.row->cardRect(), QRectF(scene.row->rect()).adjusted(0, 8, 0, -8));
    }
};

// QTEST_MAIN creates the application object that the widget tests need, and the moc include
// supplies the Q_OBJECT code for the class defined in this .cpp.
QTEST_MAIN(TestHotKeySettingsRow)
#include "tst_hotkeysettingsrow.moc"
