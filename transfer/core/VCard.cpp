#include "VCard.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace textcore {

namespace {

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool StartsNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::u16string LowerCopy(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = Lower(c);
    return out;
}

bool IsLineEnd(char16_t c) {
    return c == u'\r' || c == u'\n';
}

// The place of the first line at or after `from` that starts with `word`
// (without regard to case), or npos. `midLine`: the text starts inside a
// line, so its first place starts none.
std::size_t FindLineStarting(std::u16string_view text, std::size_t from, std::u16string_view word,
                             bool midLine = false) {
    std::size_t at = from;
    while (at < text.size()) {
        if ((at == 0 ? !midLine : IsLineEnd(text[at - 1])) && StartsNoCase(text.substr(at), word)) return at;
        const std::size_t next = text.find_first_of(u"\r\n", at);
        if (next == std::u16string_view::npos) break;
        at = next + 1;
    }
    return std::u16string_view::npos;
}

// One content line: [group.]NAME[;param...]:value.
struct Property {
    std::u16string name;                // lower case, without its group
    std::vector<std::u16string> types;  // lower case: TYPE values and bare 2.1 parameters
    std::u16string charset;             // lower case
    bool quotedPrintable = false;
    // 1 (most preferred) to 100 as vCard 4.0 ranks PREF=n; TYPE=pref of
    // 3.0 and 2.1 is 1; without either, 101.
    int preference = 101;
    std::u16string_view value;  // raw, still escaped
};

void AddTypes(Property& p, std::u16string_view list) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(u',', start);
        std::u16string_view one = list.substr(start, comma == std::u16string_view::npos ? list.npos : comma - start);
        while (!one.empty() && one.front() == u'"') one.remove_prefix(1);
        while (!one.empty() && one.back() == u'"') one.remove_suffix(1);
        if (!one.empty()) {
            std::u16string type = LowerCopy(one);
            if (type == u"pref") p.preference = std::min(p.preference, 1);
            p.types.push_back(std::move(type));
        }
        if (comma == std::u16string_view::npos) break;
        start = comma + 1;
    }
}

bool ParseProperty(std::u16string_view line, Property& p) {
    // The value starts after the first colon outside a quoted parameter.
    bool quoted = false;
    std::size_t colon = std::u16string_view::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == u'"') quoted = !quoted;
        if (line[i] == u':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::u16string_view::npos) return false;
    p.value = line.substr(colon + 1);
    const std::u16string_view head = line.substr(0, colon);
    std::size_t semicolon = head.find(u';');
    std::u16string_view name = head.substr(0, semicolon);
    const std::size_t dot = name.rfind(u'.');
    if (dot != std::u16string_view::npos) name.remove_prefix(dot + 1);
    p.name = LowerCopy(name);
    while (semicolon != std::u16string_view::npos) {
        std::size_t next = semicolon + 1;
        quoted = false;
        while (next < head.size() && (head[next] != u';' || quoted)) {
            if (head[next] == u'"') quoted = !quoted;
            ++next;
        }
        const std::u16string_view param = head.substr(semicolon + 1, next - semicolon - 1);
        const std::size_t equals = param.find(u'=');
        if (equals == std::u16string_view::npos) {
            // vCard 2.1 names types and encodings bare: TEL;WORK;FAX.
            if (EqualsNoCase(param, u"quoted-printable"))
                p.quotedPrintable = true;
            else
                AddTypes(p, param);
        } else {
            const std::u16string_view key = param.substr(0, equals);
            const std::u16string_view value = param.substr(equals + 1);
            if (EqualsNoCase(key, u"type")) {
                AddTypes(p, value);
            } else if (EqualsNoCase(key, u"encoding")) {
                p.quotedPrintable |= EqualsNoCase(value, u"quoted-printable");
            } else if (EqualsNoCase(key, u"charset")) {
                p.charset = LowerCopy(value);
            } else if (EqualsNoCase(key, u"pref")) {
                int rank = 0;
                for (char16_t c : value) {
                    if (c < u'0' || c > u'9' || rank > 100) break;
                    rank = rank * 10 + (c - u'0');
                }
                p.preference = std::min(p.preference, rank >= 1 && rank <= 100 ? rank : 100);
            }
        }
        semicolon = next < head.size() ? next : std::u16string_view::npos;
    }
    return true;
}

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// A QUOTED-PRINTABLE part: =XX are bytes in the property's character set.
std::u16string DecodeQuotedPrintable(std::u16string_view text, const std::u16string& charset, Decoder& fallback) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'=' && i + 2 < text.size() + 0 && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else {
            // Not encoded although it should be: keep the character.
            AppendUtf8(bytes, std::u16string_view(&text[i], 1));
        }
    }
    Utf8Decoder utf8(kUndecodable);
    Latin1Decoder latin1;
    Decoder* decoder = &fallback;
    if (charset == u"utf-8" || charset == u"utf8")
        decoder = &utf8;
    else if (charset == u"iso-8859-1" || charset == u"latin1" || charset == u"us-ascii")
        decoder = &latin1;
    std::u16string out;
    decoder->Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), true, out);
    return out;
}

