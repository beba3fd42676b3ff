/*
 * Gives messages their words for engine statuses and numbers, and turns a delimiter typed on the
 * command line into its characters; none of it keeps state.
 */
#include "Session.h"

#include "Damage.h"

namespace nvpb {

std::u16string U(const char* text) {
    return Utf16Of(text);
}

std::u16string Number(size_t n) {
    return Utf16Of(std::to_string(n));
}

std::u16string Reason(int status) {
    switch (status) {
    case storagecore::kNoEngine: return u"the phone book engine (nvfpd02.dll) could not be loaded";
    case storagecore::kPathNotNarrow:
    case PB_STATUS_NOT_FOUND: return u"no such file";
    case PB_STATUS_READ_ONLY: return u"the file cannot be written (read-only or no permission)";
    case PB_STATUS_WRONG_FORMAT: return u"not a phone book this program can read (a newer version?)";
    case PB_STATUS_CORRUPT: return u"not a phone book, or a damaged one";
    case PB_STATUS_WRITE_FAULT: return u"writing failed (disk full or network lost?)";
    case PB_STATUS_READ_FAULT: return u"reading failed";
    case PB_STATUS_BUSY: return u"in use by another editor beyond the retry time";
    case PB_STATUS_FULL: return u"the phone book is full (" + Number(entryrules::kMaxRecords) + u" entries and groups)";
    case PB_STATUS_OUT_OF_MEMORY: return u"out of memory";
    case PB_STATUS_CHANGED:
        return u"another editor changed the book meanwhile so that the change no longer holds; nothing was written";
    // A status without words of its own still shows its number, so a log can tell it apart.
    default: return U(("the engine reported status " + std::to_string(status)).c_str());
    }
}

bool ParseDelimiter(const std::u16string& text, std::u16string* out) {
    if (text == u"tab") {
        *out = u"\t";
        return true;
    }
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and stands for itself. Before a letter
        // other than t, r or n, or before a sign, it is dropped: "\;" gives ";".
        if (text[i] != u'\\' || i + 1 == text.size()) {
            *out += text[i];
            continue;
        }
        const char16_t c = text[++i];
        *out += c == u't' ? u'\t' : c == u'r' ? u'\r' : c == u'n' ? u'\n' : c;
    }
    // The limit applies after decoding: "\r\n" is typed with four characters and counts two. On
    // false, *out still holds what was decoded.
    return !out->empty() && out->size() <= 4;
}

std::u16string EngineReason(int status) {
    return Reason(status);
}

}  // namespace nvpb
