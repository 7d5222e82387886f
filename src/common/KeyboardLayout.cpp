#include "common/KeyboardLayout.h"

namespace quillora {

const QHash<QChar, quint16>& KeyboardLayout::alphanumericKeyCodesByCharacter()
{
    // The standard ANSI key codes of the Mac keyboard: they name key positions, not characters,
    // which is why the table does not follow the alphabet.
    static const QHash<QChar, quint16> table{
        {u'a', 0},  {u's', 1},  {u'd', 2},  {u'f', 3},  {u'h', 4},  {u'g', 5},  {u'z', 6},  {u'x', 7},
        {u'c', 8},  {u'v', 9},  {u'b', 11}, {u'q', 12}, {u'w', 13}, {u'e', 14}, {u'r', 15}, {u'y', 16},
        {u't', 17}, {u'1', 18}, {u'2', 19}, {u'3', 20}, {u'4', 21}, {u'6', 22}, {u'5', 23}, {u'9', 25},
        {u'7', 26}, {u'8', 28}, {u'0', 29}, {u'o', 31}, {u'u', 32}, {u'i', 34}, {u'p', 35}, {u'l', 37},
        {u'j', 38}, {u'k', 40}, {u'n', 45}, {u'm', 46},
    };
    return table;
}

} // namespace quillora
