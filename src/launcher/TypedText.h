#pragma once

#include <QString>

namespace quillora {

/// What may be typed into the launcher's search: the character classes the panel's key monitor
/// and the root view's typing rules both judge by.
namespace TypedText {

/// Line feed, vertical tab, form feed, carriage return, next line and the line and paragraph
/// separators.
bool isNewline(char32_t c);
/// The control characters (U+0000 to U+001F, U+007F to U+009F).
bool isControl(char32_t c);
/// The private-use ranges, where the function, arrow and navigation keys report their
/// characters.
bool isPrivateUse(char32_t c);

/// Every character may be typed: none is private-use, a control character or a newline.
bool isPrintable(const QString& text);
bool hasControlCharacter(const QString& text);
/// `text` without the newlines at either end.
QString trimmedOfNewlines(const QString& text);

} // namespace TypedText

} // namespace quillora