// The parts of a structured value (N, ORG), split at semicolons that no
// backslash escapes; each still escaped.
std::vector<std::u16string_view> Components(std::u16string_view value) {
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\') {
            ++i;
        } else if (value[i] == u';') {
            parts.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(value.substr(start));
    return parts;
}

// Escapes undone; a line break (escaped or real) becomes a blank, as
// entry fields are one line.
std::u16string Unescape(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            c = text[++i];
            if (c == u'n' || c == u'N') c = u' ';
        } else if (IsLineEnd(c)) {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            c = u' ';
        }
        out += c;
    }
    return out;
}

std::u16string TextOf(const Property& p, std::u16string_view part, Decoder& fallback) {
    if (p.quotedPrintable) return Unescape(DecodeQuotedPrintable(part, p.charset, fallback));
    return Unescape(part);
}

bool HasType(const Property& p, std::u16string_view type) {
    return std::find(p.types.begin(), p.types.end(), type) != p.types.end();
}

// A tel: URI keeps only its number: tel:+1-555-0100;ext=7 is +1-555-0100.
std::u16string TelephoneNumber(std::u16string text) {
    if (StartsNoCase(text, u"tel:")) {
        text.erase(0, 4);
        const std::size_t parameters = text.find(u';');
        if (parameters != std::u16string::npos) text.resize(parameters);
    }
    return text;
}

bool IsBlankText(const std::u16string& text) {
    return text.find_first_not_of(u" \t") == std::u16string::npos;
}

}  // namespace

bool LooksLikeVCard(std::u16string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t' || IsLineEnd(text[at]) || text[at] == 0xFEFF))
        ++at;
    return StartsNoCase(text.substr(at), u"begin:vcard");
}

