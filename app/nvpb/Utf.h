// UTF-8 and UTF-16 for the tool's arguments, its output and its file names.
#pragma once

#include <string>
#include <string_view>

namespace nvpb {

// Unpaired surrogates become U+FFFD.
std::string Utf8Of(std::u16string_view text);
// Invalid sequences become U+FFFD.
std::u16string Utf16Of(std::string_view bytes);

}  // namespace nvpb
