#pragma once

namespace quillora {

/// Why a browser scripting request failed. Thrown by `BrowserTabAppleEvents::send` and returned by
/// the scripting layer.
struct BrowserTabScriptingError {
    enum class Kind {
        /// An Apple-event or system error number, or one of the scripting layer's own (-1 an
        /// unusable window id, -1700 a value of an unexpected shape, -1728 no front window or tab).
        failed,
        /// The user has not allowed, or has refused, Automation of this browser.
        automationDenied,
        /// The browser process is gone, or is not the browser it was taken for.
        notRunning,
    };

    Kind kind = Kind::failed;
    int code = 0; ///< the number of `failed`; 0 otherwise

    static BrowserTabScriptingError failed(int code) { return {Kind::failed, code}; }
    static BrowserTabScriptingError automationDenied() { return {Kind::automationDenied, 0}; }
    static BrowserTabScriptingError notRunning() { return {Kind::notRunning, 0}; }

    /// The error for a non-zero Apple-event error number: -1743 and -1744 are `automationDenied`,
    /// -600 and -609 `notRunning`, anything else `failed` with the number.
    static BrowserTabScriptingError fromAppleEventError(int code);

    bool operator==(const BrowserTabScriptingError&) const = default;
};

} // namespace quillora
