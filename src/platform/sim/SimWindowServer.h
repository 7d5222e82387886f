#pragma once

#include "platform/Types.h"
#include "platform/WindowServer.h"

#include <QImage>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QVariantMap>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace quillora::sim {

class SimPermissions;
class SimRecorder;

/// The window server of the simulated desktop: a front-to-back list of windows with their own
/// numbers, and an image per window for captures. Scenario calls and the simulated
/// Accessibility (raising, minimising) change the list; the program only reads it.
///
/// As on the real desktop, window names are left out of the list while this process may not
/// record the screen, and captures give nothing then. Thread-safe.
class SimWindowServer final : public platform::WindowServer {
public:
    /// One window-server window as the scenario describes it.
    struct Window {
        quint32 number = 0; ///< 0 when added: a fresh number is given
        platform::ProcessID ownerPID = 0;
        QString ownerName;
        int layer = 0;
        QRectF bounds;
        std::optional<double> alpha = 1.0; ///< none: the key is left out
        std::optional<QString> name; ///< none: the key is left out
        std::optional<bool> isOnscreen = true; ///< none: the key is left out
        /// Raw values that replace or add keys of the entry (to write malformed entries).
        QVariantMap overrides;
        /// Keys left out of the entry.
        QStringList removedKeys;
        /// The window's content at one pixel per point; a null image captures as a simple drawn
        /// window of the bounds' size.
        QImage image;
        /// Draws the window's content at each capture, at the size asked for, instead of `image`
        /// (a browser window shows whatever tab it has painted by then). Called without the
        /// window server's lock held.
        std::function<QImage(const QSize&)> content;
        bool capturable = true;
    };

    SimWindowServer(SimRecorder& recorder, const SimPermissions& permissions);

    /// Honours `ListOptionIncludingWindow` (that window alone, whatever else is asked),
    /// `ListOptionOnScreenOnly` and `ListExcludeDesktopElements` (windows on a negative layer).
    std::optional<QVariant> copyWindowInfo(quint32 listOptions, quint32 relativeToWindow) const override;
    /// Captures single windows (`ListOptionIncludingWindow`); records "capture-window <number>".
    /// Without `ImageBoundsIgnoreFraming` the image carries a 20-point shadow margin on every
    /// side, without `ImageNominalResolution` it has two pixels per point.
    QImage createImage(const QRectF& screenBounds, quint32 listOption, quint32 windowID,
                       quint32 imageOptions) const override;
    /// Records "request-screen-capture-access" and answers the permission as it stands: the
    /// prompt grants nothing by itself; a test grants access later through the permissions.
    bool requestScreenCaptureAccess() override;

    // Scenario API.
    /// Adds a window behind those already listed and returns its number.
    quint32 addWindow(Window window);
    bool removeWindow(quint32 number);
    /// Removes every window of a process.
    void removeWindows(platform::ProcessID pid);
    std::optional<Window> window(quint32 number) const;
    /// Front to back.
    QList<Window> windows() const;
    bool updateWindow(quint32 number, const std::function<void(Window&)>& change);
    /// Returns whether the window moved (it was listed, behind another).
    bool bringToFront(quint32 number);
    /// Moves the windows of `pid` in front of all others, keeping their order among themselves,
    /// as the desktop stacks the windows of the application in front.
    void bringApplicationToFront(platform::ProcessID pid);
    void setOnscreen(quint32 number, bool onscreen);
    /// Where the desktop puts a new window of `size` (at most the visible frame's): in the
    /// middle of the main screen's visible frame (the first of `screens`; a 1440 × 900 area
    /// without any), moved down and to the right, a step at a time, while an ordinary window on
    /// screen has its corner at that very spot, as new windows cascade; back at the area's
    /// top-left corner when the next step would leave the area.
    QRectF newWindowFrame(const QSizeF& size, const QList<platform::Screen>& screens) const;
    void setBounds(quint32 number, const QRectF& bounds);
    void setImage(quint32 number, const QImage& image);
    /// See `Window::content`; an empty function captures `image` again.
    void setContent(quint32 number, std::function<QImage(const QSize&)> content);
    /// Off: captures of the window fail (a null image).
    void setCapturable(quint32 number, bool capturable);
    /// The window list cannot be read: `copyWindowInfo` gives nothing.
    void setListUnavailable(bool unavailable);
    /// `copyWindowInfo` answers with this value instead of the list (none: the list again).
    void setRawList(std::optional<QVariant> raw);

    // Holding captures, so that a test sees the captures that run at the same time.
    /// On: every capture, once recorded, waits until a test releases it. Off: the waiting ones go on.
    void setHoldsCaptures(bool holds);
    /// Blocks until `count` captures wait (true), or `timeoutMs` passed (false). Any thread.
    bool waitForHeldCaptures(int count, int timeoutMs = 5000) const;
    /// Lets `count` of the waiting captures go on, the earliest first.
    void releaseHeldCaptures(int count);
    /// The most captures that ran at the same time, the held ones included.
    int mostConcurrentCaptures() const;

private:
    QVariantMap entry(const Window& window, bool withNames) const;
    int indexOf(quint32 number) const;
    /// Marks a capture as running for its scope; waits while captures are held.
    class CaptureGate;

    SimRecorder& m_recorder;
    const SimPermissions& m_permissions;
    mutable QMutex m_mutex;
    QList<Window> m_windows;
    quint32 m_nextNumber = 100;
    bool m_unavailable = false;
    std::optional<QVariant> m_raw;

    // The capture gate, apart from `m_mutex` so that a held capture blocks no other call.
    mutable std::mutex m_gateMutex;
    mutable std::condition_variable m_gateChanged;
    bool m_holdsCaptures = false;
    mutable quint64 m_nextHeldCapture = 0; ///< the turn the next capture to wait takes
    quint64 m_releasedCaptures = 0; ///< turns below this one may go on
    mutable int m_runningCaptures = 0;
    mutable int m_mostConcurrentCaptures = 0;
};

} // namespace quillora::sim
