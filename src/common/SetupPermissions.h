#pragma once

#include "platform/Processes.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <optional>

namespace quillora {

namespace platform {
class UrlOpener;
}

/// The System Settings links of the permission setup, and the command-line probe mode through
/// which a running program reads its current Screen Recording access from a fresh child.
class SetupPermissions {
public:
    /// The command-line flag of the probe mode.
    static QString probeFlag();

    explicit SetupPermissions(platform::UrlOpener& urlOpener)
        : m_urlOpener(urlOpener)
    { }

    /// Opens the Privacy & Security pane at `anchor` ("Privacy_Accessibility", …). The older link
    /// form is tried first; the newer one only when the first does not open, and its own failure
    /// is not reported.
    void openPrivacyPane(const QString& anchor) const;

    /// Opens the Trackpad pane; nothing happens when it does not open.
    void openTrackpadSettings() const;

    /// The probe mode. When one of `arguments` is the probe flag, writes "granted" or "denied" (from
    /// `canCaptureScreen`, the pre-flight check, asked only then) and a line end to `out`, and
    /// returns the exit status the process ends with (0). Otherwise returns none at once and
    /// touches nothing. The entry calls it before building anything else.
    static std::optional<int> exitAfterProbeIfRequested(const QStringList& arguments,
                                                        const std::function<bool()>& canCaptureScreen,
                                                        std::FILE* out = stdout);

    /// Reads a probe child's answer: granted only when it exited with status 0 and printed, as
    /// valid UTF-8 and apart from white space at both ends, exactly "granted".
    static bool isGrantedProbeAnswer(const platform::ProcessRunResult& result);

private:
    platform::UrlOpener& m_urlOpener;
};

} // namespace quillora