Contact ParseVCard(std::u16string_view card, Decoder& qpFallback) {
    Contact contact;
    std::u16string fromN;
    bool version21 = false;
    // Best rank seen so far; lower is better.
    // The kind first, then the preference: (kind rank) * 1000 + PREF.
    int faxRank = 99999, phoneRank = 99999;
    int emailPreference = 1000;

    std::u16string line;
    std::size_t at = 0;
    while (at < card.size()) {
        // One logical line: folded lines joined (their break and, but in
        // 2.1, the blank that starts them removed), and in a
        // QUOTED-PRINTABLE value lines that end in a soft break "=".
        std::size_t end = card.find_first_of(u"\r\n", at);
        if (end == std::u16string_view::npos) end = card.size();
        line.assign(card.substr(at, end - at));
        std::size_t next = end;
        for (;;) {
            std::size_t after = next;
            if (after < card.size() && card[after] == u'\r') ++after;
            if (after < card.size() && card[after] == u'\n') ++after;
            if (after >= card.size()) {
                next = after;
                break;
            }
            const bool folded = card[after] == u' ' || card[after] == u'\t';
            const bool softBreak =
                !line.empty() && line.back() == u'=' && line.find(u':') != std::u16string::npos &&
                LowerCopy(line.substr(0, line.find(u':'))).find(u"quoted-printable") != std::u16string::npos;
            if (!folded && !softBreak) {
                next = after;
                break;
            }
            std::size_t lineEnd = card.find_first_of(u"\r\n", after);
            if (lineEnd == std::u16string_view::npos) lineEnd = card.size();
            if (softBreak) {
                line.pop_back();
                line.append(card.substr(after, lineEnd - after));
            } else {
                line.append(card.substr(after + (version21 ? 0 : 1), lineEnd - after - (version21 ? 0 : 1)));
            }
            next = lineEnd;
        }
        at = next;

        Property p;
        if (!ParseProperty(line, p)) continue;
        if (p.name == u"version") {
            version21 = p.value.substr(0, 3) == u"2.1";
        } else if (p.name == u"fn") {
            if (contact.values[kValueName].empty()) contact.values[kValueName] = TextOf(p, p.value, qpFallback);
        } else if (p.name == u"n") {
            if (fromN.empty()) {
                const auto parts = Components(p.value);
                const std::u16string family = TextOf(p, parts[0], qpFallback);
                const std::u16string given = parts.size() > 1 ? TextOf(p, parts[1], qpFallback) : std::u16string();
                fromN = given;
                if (!given.empty() && !family.empty()) fromN += u' ';
                fromN += family;
            }
        } else if (p.name == u"org") {
            if (contact.values[kValueOrganisation].empty())
                contact.values[kValueOrganisation] = TextOf(p, Components(p.value)[0], qpFallback);
        } else if (p.name == u"tel") {
            // Kept as written (the writer writes a number as the book holds
            // it, edge blanks included); a blank one is none.
            const std::u16string number = TelephoneNumber(TextOf(p, p.value, qpFallback));
            if (IsBlankText(number)) continue;
            if (HasType(p, u"fax")) {
                const int kind = HasType(p, u"work") ? 0 : HasType(p, u"home") ? 1 : 2;
                const int rank = kind * 1000 + p.preference;
                if (rank < faxRank) {
                    faxRank = rank;
                    contact.values[kValueFax] = number;
                    contact.faxSource = kind == 0   ? FaxSource::Business
                                        : kind == 1 ? FaxSource::Home
                                                    : FaxSource::Other;
                }
            } else if (!HasType(p, u"pager")) {
                const bool voice =
                    HasType(p, u"voice") || p.types.empty() || (p.types.size() == 1 && p.types[0] == u"pref");
                const int rank = (HasType(p, u"work") ? 0 : voice ? 1 : 2) * 1000 + p.preference;
                if (rank < phoneRank) {
                    phoneRank = rank;
                    contact.values[kValuePhone] = number;
                }
            }
        } else if (p.name == u"email") {
            std::u16string address = TextOf(p, p.value, qpFallback);
            if (IsBlankText(address)) continue;
            // The most preferred: the lowest PREF, then the first.
            if (p.preference < emailPreference) {
                contact.values[kValueEmail] = std::move(address);
                emailPreference = p.preference;
            }
        } else if (EqualsNoCase(p.name, kMailboxProperty)) {
            contact.values[kValueMailbox] = TextOf(p, p.value, qpFallback);
        }
    }
    if (contact.values[kValueName].empty()) contact.values[kValueName] = fromN;
    return contact;
}

VCardReader::VCardReader(ByteSource& source, Encoding encoding, Decoder& ansi, std::size_t blockBytes,
                         std::size_t maxUnits)
    : m_source(source),
      m_encoding(encoding),
      m_ansi(ansi),
      m_maxUnits(maxUnits),
      m_block(std::max<std::size_t>(blockBytes, 8)) {}

std::size_t JoinFoldsInCharacters(unsigned char* data, std::size_t& size, bool final) {
    std::size_t i = 1;
    while (i < size) {
        if ((data[i] != '\r' && data[i] != '\n') || data[i - 1] < 0x80) {
            ++i;
            continue;
        }
        std::size_t p = i;
        if (data[p] == '\r') ++p;
        if (p < size && data[p] == '\n') ++p;
        if (p + 1 >= size) {
            // Not known yet whether a blank and the rest of the character
            // follow: held back with the byte before the break, which the
            // next look at it needs as this one did.
            if (!final && (p == size || data[p] == ' ' || data[p] == '\t')) return size - (i - 1);
            break;
        }
        if ((data[p] == ' ' || data[p] == '\t') && (data[p + 1] & 0xC0) == 0x80) {
            std::memmove(data + i, data + p + 1, size - p - 1);
            size -= p + 1 - i;
            continue;
        }
        i = p;
    }
    // A break at the start of the next block needs the byte before it too.
    return !final && size > 0 && data[size - 1] >= 0x80 ? 1 : 0;
}

