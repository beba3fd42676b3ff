// vCard reading (versions, folding, escapes, quoted-printable, many cards,
// block edges, cards too long to keep) and writing (3.0 that reads back).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EmbeddedFiles.h"
#include "TestText.h"
#include "VCard.h"

using namespace textcore;

namespace {

struct Cards {
    std::vector<Contact> cards;
    std::vector<std::size_t> tooLong;  // numbers of the cards skipped
};

Cards ReadCards(std::string_view bytes, Encoding encoding = Encoding::Utf8, std::size_t block = 64 * 1024,
                std::size_t maxUnits = 1024 * 1024) {
    MemoryByteSource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    Latin1Decoder ansi;
    VCardReader reader(source, encoding, ansi, block, maxUnits);
    Cards out;
    for (;;) {
        const VCardReader::Step step = reader.Next();
        if (step == VCardReader::Step::End || step == VCardReader::Step::ReadFailed) break;
        if (step == VCardReader::Step::Card)
            out.cards.push_back(reader.Card());
        else
            out.tooLong.push_back(reader.CardNumber());
    }
    return out;
}

std::string Values(const Contact& c) {
    std::string out;
    for (const auto& v : c.values) out += Show(v) + " ";
    return out;
}

}  // namespace

TEST(VCardReader, PropertiesOfEachVersion) {
    struct Case {
        const char* what;
        std::string card;
        EntryValues want;
    } cases[] = {
        {"3.0 escapes, folding, N when no FN",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:O'Brien;Se\r\n \xc3\xa1n;;;\r\nORG:A\\, B\\; C\\\\D;Sales\r\n"
         "TEL;TYPE=work,fax:1\r\nEND:VCARD\r\n",
         {u"Se\u00e1n O'Brien", u"1", u"A, B; C\\D", u"", u"", u""}},
        {"4.0 tel: URI and PREF",
         "BEGIN:VCARD\nVERSION:4.0\nFN:A\nTEL;VALUE=uri;TYPE=\"fax\":tel:+1-555;ext=2\n"
         "EMAIL:x@a\nEMAIL;PREF=1:y@a\nEND:VCARD\n",
         {u"A", u"+1-555", u"", u"", u"y@a", u""}},
        {"2.1 bare types, quoted-printable soft break in Latin-1",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:Ren=E9 =\r\nDupont\r\n"
         "TEL;HOME;FAX:2\r\nTEL;FAX:3\r\nTEL;WORK;VOICE:4\r\nTEL;CELL:5\r\nEND:VCARD\r\n",
         {u"Ren\u00e9 Dupont", u"2", u"", u"4", u"", u""}},
        {"fax work before home before others, whatever the order",
         "BEGIN:VCARD\r\nFN:A\r\nTEL;TYPE=fax:3\r\nTEL;TYPE=home,fax:2\r\nTEL;TYPE=work,fax:1\r\nEND:VCARD\r\n",
         {u"A", u"1", u"", u"", u"", u""}},
        {"groups, lower-case names, escaped line break, the mailbox",
         "begin:vcard\r\nitem1.fn:A\\nB\r\nitem2.tel;type=FAX:1\r\nX-NORVO-MAILBOX:42\r\nend:vcard\r\n",
         {u"A B", u"1", u"", u"", u"", u"42"}},
        {"the last card without END", "BEGIN:VCARD\r\nFN:Last\r\nTEL;FAX:9", {u"Last", u"9", u"", u"", u"", u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Cards got = ReadCards(c.card);
        ASSERT_EQ(got.cards.size(), 1u);
        Contact want;
        want.values = c.want;
        EXPECT_EQ(Values(got.cards[0]), Values(want));
    }
}

// Reading in blocks of any size gives what one read gives: cards, folded
// lines and characters cut at every place.
TEST(VCardReader, BlockEdgesAnywhere) {
    for (const char* file : {"apple_30.vcf", "android_21.vcf", "contacts_40_lf.vcf"}) {
        SCOPED_TRACE(file);
        const std::string_view bytes = Fixture(file);
        const Cards whole = ReadCards(bytes);
        ASSERT_GE(whole.cards.size(), 2u);
        for (std::size_t block : {8u, 9u, 13u, 64u}) {
            const Cards parts = ReadCards(bytes, Encoding::Utf8, block);
            ASSERT_EQ(parts.cards.size(), whole.cards.size()) << block;
            for (std::size_t i = 0; i < whole.cards.size(); ++i)
                EXPECT_EQ(Values(parts.cards[i]), Values(whole.cards[i])) << block;
        }
    }
}

// A break folded inside a character is joined whatever block it falls at,
// also one after a whole character that a stray continuation byte follows.
TEST(VCardReader, FoldsInsideCharactersAtEveryBlockEdge) {
    const std::string_view bytes =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Am\xcc\xa0\r\t\x83x\r\n"
        "N:Bj\xc3\r\n \x85rk;;;;\r\nEND:VCARD\r\n";
    const Cards whole = ReadCards(bytes);
    ASSERT_EQ(1u, whole.cards.size());
    for (std::size_t block = 8; block <= bytes.size(); ++block) {
        const Cards parts = ReadCards(bytes, Encoding::Utf8, block);
        ASSERT_EQ(1u, parts.cards.size()) << block;
        EXPECT_EQ(Values(whole.cards[0]), Values(parts.cards[0])) << block;
    }
}

// A BEGIN or END that does not start its line is text, also where a block
// cuts the line just before it.
TEST(VCardReader, OnlyWholeLinesBeginAndEndCards) {
    const std::string text =
        "notes: see BEGIN:VCARD\r\nBEGIN:VCARD\r\nFN:A\r\nNOTE:xEND:VCARD\r\n"
        "TEL;FAX:1\r\nEND:VCARD\r\nxxxxxxxxxxxxxxxBEGIN:VCARD\r\nFN:B\r\nEND:VCARD\r\n";
    for (std::size_t block : {8u, 9u, 10u, 11u, 13u, 17u, 1024u}) {
        const Cards got = ReadCards(text, Encoding::Utf8, block);
        ASSERT_EQ(got.cards.size(), 1u) << block;
        EXPECT_EQ(Show(got.cards[0].values[kValueFax]), Show(u"1")) << block;
    }
}

TEST(VCardReader, ACardTooLongIsSkippedAndTheNextRead) {
    std::string text = "BEGIN:VCARD\r\nFN:Big\r\nPHOTO;ENCODING=b:";
    text += std::string(5000, 'A') + "\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:Small\r\nTEL;FAX:1\r\nEND:VCARD\r\n";
    const Cards got = ReadCards(text, Encoding::Utf8, 256, 1000);
    ASSERT_EQ(got.tooLong.size(), 1u);
    EXPECT_EQ(got.tooLong[0], 1u);
    ASSERT_EQ(got.cards.size(), 1u);
    EXPECT_EQ(Show(got.cards[0].values[kValueName]), Show(u"Small"));
    // Text outside cards is passed over.
    EXPECT_EQ(ReadCards("junk\r\nmore junk").cards.size(), 0u);
}

// What other writers do to the lines of a card, at every block edge: a fold
// between the bytes of a character ("\xc3\x85" is "\u00c5"), 2.1's folds
// that keep their blank, a card without its END line, and PREF ranks.
TEST(VCardReader, FoldsMissingEndsAndPreferences) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::u16string> names;
        std::u16string email;  // of the first card
    } cases[] = {
        {"3.0 fold inside a character",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xc3\r\n \x85sa\r\nEND:VCARD\r\n",
         {u"\u00c5sa"},
         u""},
        {"2.1 fold inside a character, LF",
         "BEGIN:VCARD\nVERSION:2.1\nFN:Zo\xc3\n\t\xab\nEND:VCARD\n",
         {u"Zo\u00eb"},
         u""},
        {"2.1 fold keeps its blank",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Anna\r\n Smith\r\nEND:VCARD\r\n",
         {u"Anna Smith"},
         u""},
        {"3.0 fold takes its blank away",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\n Smith\r\nEND:VCARD\r\n",
         {u"AnnaSmith"},
         u""},
        {"a card without END ends at the next BEGIN",
         "BEGIN:VCARD\r\nFN:Alice\r\nTEL;TYPE=FAX:1\r\nBEGIN:VCARD\r\nFN:Bob\r\nTEL;TYPE=FAX:2\r\nEND:VCARD\r\n",
         {u"Alice", u"Bob"},
         u""},
        {"the lowest PREF wins, wherever it stands",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nEMAIL:none@a\r\nEMAIL;PREF=2:second@a\r\nEMAIL;PREF=1:first@a\r\n"
         "EMAIL;PREF=3:third@a\r\nEND:VCARD\r\n",
         {u"A"},
         u"first@a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t block : {8u, 9u, 10u, 11u, 12u, 13u, 64u * 1024u}) {
            for (Encoding encoding : {Encoding::Utf8, Encoding::Undecided}) {
                const Cards got = ReadCards(c.file, encoding, block);
                ASSERT_EQ(got.cards.size(), c.names.size()) << block;
                for (std::size_t i = 0; i < c.names.size(); ++i)
                    EXPECT_EQ(Show(got.cards[i].values[kValueName]), Show(c.names[i])) << block;
                EXPECT_EQ(Show(got.cards[0].values[kValueEmail]), Show(c.email)) << block;
            }
        }
    }
}

