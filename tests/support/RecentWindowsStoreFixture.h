#pragma once

#include "catalog/AppStore.h"
#include "support/WindowServiceFixture.h"
#include "switcher/RecentWindowsStore.h"
#include "windows/KeymapWindowProvider.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

namespace quillora::test {

/// The window switcher's store on a simulated desktop with the program's window service, its
/// queues manual and its monitoring off. Mail runs in front with two windows, Inbox focused.
struct RecentWindowsStoreFixture {
    RecentWindowsStoreFixture()
    {
        mail = s.scenario.launch(QStringLiteral("Mail"));
        inbox = s.scenario.open(mail, QStringLiteral("Inbox"), QRectF(100, 100, 800, 600));
        drafts = s.scenario.open(mail, QStringLiteral("Drafts"), QRectF(300, 200, 600, 400));
        s.scenario.activate(mail);
        apps << mail;
        baselineReceivers = s.f.desktop.workspace().signalReceiverCount();
        store = std::make_unique<RecentWindowsStore>(
            appStore, [this] { return centre; }, s.f.platform(), s.f.scheduler, s.f.scheduler, provider,
            WorkQueue::Mode::Manual);
    }

    /// Launches a regular application that the records of `window` may come from.
    ScenarioApp launch(const QString& name)
    {
        apps << s.scenario.launch(name);
        return apps.last();
    }

    /// Opens windows "Message 1" ... "Message <count>" in `app` (Mail when none), each in front of
    /// the ones before; their numbers in opening order.
    QList<quint32> openMessages(int count, const ScenarioApp* app = nullptr)
    {
        QList<quint32> numbers;
        for (int i = 1; i <= count; ++i) {
            const auto opened = s.scenario.open(app ? *app : mail, QStringLiteral("Message %1").arg(i),
                                                QRectF(50 + 20 * i, 60 + 20 * i, 700, 500));
            s.scenario.windowServer().bringToFront(opened.number);
            numbers << opened.number;
        }
        return numbers;
    }

    /// The switcher's record of a window of a launched application, as a window list gives it.
    RecentWindow window(quint32 number)
    {
        const auto server = s.f.desktop.windowServer().window(number);
        for (const ScenarioApp& app : apps)
            for (const KeymapWindow& listed : provider.windows(app.running, app.item))
                if (listed.windowID == number)
                    return RecentWindow{number,
                                        listed.title,
                                        app.item,
                                        server ? server->bounds : QRectF(),
                                        server && server->isOnscreen.value_or(false),
                                        listed,
                                        app.running};
        return {};
    }
    QList<RecentWindow> windows(const QList<quint32>& numbers)
    {
        QList<RecentWindow> records;
        for (const quint32 number : numbers)
            records << window(number);
        return records;
    }

    /// Runs refreshes until none is left: the monitor's turn, the reads on the discovery queue
    /// and their deliveries. The number of reads.
    int refresh()
    {
        int reads = 0;
        for (;;) {
            s.f.scheduler.runPending();
            const int ran = store->discoveryQueue().runAll();
            if (ran == 0)
                return reads;
            reads += ran;
        }
    }

    QList<quint32> shownIDs() const
    {
        QList<quint32> ids;
        for (const RecentWindow& window : store->windows())
            ids << window.id;
        return ids;
    }
    int subscriptions() { return s.f.desktop.workspace().signalReceiverCount() - baselineReceivers; }
    QStringList raises() { return s.f.desktop.recorder().actionsWithPrefix(QStringLiteral("ax-action")); }

    WindowServiceFixture s;
    KeymapWindowProvider provider{s.f.platform(), s.f.scheduler, s.f.scheduler, s.profile, s.activation};
    WorkQueue catalogQueue{QStringLiteral("Quillora.AppStore"), 1, s.f.scheduler, WorkQueue::Mode::Manual};
    AppStore appStore{s.f.defaults, s.f.platform(), catalogQueue};
    bool centre = false;
    ScenarioApp mail;
    sim::SimAccessibility::OpenedWindow inbox;
    sim::SimAccessibility::OpenedWindow drafts;
    QList<ScenarioApp> apps;
    int baselineReceivers = 0;
    std::unique_ptr<RecentWindowsStore> store;
};

} // namespace quillora::test
