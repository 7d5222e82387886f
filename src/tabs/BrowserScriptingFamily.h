#pragma once

#include <QHashFunctions>

namespace quillora {

/// The Apple-event dialect a browser speaks: the Safari family names its tabs by position only,
/// the Chromium family also by a tab id of its own. Declared in this order.
enum class BrowserScriptingFamily { safari, chromium };

inline size_t qHash(BrowserScriptingFamily family, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(family), seed);
}

} // namespace quillora
