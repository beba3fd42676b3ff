/*
 * Converts whole strings between UTF-8 and UTF-16 through textcore.
 */
#include "Utf.h"

#include "TextDecoding.h"

namespace nvpb {

std::string Utf8Of(std::u16string_view text) {
    std::string out;
    // Enough for ASCII only; other text may grow the string.
    out.reserve(text.size());
    textcore::AppendUtf8(out, text);
    return out;
}

std::u16string Utf16Of(std::string_view bytes) {
    std::u16string out;
    // A temporary decoder, so no state carries between calls.
    textcore::Utf8Decoder().Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), true, out);
    return out;
}

}  // namespace nvpb
