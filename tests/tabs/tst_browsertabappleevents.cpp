/*
 * Exercises BrowserTabAppleEvents against a simulated desktop. Specifiers are built as nested
 * descriptor records and wrapped in core events addressed to a process ID. They are sent through
 * the simulated event layer, and each test checks two things: the decoded reply (a descriptor or a
 * thrown BrowserTabScriptingError) and the line the desktop's recorder logs for every send. The
 * ChromiumDesktop fixture builds one browser with two windows and then clears the recorder, so
 * each test sees only its own sends. Data-driven tests cover reply decoding, errors raised by the
 * browser itself, and replies of any shape.
 */
#include "platform/sim/SimDesktop.h"
#include "tabs/BrowserTabAppleEvents.h"

#include <QTest>

#include <cstring>

using namespace quillora;
using platform::AppleEventDescriptor;
using platform::AppleEvents;
using platform::fourCharCode;
using sim::SimBrowser;
using Events = BrowserTabAppleEvents;

// These metatype declarations let the descriptor, event and error types travel through QTest data
// columns and QVariant, which the addColumn and QFETCH calls below depend on.
Q_DECLARE_METATYPE(platform::AppleEventDescriptor)
Q_DECLARE_METATYPE(platform::AppleEvents::Event)
Q_DECLARE_METATYPE(quillora::BrowserTabScriptingError)

namespace QTest {
// These specializations make QCOMPARE failures print readable text. QTest frees the returned
// buffer with delete[], which is why the text is copied with qstrdup.
template <>
char* toString(const BrowserTabScriptingError& error)
{
    // An error prints as its kind as an integer plus its numeric code, for example "kind 2 code
    // -1728".
    return qstrdup(QStringLiteral("kind %1 code %2").arg(int(error.kind)).arg(error.code).toUtf8().constData());
}
template <>
char* toString(const AppleEventDescriptor& descriptor)
{
    return qstrdup(sim::SimAppleEvents::describe(descriptor).toUtf8().constData());
}
} // namespace QTest

namespace {

// These constants are shared by all the tests. The two tab classes belong to different browser
// families, and the "the other family's tab class" row shows that asking one family for the
// other's class fails.
constexpr quint32 getd = fourCharCode("getd");
constexpr quint32 setd = fourCharCode("setd");
constexpr quint32 clos = fourCharCode("clos");
constexpr quint32 chromiumTab = fourCharCode("CrTb");
constexpr quint32 safariTab = fourCharCode("bTab");

// Builds a reply the way the simulated target would. Each parameter is set only when it is given,
// so rows can leave out "errn", the direct object, or both.
AppleEvents::Event reply(std::optional<AppleEventDescriptor> errn, std::optional<AppleEventDescriptor> object)
{
    auto event = sim::SimAppleEventTarget::reply();
    if (errn)
        event.setParameter(fourCharCode("errn"), *errn);
    if (object)
        event.setParameter(fourCharCode("----"), *object);
    return event;
}

// A tab made without a URL answers its URL property with the "msng" type code, as
// readsEveryTabOfAWindow shows for "News".
SimBrowser::Tab tab(const QString& name, std::optional<QString> url = std::nullopt)
{
    SimBrowser::Tab t;
    t.name = name;
    t.url = url;
    return t;
}

std::vector<AppleEventDescriptor> texts(const QStringList& values)
{
    std::vector<AppleEventDescriptor> out;
    for (const auto& value : values)
        out.push_back(AppleEventDescriptor::text(value));
    return out;
}

/// A desktop with a Chromium-family browser: window 7 in front (three tabs, the second active)
/// and window 9 behind it.
struct ChromiumDesktop {
    // The members are initialized in declaration order (desktop, then browser, then events), so
    // the desktop exists before the browser is launched on it and before events are bound to its
    // process ID.
    ChromiumDesktop()
        : browser(desktop.launchBrowser(QStringLiteral("com.google.Chrome"), SimBrowser::Family::chromium)),
          events(desktop.appleEvents(), browser.processID())
    {
        SimBrowser::Window front;
        front.id = 7;
        front.bounds = QRect(10, 40, 800, 500);
        // activeTab counts from 1: the value 2 is "News", and that is what reading acTI of window
        // 1 returns in browserThatIsGoneOrRefused.
        front.tabs = {tab("Mail", "https://mail.example.com/"), tab("News"), tab("Docs", "https://docs.example.com/")};
        front.activeTab = 2;
        browser.addWindow(front);
        SimBrowser::Window back;
        back.id = 9;
        back.mode = QStringLiteral("incognito");
        back.tabs = {tab("Private")};
        browser.addWindow(back);
        // Adding the windows is logged too. Clearing the log here leaves each test comparing only
        // the lines its own sends produce.
        desktop.recorder().clear();
    }

