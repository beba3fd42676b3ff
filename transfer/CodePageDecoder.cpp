#include "transfer/CodePageDecoder.h"

namespace {

textcore::MultiByteForm FormOf(UINT codePage) {
    textcore::MultiByteForm form;
    const UINT actual = codePage == CP_ACP ? GetACP() : codePage;
    if (actual == CP_UTF8) {
        form.utf8 = true;
        return form;
    }
    CPINFO info{};
    if (!GetCPInfo(actual, &info) || info.MaxCharSize < 2) return form;
    // Pairs of bounds, ended by a pair of zeros.
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
        for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1] && b < 256; ++b) form.lead[b] = true;
    return form;
}

}  // namespace

CodePageDecoder::CodePageDecoder(UINT codePage) : MultiByteDecoder(FormOf(codePage)), m_codePage(codePage) {}

void CodePageDecoder::Convert(const unsigned char* data, std::size_t size, std::u16string& out) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const int length = MultiByteToWideChar(m_codePage, 0, bytes, static_cast<int>(size), nullptr, 0);
    if (length <= 0) return;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(length));
    MultiByteToWideChar(m_codePage, 0, bytes, static_cast<int>(size), reinterpret_cast<wchar_t*>(&out[at]), length);
}

CodePageEncoder::CodePageEncoder(UINT codePage) : m_codePage(codePage == CP_ACP ? GetACP() : codePage) {}

// UTF-7, UTF-8 and the stateful code pages take no flags at all.
DWORD CodePageEncoder::Flags() const {
    const UINT cp = m_codePage;
    const bool noFlags =
        cp == CP_UTF7 || cp == CP_UTF8 || cp == 42 || (cp >= 50220 && cp <= 50229) || (cp >= 57002 && cp <= 57011);
    return noFlags ? 0 : WC_NO_BEST_FIT_CHARS;
}

bool CodePageEncoder::Holds(std::u16string_view text) {
    if (text.empty()) return true;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    if (m_codePage == CP_UTF8)
        return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, length, nullptr, 0, nullptr, nullptr) > 0;
    BOOL usedDefault = FALSE;
    const DWORD flags = Flags();
    const int bytes =
        WideCharToMultiByte(m_codePage, flags, wide, length, nullptr, 0, nullptr, flags ? &usedDefault : nullptr);
    return bytes > 0 && !usedDefault;
}

bool CodePageEncoder::Append(std::string& out, std::u16string_view text) {
    if (text.empty()) return true;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(m_codePage, Flags(), wide, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(bytes));
    if (WideCharToMultiByte(m_codePage, Flags(), wide, length, &out[at], bytes, nullptr, nullptr) != bytes) {
        out.resize(at);
        return false;
    }
    return true;
}
