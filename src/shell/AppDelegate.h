#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace quillora {

class AppState;

namespace platform {
class Application;
}

/// Receives the desktop's application events: launch finished, reopen and URLs to open. Holds
/// the composition root weakly; a callback that finds none does nothing with it.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(platform::Application& application, QObject* parent = nullptr);

    /// Set by the entry once the root exists.
    QPointer<AppState> appState;

    /// Applies the program's icon, then starts the root.
    void applicationDidFinishLaunching();
    /// Without a visible window of the program, opens the settings window. Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    /// Hands each URL, in order, to the root's deep-link handling; logs one that names nothing
    /// the program opens and drops it.
    void applicationOpenUrls(const QList<QUrl>& urls);

private:
    platform::Application& m_application;
};

} // namespace quillora