    // Builds the expected recorder line for one core event sent to this browser. The "mode=0x13
    // timeout=30" tail is what every send in these tests records.
    QString line(const QString& rest) const
    {
        return QStringLiteral("apple-event %1 core/%2 mode=0x13 timeout=30").arg(browser.processID()).arg(rest);
    }

    sim::SimDesktop desktop;
    SimBrowser& browser;
    Events events;
};

} // namespace

// Each slot builds its own desktop, so no state carries over from one slot to the next.
class TestBrowserTabAppleEvents : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // fourCharCode packs the four characters big-endian: "core" is 0x63 0x6F 0x72 0x65, giving
    // 0x636F7265. The static_assert proves it works at compile time, which the constexpr constants
    // above depend on.
    void codes()
    {
        static_assert(fourCharCode("core") == 0x636F7265);
        QCOMPARE(fourCharCode("core"), 0x636F7265u);
        // Trailing spaces count as characters, so "ID  " ends in 0x2020.
        QCOMPARE(fourCharCode("ID  "), 0x49442020u);
        QCOMPARE(fourCharCode("all "), 0x616C6C20u);
    }

    // An object specifier is an "obj " record holding exactly four keyed items in a fixed order:
    // want, form, seld, from. Items and keywords are indexed from 1.
    void specifiers()
    {
        const auto front = Events::window(1);
        const auto specifier = Events::object(chromiumTab, fourCharCode("indx"), AppleEventDescriptor::int32(3), front);
        QCOMPARE(specifier.descriptorType(), fourCharCode("obj "));
        QCOMPARE(specifier.numberOfItems(), 4);
        const quint32 keys[] = {fourCharCode("want"), fourCharCode("form"), fourCharCode("seld"), fourCharCode("from")};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(specifier.keywordAt(i + 1), keys[i]);
        // The want item carries the class as a type code and the form item carries the form as an
        // enum code, even though both are four-character codes.
        QCOMPARE(specifier.item(1), AppleEventDescriptor::typeCode(chromiumTab));
        QCOMPARE(specifier.item(2), AppleEventDescriptor::enumCode(fourCharCode("indx")));
        // A tab by position sits in its window.
        QCOMPARE(Events::tab(chromiumTab, 3, front), specifier);
        QCOMPARE(specifier.parameter(fourCharCode("from")), front);
        // For a top-level window the "from" parameter is present and holds the null descriptor,
        // which ends the chain of containers.
        QCOMPARE(front.parameter(fourCharCode("from")), AppleEventDescriptor::null());

        // "all" carries the absolute ordinal "all " in the host's byte order.
        const auto every = Events::all(safariTab, front);
        // parameter returns an optional, so the key's presence is checked before it is
        // dereferenced.
        const auto ordinal = every.parameter(fourCharCode("seld"));
        QVERIFY(ordinal);
        QCOMPARE(ordinal->descriptorType(), fourCharCode("abso"));
        quint32 all = fourCharCode("all ");
        // The expected bytes are the quint32 as it sits in memory, so on a little-endian host they
        // come out in the reverse order of the characters.
        QCOMPARE(ordinal->data(), QByteArray(reinterpret_cast<const char*>(&all), 4));
        QCOMPARE(Events::everyTab(safariTab, front), every);
        // Every window is the "all" ordinal of the "cwin" class with no container.
        QCOMPARE(Events::everyWindow(), Events::all(fourCharCode("cwin"), AppleEventDescriptor::null()));

        // A window by id has the null container.
        const auto byID = Events::windowWithID(42);
        QCOMPARE(byID.parameter(fourCharCode("form")), AppleEventDescriptor::enumCode(fourCharCode("ID  ")));
        QCOMPARE(byID.parameter(fourCharCode("seld")), AppleEventDescriptor::int32(42));
        QCOMPARE(byID.parameter(fourCharCode("from")), AppleEventDescriptor::null());

        // A property specifier uses "prop" both as its want type and as its form, and puts the
        // property's own code in seld.
        const auto name = Events::property(fourCharCode("pnam"), every);
        QCOMPARE(name.parameter(fourCharCode("want")), AppleEventDescriptor::typeCode(fourCharCode("prop")));
        QCOMPARE(name.parameter(fourCharCode("form")), AppleEventDescriptor::enumCode(fourCharCode("prop")));
        QCOMPARE(name.parameter(fourCharCode("seld")), AppleEventDescriptor::typeCode(fourCharCode("pnam")));
    }

    // Get and close carry no data, while set carries an int32 value.
    void events_data()
    {
        QTest::addColumn<quint32>("eventID");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("getd") << getd << QVariant();
        QTest::newRow("clos") << clos << QVariant();
        QTest::newRow("setd") << setd << QVariant::fromValue(AppleEventDescriptor::int32(2));
    }

    void events()
    {
        QFETCH(quint32, eventID);
        QFETCH(QVariant, value);
        const auto object = Events::property(fourCharCode("acTI"), Events::windowWithID(7));
        // An invalid QVariant becomes nullopt, so the event gets no "data" parameter at all.
        const auto data = value.isValid() ? std::optional(value.value<AppleEventDescriptor>()) : std::nullopt;

        sim::SimDesktop desktop;
        // makeEvent only builds the event. Its target comes from the process ID passed to the
        // constructor, here 512.
        const auto event = Events(desktop.appleEvents(), 512).makeEvent(eventID, object, data);
        QCOMPARE(event.eventClass, fourCharCode("core"));
        QCOMPARE(event.eventID, eventID);
        QCOMPARE(event.target, AppleEventDescriptor::processIDTarget(512));
        // The same return ID and transaction ID are expected for every event ID.
        QCOMPARE(event.returnID, qint16(-1));
        QCOMPARE(event.transactionID, 0);
        QCOMPARE(event.parameter(fourCharCode("----")), object);
        QCOMPARE(event.parameter(fourCharCode("data")), data);
        // The direct object is always present and "data" only when given, so the parameter count
        // is 1 or 2.
        QCOMPARE(event.parameters.numberOfItems(), data ? 2 : 1);
    }

    // How `send` turns a send error or a reply into a value or an error.
    void replies_data()
    {
        // A nonzero sendError makes the send itself fail, and the queued reply is then never used.
        QTest::addColumn<int>("sendError");
        QTest::addColumn<AppleEvents::Event>("reply");
        QTest::addColumn<AppleEventDescriptor>("value");
        QTest::addColumn<QVariant>("error");

        const auto n = [](qint32 v) { return AppleEventDescriptor::int32(v); };
        const auto failed = [](int code) { return QVariant::fromValue(BrowserTabScriptingError::failed(code)); };
        const auto denied = QVariant::fromValue(BrowserTabScriptingError::automationDenied());
        const auto notRunning = QVariant::fromValue(BrowserTabScriptingError::notRunning());
        const auto null = AppleEventDescriptor::null();
        const AppleEvents::Event none;
        // The value -1728 as a 16-bit integer. Its two native bytes become the payload of a "shor"
        // descriptor in the row below.
        qint16 short1728 = -1728;

        // A nonzero errn wins over a direct object (the -1728 row still carries n(5)), while an
        // errn of 0 or no errn returns the direct object, or null when there is none.
        QTest::newRow("errn 0 without a direct object") << 0 << reply(n(0), {}) << null << QVariant();
        QTest::newRow("errn 0 with a direct object") << 0 << reply(n(0), n(5)) << n(5) << QVariant();
        QTest::newRow("no errn") << 0 << reply({}, n(5)) << n(5) << QVariant();
        QTest::newRow("empty reply") << 0 << reply({}, {}) << null << QVariant();
        QTest::newRow("errn -1728") << 0 << reply(n(-1728), n(5)) << null << failed(-1728);
        // A 16-bit errn is widened and then mapped exactly as a 32-bit one.
        QTest::newRow("errn -1728 as 16 bits")
            << 0
            << reply(AppleEventDescriptor::fromData(fourCharCode("shor"),
                                                    QByteArray(reinterpret_cast<char*>(&short1728), 2)),
                     {})
            << null << failed(-1728);
        // Codes -1743 and -1744 both map to automationDenied, and -600 and -609 both map to
        // notRunning. Any other nonzero code becomes failed with that code.
        QTest::newRow("errn -1743") << 0 << reply(n(-1743), {}) << null << denied;
        QTest::newRow("errn -1744") << 0 << reply(n(-1744), {}) << null << denied;
        QTest::newRow("errn -600") << 0 << reply(n(-600), {}) << null << notRunning;
        QTest::newRow("errn -609") << 0 << reply(n(-609), {}) << null << notRunning;
        // A "long" descriptor of two bytes cannot be read as a number, so the reply becomes
        // failed(-1700) even though a direct object is present.
        QTest::newRow("errn that is no number")
            << 0 << reply(AppleEventDescriptor::fromData(fourCharCode("long"), "xy"), n(5)) << null << failed(-1700);
        // What the program asks nests a few levels; a browser's reply can nest as deep as it likes.
        const auto nested = [&n](int levels) {
            // Wraps the number 1 in `levels` single-item lists. 64 levels still decode to the
            // value, while 65 and 100000 are both rejected as failed(-1700).
            AppleEventDescriptor value = n(1);
            for (int i = 0; i < levels; ++i) {
                std::vector<AppleEventDescriptor> items;
                items.push_back(std::move(value));
                value = AppleEventDescriptor::list(std::move(items));
            }
            return value;
        };
        QTest::newRow("value 64 lists deep") << 0 << reply({}, nested(64)) << nested(64) << QVariant();
        QTest::newRow("value 65 lists deep") << 0 << reply({}, nested(65)) << null << failed(-1700);
        QTest::newRow("value 100000 lists deep") << 0 << reply({}, nested(100000)) << null << failed(-1700);
        // Errors that the send throws go through the same code table as errn, and -1712 falls
        // through to failed(-1712).
        QTest::newRow("thrown -609") << -609 << none << null << notRunning;
        QTest::newRow("thrown -600") << -600 << none << null << notRunning;
        QTest::newRow("thrown -1743") << -1743 << none << null << denied;
        QTest::newRow("thrown -1744") << -1744 << none << null << denied;
        QTest::newRow("thrown time-out") << -1712 << none << null << failed(-1712);
    }

    void replies()
    {
        // Each row either arms a send error or queues one reply for this browser's process ID, and
        // then performs exactly one get.
        QFETCH(int, sendError);
        QFETCH(AppleEvents::Event, reply);
        QFETCH(AppleEventDescriptor, value);
        QFETCH(QVariant, error);

        ChromiumDesktop d;
        const auto pid = d.browser.processID();
        if (sendError != 0)
            d.desktop.appleEvents().setSendError(pid, sendError);
        else
            d.desktop.appleEvents().enqueueReply(pid, reply);
        try {
            const auto result = d.events.send(getd, Events::property(fourCharCode("acTI"), Events::window(1)));
            // Reaching this line means send returned normally, which must happen only for rows
            // that expect no error.
            QVERIFY2(!error.isValid(), "an error was expected");
            QCOMPARE(result, value);
        } catch (const BrowserTabScriptingError& thrown) {
            QVERIFY2(error.isValid(), "no error was expected");
            QCOMPARE(thrown, error.value<BrowserTabScriptingError>());
        }
        // Every row records exactly one line, including rows where the send throws, so the send is
        // logged whatever its outcome.
        QCOMPARE(d.desktop.recorder().actions(), QStringList{d.line("getd acTI of cwin 1")});
    }

    void readsEveryTabOfAWindow()
    {
        ChromiumDesktop d;
        const auto front = Events::window(1);
        // The names come back in tab order as one list.
        QCOMPARE(d.events.send(getd, Events::property(fourCharCode("pnam"), Events::everyTab(chromiumTab, front))),
                 AppleEventDescriptor::list(texts({"Mail", "News", "Docs"})));
        // A tab without an address answers "msng" in its slot, so the list positions stay aligned
        // with the tabs.
        const auto missing = AppleEventDescriptor::typeCode(fourCharCode("msng"));
        QCOMPARE(d.events.send(getd, Events::property(fourCharCode("URL "), Events::everyTab(chromiumTab, front))),
                 AppleEventDescriptor::list({AppleEventDescriptor::text("https://mail.example.com/"), missing,
                                             AppleEventDescriptor::text("https://docs.example.com/")}));
        // Every window answers one specifier per window, front to back, each by id.
        QCOMPARE(d.events.send(getd, Events::everyWindow()),
                 AppleEventDescriptor::list({Events::windowWithID(7), Events::windowWithID(9)}));
        QCOMPARE(d.events.send(getd, Events::property(fourCharCode("mode"), Events::everyWindow())),
                 AppleEventDescriptor::list(texts({"normal", "incognito"})));
        // The bounds QRect(10, 40, 800, 500) come back as left, top, right, bottom: 10 + 800 = 810
        // and 40 + 500 = 540.
        QCOMPARE(d.events.send(getd, Events::property(fourCharCode("pbnd"), Events::windowWithID(7))),
                 AppleEventDescriptor::list({AppleEventDescriptor::int32(10), AppleEventDescriptor::int32(40),
                                             AppleEventDescriptor::int32(810), AppleEventDescriptor::int32(540)}));
        // The recorder writes each specifier in readable form, from the innermost object outward.
        QCOMPARE(d.desktop.recorder().actions(),
                 (QStringList{d.line("getd pnam of every CrTb of cwin 1"), d.line("getd URL of every CrTb of cwin 1"),
                              d.line("getd every cwin"), d.line("getd mode of every cwin"),
                              d.line("getd pbnd of cwin id 7")}));
    }

    // First "Docs" (tab 3) is made active. Then closing "Mail" (tab 1) leaves News and Docs, and
    // the active index shifts from 3 to 2. Setting pidx of window 9 to 1 then moves that window to
    // the front.
    void selectAndCloseChangeTheBrowser()
    {
        ChromiumDesktop d;
        const auto window = Events::windowWithID(7);
        // Set and close both answer with the null descriptor.
        QCOMPARE(d.events.send(setd, Events::property(fourCharCode("acTI"), window), AppleEventDescriptor::int32(3)),
                 AppleEventDescriptor::null());
        QCOMPARE(d.events.send(clos, Events::tab(chromiumTab, 1, window)), AppleEventDescriptor::null());
        QCOMPARE(d.events.send(setd, Events::property(fourCharCode("pidx"), Events::windowWithID(9)),
                               AppleEventDescriptor::int32(1)),
                 AppleEventDescriptor::null());

        // windows() lists windows front to back, so window 7 is now at index 1.
        const auto windows = d.browser.windows();
        QCOMPARE(windows.size(), 2);
        QCOMPARE(windows[0].id, 9); // brought to the front
        QCOMPARE(windows[1].tabs.size(), 2);
        QCOMPARE(windows[1].tabs[0].name, QStringLiteral("News"));
        QCOMPARE(windows[1].activeTab, 2); // still "Docs", now one place further left
        QCOMPARE(d.desktop.recorder().actions(),
                 (QStringList{d.line("setd acTI of cwin id 7 data=3"), d.line("clos CrTb 1 of cwin id 7"),
                              d.line("setd pidx of cwin id 9 data=1")}));

        // Closing the last tab of a window closes the window.
        QCOMPARE(d.events.send(clos, Events::tab(chromiumTab, 1, Events::windowWithID(9))),
                 AppleEventDescriptor::null());
        // Window 9 had the single tab "Private", so closing it removes the window and leaves one.
        QCOMPARE(d.browser.windows().size(), 1);
    }

    // This family selects through its cTab property instead of acTI. Setting cTab takes a tab
    // specifier as its data, and getting cTab returns a specifier rather than an index.
    void safariSelectsThroughItsCurrentTab()
    {
        sim::SimDesktop desktop;
        auto& browser = desktop.launchBrowser(QStringLiteral("com.apple.Safari"), SimBrowser::Family::safari);
        SimBrowser::Window window;
        window.tabs = {tab("One"), tab("Two")};
        // Only the second tab has a content process, so the wpid list reads "msng" and then 901.
        window.tabs[1].contentProcessID = 901;
        // The window's id is left unset here, and addWindow returns the id the browser assigned,
        // which is used for every specifier below.
        const auto id = browser.addWindow(window);
        const Events events(desktop.appleEvents(), browser.processID());
        const auto specifier = Events::windowWithID(id);
        const auto currentTab = Events::property(fourCharCode("cTab"), specifier);

        // Before any change, the current tab is the first one.
        QCOMPARE(events.send(getd, Events::property(fourCharCode("pidx"), currentTab)), AppleEventDescriptor::int32(1));
        events.send(setd, currentTab, Events::tab(safariTab, 2, specifier));
        QCOMPARE(browser.windows().first().activeTab, 2);
        QCOMPARE(events.send(getd, currentTab), Events::tab(safariTab, 2, specifier));
        QCOMPARE(events.send(getd, Events::property(fourCharCode("wpid"), Events::everyTab(safariTab, specifier))),
                 AppleEventDescriptor::list(
                     {AppleEventDescriptor::typeCode(fourCharCode("msng")), AppleEventDescriptor::int32(901)}));
        // actionsWithPrefix keeps only the event lines, and at(1) is the set. Its data prints as
        // the tab specifier, not as a number.
        QCOMPARE(desktop.recorder().actionsWithPrefix("apple-event").at(1),
                 QStringLiteral("apple-event %1 core/setd cTab of cwin id %2 data=bTab 2 of cwin id %2 mode=0x13 "
                                "timeout=30")
                     .arg(browser.processID())
                     .arg(id));
    }

    // What the browser answers to requests it cannot carry out, and to a browser that is gone.
    void browserErrors_data()
    {
        // Every row must throw its error and leave the browser's windows exactly as they were.
        QTest::addColumn<quint32>("eventID");
        QTest::addColumn<AppleEventDescriptor>("object");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<BrowserTabScriptingError>("error");

        const auto front = Events::windowWithID(7);
        const auto noSuchObject = BrowserTabScriptingError::failed(-1728);
        // The fixture only has windows 7 and 9, so window 8 names no object.
        QTest::newRow("a window that is gone")
            << getd << Events::property(fourCharCode("pnam"), Events::tab(chromiumTab, 1, Events::windowWithID(8)))
            << QVariant() << noSuchObject;
        QTest::newRow("a tab beyond the last")
            << clos << Events::tab(chromiumTab, 4, front) << QVariant() << noSuchObject;
        // The safariTab class is asked of a Chromium-family browser.
        QTest::newRow("the other family's tab class")
            << getd << Events::property(fourCharCode("pnam"), Events::everyTab(safariTab, front)) << QVariant()
            << noSuchObject;
        // cTab is the other family's property and does not exist on this browser.
        QTest::newRow("the other family's property")
            << getd << Events::property(fourCharCode("cTab"), front) << QVariant() << noSuchObject;
        // The window has three tabs, so selecting tab 4 is rejected just as a missing object is.
        QTest::newRow("select a tab beyond the last")
            << setd << Events::property(fourCharCode("acTI"), front)
            << QVariant::fromValue(AppleEventDescriptor::int32(4)) << noSuchObject;
        // A value of the wrong type gives -1700, which is distinct from the -1728 given for
        // objects that do not exist.
        QTest::newRow("select with text that is no index")
            << setd << Events::property(fourCharCode("acTI"), front)
            << QVariant::fromValue(AppleEventDescriptor::text("two")) << BrowserTabScriptingError::failed(-1700);
        // The descriptor has the "obj " type, but its bytes do not form a specifier record.
        QTest::newRow("a direct object that is no specifier")
            << getd << AppleEventDescriptor::fromData(fourCharCode("obj "), "junk") << QVariant()
            << BrowserTabScriptingError::failed(-1700);
        QTest::newRow("a read-only property")
            << setd << Events::property(fourCharCode("ID  "), front)
            << QVariant::fromValue(AppleEventDescriptor::int32(1)) << BrowserTabScriptingError::failed(-10006);
    }

    void browserErrors()
    {
        QFETCH(quint32, eventID);
        QFETCH(AppleEventDescriptor, object);
        QFETCH(QVariant, value);
        QFETCH(BrowserTabScriptingError, error);

        ChromiumDesktop d;
        const auto before = d.browser.windows();
        const auto data = value.isValid() ? std::optional(value.value<AppleEventDescriptor>()) : std::nullopt;
        try {
            d.events.send(eventID, object, data);
            QFAIL("no error");
        } catch (const BrowserTabScriptingError& thrown) {
            QCOMPARE(thrown, error);
        }
        QCOMPARE(d.browser.windows(), before);
    }

    void browserThatIsGoneOrRefused()
    {
        ChromiumDesktop d;
        const auto request = Events::property(fourCharCode("acTI"), Events::window(1));
        // Refused automation makes the send throw. Granting it again restores normal replies:
        // reading acTI of window 1 gives 2 ("News").
        d.desktop.appleEvents().setAutomation(d.browser.processID(), sim::SimAppleEvents::Automation::refused);
        QVERIFY_THROWS_EXCEPTION(BrowserTabScriptingError, d.events.send(getd, request));
        d.desktop.appleEvents().setAutomation(d.browser.processID(), sim::SimAppleEvents::Automation::granted);
        QCOMPARE(d.events.send(getd, request), AppleEventDescriptor::int32(2));
        // Once the process is terminated, sends report notRunning.
        d.desktop.workspace().terminate(d.browser.processID());
        try {
            d.events.send(getd, request);
            QFAIL("no error");
        } catch (const BrowserTabScriptingError& thrown) {
            QCOMPARE(thrown, BrowserTabScriptingError::notRunning());
        }
    }

    // Replies come from another process: whatever their shape, sending and reading them never
    // crashes, and what cannot be read is no value.
    void malformedReplies_data()
    {
        // Each row's descriptor is queued unchanged as the reply's direct object.
        QTest::addColumn<AppleEventDescriptor>("object");
        // The parameter type const char(&)[5] accepts only four-character string literals, which
        // are four characters plus the terminator.
        const auto fromData = [](const char(&type)[5], const QByteArray& bytes) {
            return AppleEventDescriptor::fromData(fourCharCode(type), bytes);
        };
        QTest::newRow("Unicode text of an odd size") << fromData("utxt", "abc");
        QTest::newRow("32-bit of three bytes") << fromData("long", "abc");
        QTest::newRow("Boolean of no bytes") << fromData("bool", {});
        QTest::newRow("type code of two bytes") << fromData("type", "ab");
        QTest::newRow("unknown type") << fromData("wxyz", QByteArray(64, '\xff'));
        QTest::newRow("list of malformed items")
            << AppleEventDescriptor::list({fromData("long", "a"), fromData("utxt", "b"), AppleEventDescriptor::list()});
        QTest::newRow("specifier without its fields") << fromData("obj ", "xyz");
    }

    // send hands back a malformed direct object as it is, without throwing. Then no typed accessor
    // may yield a value, neither on the result nor on any of its items.
    void malformedReplies()
    {
        QFETCH(AppleEventDescriptor, object);
        ChromiumDesktop d;
        d.desktop.appleEvents().enqueueReply(d.browser.processID(), reply(std::nullopt, object));
        const auto result = d.events.send(getd, Events::property(fourCharCode("pnam"), Events::window(1)));
        QCOMPARE(result, object);
        // Index 0 checks the result itself. Indices 1 to numberOfItems + 1 check every item plus
        // one past the end, where item() returns nullopt and that index is skipped.
        for (int i = 0; i <= result.numberOfItems() + 1; ++i) {
            const auto item = i == 0 ? std::optional(result) : result.item(i);
            if (!item)
                continue;
            QVERIFY(!item->stringValue());
            QVERIFY(!item->int32Value());
            QVERIFY(!item->booleanValue());
            QVERIFY(!item->typeCodeValue());
            QVERIFY(!item->parameter(fourCharCode("want")));
        }
    }
};

// The GUI-less entry point is used because nothing here paints or creates widgets.
QTEST_GUILESS_MAIN(TestBrowserTabAppleEvents)
#include "tst_browsertabappleevents.moc"