bool VCardReader::Fill() {
    if (m_atEnd) return true;
    std::size_t got = 0;
    if (!m_source.Read(m_block.data() + m_carry, m_block.size() - m_carry, got)) return false;
    const std::size_t available = m_carry + got;
    const bool final = got == 0;
    std::size_t skip = 0;
    if (!m_started) {
        if (!final && available < 3) {
            m_carry = available;
            return true;
        }
        m_started = true;
        // The mark says the encoding; the one given holds for a file without.
        const EncodingChoice mark = DetectEncoding(m_block.data(), available, m_encoding == Encoding::Utf8);
        skip = mark.markLength;
        m_decoder = skip == 0 && m_encoding == Encoding::Undecided
                        ? &m_deciding
                        : &DecoderFor(skip > 0 ? mark.encoding : m_encoding, m_ansi);
    }
    std::size_t size = available - skip;
    const bool utf8Bytes = m_decoder == &DecoderFor(Encoding::Utf8, m_ansi) ||
                           (m_decoder == &m_deciding && m_deciding.Decided() != Encoding::Ansi);
    const std::size_t held = utf8Bytes ? JoinFoldsInCharacters(m_block.data() + skip, size, final) : 0;
    const std::size_t used = m_decoder->Decode(m_block.data() + skip, size - held, final, m_text);
    m_carry = size - used;
    if (m_carry > 0) std::memmove(m_block.data(), m_block.data() + skip + used, m_carry);
    m_atEnd = final;
    return true;
}

VCardReader::Step VCardReader::Next() {
    static constexpr std::u16string_view kBegin = u"BEGIN:VCARD";
    static constexpr std::u16string_view kEnd = u"END:VCARD";
    for (;;) {
        if (m_skipping) {
            const std::size_t end = FindLineStarting(m_text, m_scanned, kEnd, m_midLine);
            if (end == std::u16string::npos) {
                if (m_atEnd) {
                    m_text.clear();
                    m_skipping = false;
                    return Step::TooLong;
                }
                KeepTail(kEnd.size());
                if (!Fill()) return Step::ReadFailed;
                continue;
            }
            m_text.erase(0, end + kEnd.size());
            m_midLine = true;  // the rest of the END line
            m_scanned = 0;
            m_skipping = false;
            return Step::TooLong;
        }
        const std::size_t begin = FindLineStarting(m_text, 0, kBegin, m_midLine);
        if (begin == std::u16string::npos) {
            if (m_atEnd) return Step::End;
            KeepTail(kBegin.size());
            if (!Fill()) return Step::ReadFailed;
            continue;
        }
        if (begin > 0) m_text.erase(0, begin);
        m_midLine = false;
        m_scanned = 0;
        const std::size_t end = FindLineStarting(m_text, std::max<std::size_t>(m_scanned, 1), kEnd);
        // A card whose END line is missing ends where the next one begins:
        // it is read and counted, and the next card is not swallowed by it.
        const std::size_t nextBegin = FindLineStarting(m_text, std::max<std::size_t>(m_scanned, 1), kBegin);
        std::size_t cardEnd = std::u16string::npos;
        if (nextBegin != std::u16string::npos && (end == std::u16string::npos || nextBegin < end)) {
            cardEnd = nextBegin;
        } else if (end != std::u16string::npos) {
            // Complete once its line end is there (or the file ends).
            const std::size_t lineEnd = m_text.find_first_of(u"\r\n", end);
            if (lineEnd != std::u16string::npos || m_atEnd)
                cardEnd = lineEnd == std::u16string::npos ? m_text.size() : lineEnd;
        } else if (m_atEnd) {
            cardEnd = m_text.size();  // a last card without its END line
        }
        // Judged by the card's own length, so that it does not matter how
        // much of the file happens to have been read.
        if (cardEnd != std::u16string::npos && cardEnd > m_maxUnits) {
            ++m_number;
            m_text.erase(0, cardEnd);
            m_midLine = false;
            m_scanned = 0;
            return Step::TooLong;
        }
        if (cardEnd == std::u16string::npos) {
            if (m_text.size() > m_maxUnits) {
                ++m_number;
                m_skipping = true;
                m_scanned = m_text.size() > kEnd.size() + 1 ? m_text.size() - kEnd.size() - 1 : 0;
                continue;
            }
            // Lines already looked at hold no END; the last one may be cut.
            const std::size_t lastBreak = m_text.find_last_of(u"\r\n");
            m_scanned = lastBreak == std::u16string::npos ? 1 : lastBreak;
            if (!Fill()) return Step::ReadFailed;
            continue;
        }
        ++m_number;
        m_card = ParseVCard(std::u16string_view(m_text).substr(0, cardEnd), m_ansi);
        m_text.erase(0, cardEnd);  // from the END line's break: the next starts a line
        m_scanned = 0;
        return Step::Card;
    }
}

