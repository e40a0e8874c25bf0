#include "text_of.h"

#include <cstdio>

namespace test_support {

std::string printable(std::u16string_view units, backslash mode) {
    std::string out;
    for (const char16_t unit : units) {
        if (unit >= 0x20 && unit < 0x7F && !(mode == backslash::escaped && unit == u'\\')) {
            out.push_back(static_cast<char>(unit));
        } else {
            // An escape takes six characters and the terminator, 7 of the 8 bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
            out += escaped;
        }
    }
    return out;
}

std::string hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

}  // namespace test_support
