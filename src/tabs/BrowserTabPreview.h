#pragma once

#include <QImage>

namespace quillora {

/// A picture of a tab, by where it came from: a screenshot of the browser window showing the tab,
/// the page's own preview image fetched over the web, or the site's icon.
struct BrowserTabPreview {
    enum class Kind { capture, pageImage, icon };

    Kind kind = Kind::icon;
    QImage image;

    bool operator==(const BrowserTabPreview&) const = default;

    static BrowserTabPreview capture(const QImage& image) { return {Kind::capture, image}; }
    static BrowserTabPreview pageImage(const QImage& image) { return {Kind::pageImage, image}; }
    static BrowserTabPreview icon(const QImage& image) { return {Kind::icon, image}; }
};

} // namespace quillora
