// vCard files (.vcf) as phones, mail programs and address books write them:
// versions 2.1 (bare type parameters, QUOTED-PRINTABLE values with their
// CHARSET), 3.0 and 4.0 (TYPE lists, folded lines, escapes, tel: URIs), many
// cards to a file. The reader takes from each card what an entry holds; the
// writer writes 3.0 that the reader (and other programs) read back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Contact.h"
#include "RecordReader.h"
#include "TextDecoding.h"

namespace textcore {

// The property that carries an entry's mailbox number, which vCard has no
// name for.
constexpr char16_t kMailboxProperty[] = u"X-NORVO-MAILBOX";

// Whether the text starts (after blanks and line ends) with BEGIN:VCARD.
bool LooksLikeVCard(std::u16string_view text);

// The contact of one card: the text from its BEGIN line to its END line.
// Name from FN, else from N (given and family name); organisation from the
// first part of ORG; fax number from a TEL whose types include fax, work
// before home before others; phone number from a work or voice TEL before
// the others; e-mail address from the preferred EMAIL, else the first.
// `qpFallback` decodes QUOTED-PRINTABLE bytes of a card that names no
// character set, or one this reader does not know.
Contact ParseVCard(std::u16string_view card, Decoder& qpFallback);

// Folded lines are joined where a writer folded inside a UTF-8 character (a
// line break and the blank that starts the next line between its bytes):
// those bytes are taken out before the text is decoded, so the character
// comes out whole in every version. Other folds are left to ParseVCard,
// which knows the card's version (2.1 keeps the blank). `size` becomes the
// bytes left; returns how many of them at the end wait for more data (with
// `final` clear): a break that may turn out to be such a fold, with the byte
// before it, or a last byte of a character that a break in the next block
// may follow.
std::size_t JoinFoldsInCharacters(unsigned char* data, std::size_t& size, bool final);

// Reads the cards of a file one after the other, with memory bounded by the
// block size and the longest card kept (a longer one, say with a large
// photo, is skipped and reported).
class VCardReader {
public:
    enum class Step { Card, TooLong, End, ReadFailed };

    // `decoder` decodes the file (its byte-order mark already known to
    // skip); QUOTED-PRINTABLE values without a known CHARSET use `ansi`.
    VCardReader(ByteSource& source, Encoding encoding, Decoder& ansi, std::size_t blockBytes = 64 * 1024,
                std::size_t maxUnits = 1024 * 1024);

    Step Next();
    const Contact& Card() const { return m_card; }
    // The number of the card last returned or skipped, from 1.
    std::size_t CardNumber() const { return m_number; }

private:
    bool Fill();
    void KeepTail(std::size_t wordLength);

    ByteSource& m_source;
    Encoding m_encoding;
    Decoder& m_ansi;
    DecidingDecoder m_deciding{m_ansi};
    Decoder* m_decoder = nullptr;
    std::size_t m_maxUnits;
    std::vector<unsigned char> m_block;
    std::size_t m_carry = 0;
    bool m_started = false;
    bool m_atEnd = false;
    bool m_skipping = false;  // inside a card too long to keep
    bool m_midLine = false;   // m_text starts inside a line
    std::u16string m_text;
    std::size_t m_scanned = 0;  // lines before this place hold no END
    Contact m_card;
    std::size_t m_number = 0;
};

// Appends the card of an entry in vCard 3.0: UTF-8, CRLF line ends, lines
// folded at 75 octets, text escaped; empty values are left out.
void AppendVCard(std::string& out, const EntryValues& values);

}  // namespace textcore
