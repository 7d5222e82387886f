/*
 * Forwards the platform application's launch, reopen and open-URL signals to the handlers below,
 * each of which checks the weakly held appState before using it.
 */
#include "shell/AppDelegate.h"

#include "common/ApplicationIcon.h"
#include "platform/Application.h"
#include "shell/AppState.h"

namespace quillora {

AppDelegate::AppDelegate(platform::Application& application, QObject* parent)
    : QObject(parent),
      m_application(application)
{
    connect(&application, &platform::Application::didFinishLaunching, this,
            &AppDelegate::applicationDidFinishLaunching);
    connect(&application, &platform::Application::reopenRequested, this, &AppDelegate::applicationShouldHandleReopen);
    connect(&application, &platform::Application::openUrlsRequested, this, &AppDelegate::applicationOpenUrls);
}

void AppDelegate::applicationDidFinishLaunching()
{
    // With no root yet, only the icon is applied and nothing is started.
    if (!appState) {
        ApplicationIcon::apply(m_application);
        return;
    }
    appState->applyApplicationIcon();
    appState->start();
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows && appState)
        appState->showSettings();
    return true;
}

void AppDelegate::applicationOpenUrls(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        // A link that is not a settings deep link is logged and skipped; the rest go to the root
        // only while it exists.
        if (!AppState::isSettingsDeepLink(url)) {
            qCInfo(lcShell, "Ignored the link %s: it names nothing the program opens.",
                   qPrintable(url.toDisplayString()));
            continue;
        }
        if (appState)
            appState->handleDeepLink(url);
    }
}

} // namespace quillora
