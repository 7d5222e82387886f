#pragma once

#include "base/WorkQueue.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace quillora {

class Clock;
class NotificationCenter;
class QuilloraApp;
class Scheduler;
class SimWebTransport;
class UserDefaults;

namespace platform {
class VideoPlayback;
}

namespace sim {
class SimDesktop;
class SimHostKeyboard;
} // namespace sim

/// The program as its entry runs it: the main queue, the simulated desktop seeded from a
/// scenario, the standard user defaults and the shell on top.
///
/// Nothing is built when it is made; `start` builds it one step per turn of the main queue, so that the loop answers a later start's handover from its first turn and
/// no step holds the main thread for long. Links handed over before the shell exists wait for
/// it and then reach it in the order they came.
///
/// Main thread only; needs the application object.
class Program : public QObject {
    Q_OBJECT
public:
    struct Options {
        /// The scenario of the simulated desktop.
        QString scenarioPath;
        /// The settings file.
        QString defaultsPath;
        /// The program's own bundle information.
        QVariantMap bundleInfo;
        /// Clip playback of this machine; none keeps the desktop's own.
        platform::VideoPlayback* videoPlayback = nullptr;
        /// Shows the program's icon on the host's windows and lets the host keyboard press its
        /// hot keys and reach the desktop's event taps (the demo on a display).
        bool mirrorsToHost = true;
        /// How the shell's background queues run; tests run them by hand.
        WorkQueue::Mode workQueueMode = WorkQueue::Mode::Threads;
    };

    /// `scheduler` is the main queue and `clock` its time; both outlive the program.
    Program(Scheduler& scheduler, Clock& clock, Options options, QObject* parent = nullptr);
    ~Program() override;

    /// Queues the steps that build the program; `links` are opened once it has finished
    /// launching. Later calls do nothing.
    void start(const QList<QUrl>& links = {});

    /// A later start's handover: its links, or with none a request to come forward (the
    /// settings window opens when no window of the program shows).
    void takeHandover(const QList<QUrl>& links);

    /// Whether every step has run and the desktop has finished launching the shell.
    bool isBuilt() const { return m_launched; }
    /// The shell, once built.
    QuilloraApp* app() const { return m_app.get(); }
    /// The desktop, once its step ran.
    sim::SimDesktop* desktop() const { return m_desktop.get(); }

    /// The names of the steps, in the order they run.
    static QStringList stepNames();

Q_SIGNALS:
    /// A step ran (its name, as `stepNames` lists it).
    void stepDone(const QString& name);
    /// The last step ran: the shell exists and has the links handed over so far.
    void built();

private:
    struct Step {
        QString name;
        void (Program::*run)();
    };
    static const std::vector<Step>& steps();
    void runStep(std::size_t index);
    void buildDesktop();
    void buildServices();
    void buildShell();
    void deliver(const QList<QUrl>& links);

    Scheduler& m_scheduler;
    Clock& m_clock;
    Options m_options;
    std::unique_ptr<NotificationCenter> m_notifications;
    std::unique_ptr<WorkQueue> m_defaultsWriter;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<sim::SimDesktop> m_desktop;
    std::unique_ptr<sim::SimHostKeyboard> m_hostKeyboard;
    std::unique_ptr<SimWebTransport> m_web;
    std::unique_ptr<QuilloraApp> m_app;
    bool m_started = false;
    bool m_launched = false;
    QList<QUrl> m_launchLinks;
    /// Handovers that came before the shell existed, in order.
    QList<QList<QUrl>> m_pendingHandovers;
};

} // namespace quillora
