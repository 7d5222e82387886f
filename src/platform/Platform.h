#pragma once

#include <QStringList>

namespace quillora::platform {

class Accessibility;
class AppleEvents;
class Application;
class AudioProcesses;
class Displays;
class DistributedNotifications;
class EventTaps;
class HotKeys;
class InputSources;
class LoginItems;
class MediaKeys;
class Multitouch;
class FileManager;
class GestureEvents;
class GlobalEventMonitors;
class HardwareInfo;
class Haptics;
class Permissions;
class Pointer;
class Processes;
class SystemSound;
class Updater;
class StatusItem;
class UrlOpener;
class VideoPlayback;
class WindowServer;
class Workspace;

/// The operating-system services the program uses, bundled. Built once by the program's entry
/// (or a test) and handed down by reference; every member is set and outlives its users.
struct Platform {
    Workspace* workspace = nullptr;
    Displays* displays = nullptr;
    Pointer* pointer = nullptr;
    Permissions* permissions = nullptr;
    UrlOpener* urlOpener = nullptr;
    LoginItems* loginItems = nullptr;
    Processes* processes = nullptr;
    HotKeys* hotKeys = nullptr;
    FileManager* fileManager = nullptr;
    WindowServer* windowServer = nullptr;
    Accessibility* accessibility = nullptr;
    Updater* updater = nullptr;
    Application* application = nullptr;
    StatusItem* statusItem = nullptr;
    EventTaps* eventTaps = nullptr;
    SystemSound* systemSound = nullptr;
    InputSources* inputSources = nullptr;
    HardwareInfo* hardwareInfo = nullptr;
    GlobalEventMonitors* globalEventMonitors = nullptr;
    AppleEvents* appleEvents = nullptr;
    Haptics* haptics = nullptr;
    MediaKeys* mediaKeys = nullptr;
    AudioProcesses* audioProcesses = nullptr;
    DistributedNotifications* distributedNotifications = nullptr;
    VideoPlayback* videoPlayback = nullptr;
    GestureEvents* gestureEvents = nullptr;
    Multitouch* multitouch = nullptr;
};

/// The names of the members of `platform` left unset, in declaration order; empty when complete.
/// The composition root refuses an incomplete bundle at once, rather than failing at the first
/// call into the missing service.
QStringList missingMembers(const Platform& platform);

} // namespace quillora::platform
