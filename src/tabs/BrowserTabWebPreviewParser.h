#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quillora {

/// Reads the beginning of a web page's HTML for two addresses: the page's preview image (Open
/// Graph and Twitter card meta tags, an image_src link) and its best icon (icon links, scored by
/// size, a touch icon above all). No document tree is built: start tags and their attributes are
/// read by two simple scans. Every address returned is absolute, http or https, and names a
/// public host (BrowserTabWebPreviewPolicy::isPrivateHost).
///
/// Pages are outside input: the scans run in time linear in the text whatever it holds (a regular
/// expression engine without its JIT backtracks quadratically on long unterminated runs), and
/// nothing in a page can make the parser fail. Pure functions, safe on any thread.
namespace BrowserTabWebPreviewParser {

struct Result {
    /// The page's preview image.
    std::optional<QUrl> imageURL;
    /// The page's chosen icon.
    std::optional<QUrl> iconURL;

    bool operator==(const Result&) const = default;
};

/// The page's preview image and icon, resolved against the base (the page's final URL).
Result parse(const QString& html, const QUrl& baseURL);

// The steps of `parse`, declared here so that tests can hold them against the expressions they
// stand for.

/// The text of every start tag with this name, in document order: what the case-insensitive
/// expression "<name\b[^>]*>" finds. A tag named metadata is not a meta tag, and a tag ends at
/// its first ">", even inside a quoted value.
QStringList tags(const QString& name, const QString& html);

/// The attributes of one tag's text, by lower-case name, the first occurrence of a name winning,
/// values decoded (`decodeEntities`): what the expression
/// ([a-zA-Z_:][-a-zA-Z0-9_:.]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)) finds. Attributes
/// without "=" are not read.
QHash<QString, QString> attributes(const QString& tagText);

/// The named and numeric references of "&", the double quote and the apostrophe, "&lt;" and
/// "&gt;" decoded in that order (so a doubly escaped "<" ends as "<"), then white space trimmed.
/// No other reference is decoded.
QString decodeEntities(const QString& text);

/// The value as an absolute URL against the base (relative, root-relative and scheme-relative
/// values take the missing parts from the base); nothing unless it is http or https with a
/// public host.
std::optional<QUrl> resolve(const QString& value, const QUrl& baseURL);

} // namespace BrowserTabWebPreviewParser

} // namespace quillora
