#pragma once

#include <QLocale>
#include <QString>
#include <QVariantList>

namespace quillora {

/// Fills a printf-style localized string in the format syntax of our translation catalogs:
///
///   %@  %s          the argument's QVariant::toString() (a precision truncates: %.3@)
///   %d %i           signed integer          %u          unsigned integer
///   %x %X %o        hexadecimal / octal     %c %C       the argument as a code point
///   %f %e %g        floating point (also F, E, G; precision defaults to 6)
///   %%              a literal percent sign
///   %2$@, %1$lld    positional forms; the numbers count from 1
///
/// Flags - + space 0 # and ' (digit grouping), a width and a precision work as in printf.
/// Length modifiers (hh h l ll q L z t j) are accepted and ignored: the QVariant carries the
/// value at full width, so "%d" never truncates a 64-bit count.
///
/// Numbers use the locale's digits, decimal point and signs, and no group separators unless
/// the ' flag asks for them, as printf does.
///
/// The format is read once: text produced by an argument is never scanned again, so an
/// argument containing "%@" is output as is. A placeholder without a matching argument becomes
/// empty, and an unknown conversion is copied literally.
///
/// The format must be one of the program's own strings. Text from outside (window titles,
/// file names, anything a user typed) must only ever be passed as an argument, never as the
/// format: it would consume arguments meant for other placeholders.
QString formatPrintf(const QString& format, const QVariantList& args, const QLocale& locale = QLocale());

} // namespace quillora
