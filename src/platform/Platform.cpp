/*
 * Checks a Platform bundle for service pointers left unset and reports their names. One local
 * lambda tests each member against null and appends its name, and the checks run in the struct's
 * declaration order, so the list comes out in that order too.
 */
#include "platform/Platform.h"

namespace quillora::platform {

QStringList missingMembers(const Platform& platform)
{
    QStringList missing;
    // Taking each member as a const void* lets one check serve every service type; only null-ness
    // is tested and nothing is dereferenced.
    const auto check = [&missing](const void* member, const char* name) {
        if (!member)
            missing.append(QLatin1String(name));
    };
    check(platform.workspace, "workspace");
    check(platform.displays, "displays");
    check(platform.pointer, "pointer");
    check(platform.permissions, "permissions");
    check(platform.urlOpener, "urlOpener");
    check(platform.loginItems, "loginItems");
    check(platform.processes, "processes");
    check(platform.hotKeys, "hotKeys");
    check(platform.fileManager, "fileManager");
    check(platform.windowServer, "windowServer");
    check(platform.accessibility, "accessibility");
    check(platform.updater, "updater");
    check(platform.application, "application");
    check(platform.statusItem, "statusItem");
    check(platform.eventTaps, "eventTaps");
    check(platform.systemSound, "systemSound");
    check(platform.inputSources, "inputSources");
    check(platform.hardwareInfo, "hardwareInfo");
    check(platform.globalEventMonitors, "globalEventMonitors");
    check(platform.appleEvents, "appleEvents");
    check(platform.haptics, "haptics");
    check(platform.mediaKeys, "mediaKeys");
    check(platform.audioProcesses, "audioProcesses");
    check(platform.distributedNotifications, "distributedNotifications");
    check(platform.videoPlayback, "videoPlayback");
    check(platform.gestureEvents, "gestureEvents");
    check(platform.multitouch, "multitouch");
    // A bundle with only haptics and multitouch unset yields ["haptics", "multitouch"]; a complete
    // bundle yields an empty list.
    return missing;
}

} // namespace quillora::platform