// Keeps of the text only what a line starting with a word of that length
// could still be: from the last line break on, or, without one near the
// end, nothing but the knowledge that the text goes on inside a line.
void VCardReader::KeepTail(std::size_t wordLength) {
    const std::size_t lastBreak = m_text.find_last_of(u"\r\n");
    if (lastBreak != std::u16string::npos && m_text.size() - lastBreak <= wordLength + 1) {
        m_text.erase(0, lastBreak);
        m_midLine = false;
    } else {
        const std::size_t keep = std::min(m_text.size(), wordLength);
        // What is kept cannot start a line unless a break comes before it.
        m_midLine = lastBreak == std::u16string::npos ? (m_midLine || m_text.size() > keep) : true;
        m_text.erase(0, m_text.size() - keep);
    }
    m_scanned = 0;
}

namespace {

// One property as its lines: folded so that no line holds more than 75
// octets, never inside a character.
// Text has its backslashes, commas and semicolons escaped; a phone number
// only its backslashes and semicolons, for a comma in it is a dialling pause
// that other readers keep as written (they would keep "\," too); a value
// given already escaped is written as it stands.
enum class Escape { Text, Phone, Done };

void AppendLine(std::string& out, std::string_view name, std::u16string_view value, Escape escape) {
    std::string line(name);
    line += ':';
    std::u16string escaped;
    for (char16_t c : value) {
        if (escape != Escape::Done && (c == u'\\' || c == u';' || (escape == Escape::Text && c == u',')))
            escaped += u'\\';
        if (c == u'\r' || c == u'\n') {
            escaped += u"\\n";
            continue;
        }
        escaped += c;
    }
    AppendUtf8(line, escaped);
    std::size_t at = 0;
    std::size_t room = 75;
    while (line.size() - at > room) {
        std::size_t cut = at + room;
        while (cut > at && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        out.append(line, at, cut - at);
        out += "\r\n ";
        at = cut;
        room = 74;  // the blank that starts a folded line counts
    }
    out.append(line, at, std::string::npos);
    out += "\r\n";
}

}  // namespace

void AppendVCard(std::string& out, const EntryValues& values) {
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    AppendLine(out, "FN", values[kValueName], Escape::Text);
    // N is required in 3.0; the entry has one name, kept whole as the family name.
    std::u16string n;
    for (char16_t c : values[kValueName]) {
        if (c == u'\\' || c == u',' || c == u';') n += u'\\';
        n += c;
    }
    n += u";;;;";
    AppendLine(out, "N", n, Escape::Done);
    if (!values[kValueOrganisation].empty()) AppendLine(out, "ORG", values[kValueOrganisation], Escape::Text);
    if (!values[kValueFax].empty()) AppendLine(out, "TEL;TYPE=WORK,FAX", values[kValueFax], Escape::Phone);
    if (!values[kValuePhone].empty()) AppendLine(out, "TEL;TYPE=WORK,VOICE", values[kValuePhone], Escape::Phone);
    if (!values[kValueEmail].empty()) AppendLine(out, "EMAIL;TYPE=INTERNET", values[kValueEmail], Escape::Text);
    if (!values[kValueMailbox].empty()) {
        std::string name;
        AppendUtf8(name, kMailboxProperty);
        AppendLine(out, name, values[kValueMailbox], Escape::Text);
    }
    out += "END:VCARD\r\n";
}

}  // namespace textcore
