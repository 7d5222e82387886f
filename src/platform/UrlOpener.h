#pragma once

#include <QUrl>

namespace quillora::platform {

/// Opens a URL with the application the desktop chooses for it.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    /// Returns false when no application could open it.
    virtual bool open(const QUrl& url) = 0;
};

} // namespace quillora::platform
