#pragma once
#include <cstdio>
#include <string>
#include <string_view>

// Readable UTF-16 in failure messages: ASCII as it is, the rest as \uXXXX.
inline std::string Show(std::u16string_view text) {
    std::string out = "\"";
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out + "\"";
}
