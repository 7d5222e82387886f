#pragma once

#include "base/ManualScheduler.h"
#include "base/WorkQueue.h"
#include "platform/sim/SimDesktop.h"
#include "tabs/BrowserTabScripting.h"

#include <QStringList>

#include <optional>
#include <utility>

namespace quillora::test {

/// A simulated desktop and the browser scripting layer on a manual queue: `onQueue` runs a call as
/// queued work, the way the program reaches the scripting layer.
struct BrowserScriptingFixture {
    BrowserScriptingFixture()
        : queue(QString::fromLatin1(BrowserTabScripting::queueLabel), BrowserTabScripting::queueWidth, scheduler,
                WorkQueue::Mode::Manual),
          scripting(desktop.platform(), queue)
    { }

    sim::SimBrowser& launch(const SupportedBrowser& browser)
    {
        return desktop.launchBrowser(browser.bundleIdentifier,
                                     browser.family == BrowserScriptingFamily::chromium
                                         ? sim::SimBrowser::Family::chromium
                                         : sim::SimBrowser::Family::safari);
    }

    template <typename F>
    auto onQueue(F call)
    {
        std::optional<decltype(call())> result;
        queue.async([&] { result.emplace(call()); });
        queue.runAll();
        return std::move(*result);
    }

    BrowserTabScriptingResult<QList<BrowserScriptWindow>> snapshot(const SupportedBrowser& browser,
                                                                   platform::ProcessID pid)
    {
        return onQueue([&] { return scripting.snapshot(browser, pid); });
    }

    /// The Apple events sent so far, as the desktop recorded them.
    QStringList events() { return desktop.recorder().actionsWithPrefix(QStringLiteral("apple-event")); }

    sim::SimDesktop desktop;
    ManualScheduler scheduler;
    WorkQueue queue;
    BrowserTabScripting scripting;
};

} // namespace quillora::test
