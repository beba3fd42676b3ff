// Text of old-format books is stored in the system's ANSI code page. The core
// keeps every text as UTF-16 and converts through this interface when it
// reads or writes an old-format file.
#pragma once

#include <string>
#include <string_view>

namespace pbcore {

class AnsiCodec {
public:
    virtual ~AnsiCodec() = default;
    virtual std::u16string Decode(std::string_view bytes) const = 0;
    // Encodes text, dropping whole characters from its end until it fits in
    // maxBytes.
    virtual std::string Encode(std::u16string_view text, size_t maxBytes) const = 0;
};

// Windows-1252, the ANSI code page of Western European systems; used where no
// system code page exists (the native tools and tests).
const AnsiCodec& Windows1252Codec();

}  // namespace pbcore