TEST(VCardWriter, ThreeZeroThatReadsBack) {
    const EntryValues entries[] = {
        // Edge blanks, commas (a dialling pause in a fax number), semicolons
        // and backslashes in every value the book can hold.
        {u" Ann, B; C\\ ", u"*31#,,555 1234 ", u" Org; x, y\\ ", u" 1,2;3\\n ", u" a,b@x.org ", u"007"},
        {u"Smith, John; Jr. \\ \u00e9", u"+1 555 0100", u"Acme; Sales, Inc.", u"555 0101", u"j@acme.example", u"12"},
        {u"\u738b\u5c0f\u660e\u738b\u5c0f\u660e\u738b\u5c0f\u660e\u738b\u5c0f\u660e\u738b\u5c0f\u660e\u738b\u5c0f"
         u"\u660e\u738b\u5c0f\u660e\U0001F600",
         u"1", u"", u"", u"", u""},
        // The longest values an entry holds, in three-octet characters: the
        // lines fold twice, and a fold falls where a character would be cut.
        {std::u16string(31, u'\u00e9'), u"2", std::u16string(59, u'\u738b'), u"", u"", u""},
    };
    std::string file;
    for (const EntryValues& e : entries) AppendVCard(file, e);
    // Lines end in CR LF and hold at most 75 octets; a fold never cuts a
    // character (every line is valid UTF-8 by itself).
    std::size_t start = 0;
    while (start < file.size()) {
        const std::size_t end = file.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = file.substr(start, end - start);
        EXPECT_LE(line.size(), 75u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        std::u16string decoded;
        Utf8Decoder().Decode(reinterpret_cast<const unsigned char*>(line.data()), line.size(), true, decoded);
        EXPECT_EQ(decoded.find(u'\ufffd'), std::u16string::npos) << line;
        start = end + 2;
    }
    EXPECT_EQ(file.compare(0, 26, "BEGIN:VCARD\r\nVERSION:3.0\r\n"), 0);
    // Other readers keep a phone number's characters as written.
    EXPECT_NE(file.find("TEL;TYPE=WORK,FAX:*31#,,555 1234 \r\n"), std::string::npos) << file;
    const Cards back = ReadCards(file);
    ASSERT_EQ(back.cards.size(), std::size(entries));
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        Contact want;
        want.values = entries[i];
        EXPECT_EQ(Values(back.cards[i]), Values(want)) << i;
    }
}
