#pragma once

#include <QString>

#include <optional>

namespace quillora {

/// The front tab of a browser's front window, as the background recorder polls it.
struct BrowserTabActivity {
    /// The browser's scripting id of the front window.
    QString windowID;
    /// 1-based; always at least 1.
    int tabIndex = 1;
    /// The Chromium tab id; absent for Safari, or when the browser gave none as text.
    std::optional<QString> scriptingID;

    bool operator==(const BrowserTabActivity&) const = default;
};

} // namespace quillora
