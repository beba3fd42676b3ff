/*
 * Converts between UTF-16 and the system's ANSI code page with the Win32 calls, each made once to
 * learn the size and once to fill the buffer. Decode converts everything, while Encode shortens
 * the text until its bytes fit the caller's limit.
 */
#include "AcpCodec.h"

#include <windows.h>

namespace {

class AcpCodec final : public pbcore::AnsiCodec {
public:
    std::u16string Decode(std::string_view bytes) const override {
        // The Win32 call treats a length of zero as an error, so empty input is answered here.
        if (bytes.empty()) return {};
        int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        if (n <= 0) return {};
        std::wstring w(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &w[0], n);
        return std::u16string(w.begin(), w.end());
    }

    std::string Encode(std::u16string_view text, size_t maxBytes) const override {
        std::wstring w(text.begin(), text.end());
        size_t units = w.size();
        // Drops whole characters from the end until the text fits.
        while (units > 0) {
            // The size is measured anew each round because a character may take more than one
            // byte: five two-byte characters with a limit of 7 shrink to three, 6 bytes.
            int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(units), nullptr, 0, nullptr, nullptr);
            if (n > 0 && static_cast<size_t>(n) <= maxBytes) {
                std::string out(static_cast<size_t>(n), '\0');
                WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(units), &out[0], n, nullptr, nullptr);
                return out;
            }
            --units;
            // w[units] is the unit just dropped. If it was the second half of a surrogate pair,
            // the first half goes too.
            if (units > 0 && w[units] >= 0xDC00 && w[units] <= 0xDFFF && w[units - 1] >= 0xD800 &&
                w[units - 1] <= 0xDBFF)
                --units;
        }
        return {};
    }
};

}  // namespace

const pbcore::AnsiCodec& SystemAnsiCodec() {
    static const AcpCodec codec;
    return codec;
}
