#pragma once

#include <QString>
#include <QtGlobal>

namespace quillora::platform {

/// Status of an operating-system call: 0 is success, negative values are errors.
using OSStatus = qint32;

/// Four-character codes ('keyb', 'core', signatures) as the system packs them: first char in the
/// high byte. Takes only a literal of exactly four characters, so a code of the wrong length does
/// not compile.
constexpr quint32 fourCharCode(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) | (quint32(quint8(code[2])) << 8)
        | quint32(quint8(code[3]));
}

/// The four characters of a code, for logs and the simulated desktop's records.
inline QString fourCharCodeText(quint32 code)
{
    const char chars[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return QString::fromLatin1(chars, 4);
}

} // namespace quillora::platform
