// The import from a file's first bytes to rows with verdicts: what is
// proposed for the files the common programs write, and that each of them,
// with the proposal untouched, gives the expected book.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EmbeddedFiles.h"
#include "ImportPipeline.h"
#include "TestRules.h"
#include "TestText.h"

using namespace textcore;

namespace {

// The order matters as much as the members: for a file without a header row the proposal takes its
// columns from this list, so the first value becomes the name and the second the fax number.
// HeaderRowOrNot compares the number of proposed columns with the size of this list.
const std::vector<Field> kDefaultTicked = {Field::Name,  Field::Fax,   Field::Organisation,
                                           Field::Phone, Field::Email, Field::Mailbox};

// Runs the proposal as for a file read in one go: the true says the bytes reach the end of the
// file. The tests of a partial read call ProposeSettings directly with false. The default file
// name has the extension of delimited text, so a test where the content alone should decide passes
// an empty name instead.
Proposal Propose(std::string_view bytes, std::u16string_view fileName = u"contacts.csv") {
    Latin1Decoder ansi;
    return ProposeSettings(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), true, fileName, ansi, {},
                           kDefaultTicked);
}

// What one run of ImportAll leaves behind: the rows in reading order with their final verdicts,
// the counters as they stood after the last row, and whether the source reported a read error.
struct Imported {
    std::vector<ImportRow> rows;
    ImportCounters counters;
    bool failed = false;
};

// Every row, the Ready ones "added" to an empty book.
Imported ImportAll(std::string_view bytes, const ImportSettings& settings, std::size_t maxRows = 100000) {
    MemoryByteSource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    Latin1Decoder ansi;
    const EntryRules rules = TestRules();
    // The pipeline works on the source, rules and decoder declared above, so all of them live in
    // this function until the last row is read. Only copies of rows and counters leave it.
    ImportPipeline pipeline(source, settings, rules, ansi);
    Imported out;
    ImportRow row;
    // The row limit is tested before Next is called, so a capped run does not read, and so does
    // not count, one row too many. In that case step keeps its old value, or none at all with a
    // limit of 0, which is why nothing after the loop looks at it.
    for (ImportPipeline::Step step;
         out.rows.size() < maxRows && (step = pipeline.Next(row)) != ImportPipeline::Step::End;) {
        // A read error ends the loop without storing a row, since this step brings none. The rows
        // and counters gathered up to then are still returned, and the test sees the error in the
        // flag.
        if (step == ImportPipeline::Step::ReadFailed) {
            out.failed = true;
            break;
        }
        // CountAdd plays the book's answer and turns the verdict Ready into Added, both in the row
        // and in the counters. It has to come before the push_back: the stored copy would
        // otherwise stay Ready, and the tests that look for Added rows would find none.
        if (row.verdict == Verdict::Ready) pipeline.CountAdd(row, kAddOk);
        out.rows.push_back(row);
    }
    // Taken after the loop, because CountAdd still changes the counters for the last row.
    out.counters = pipeline.Counters();
    return out;
}

// Puts all values of an entry into one string, so that one comparison covers the entry and a
// failure prints it whole. A blank follows empty values too, so a value that landed in the
// neighbouring field gives another string: "a" and nothing differs from nothing and "a".
std::string ShowValues(const EntryValues& v) {
    std::string out;
    for (const auto& s : v) out += Show(s) + " ";
    return out;
}

// One expected entry. The fixture table fills it by position, so the six texts keep the order
// name, fax, organisation, phone, email, mailbox, with the column kind the fax number came from
// behind them.
struct Entry {
    std::u16string name, fax, organisation, phone, email, mailbox;
    FaxSource source;
};

// Lines the expected texts up with the positions in EntryValues that kValueName, kValueFax and the
// others index. A swap here would make each fixture entry with differing values in the two places
// fail, although the import is unchanged.
EntryValues ValuesOf(const Entry& e) {
    return {e.name, e.fax, e.organisation, e.phone, e.email, e.mailbox};
}

}  // namespace

// Each fixture, imported with the proposed settings untouched, gives exactly
// these entries (the rows without a fax number left out and counted).
TEST(ImportFixtures, ProposedSettingsGiveTheExpectedBook) {
    using S = FaxSource;
    // For the vCard fixtures the delimiters and the header flag are mere fillers, since the loop
    // compares them for delimited files alone. Encoding::Undecided is a real expectation: the
    // proposal found nothing that settles the encoding and leaves it to the reading.
    struct Case {
        const char* file;
        FileKind kind;
        Encoding encoding;
        std::u16string field, record;
        bool header;
        std::vector<Entry> book;
        // How many records of the file have no fax number. They are missing from the book above
        // but still count as read, so both numbers are needed to account for the whole file.
        int noFax;
    } cases[] = {
        {"outlook_en_ansi.csv",
         FileKind::Delimited,
         Encoding::Ansi,
         u",",
         u"\r\n",
         true,
         {{u"Jos\u00e9 M\u00fcller", u"+49 30 1234-99", u"M\u00fcller & S\u00f6hne, Ltd", u"+49 30 1234-0",
           u"jose@mueller.example", u"", S::Business},
          {u"Anna Berg", u"555 0102", u"", u"", u"", u"", S::Other},
          {u"Acme Fax Services", u"(555) 0200", u"Acme Fax Services", u"", u"", u"", S::Business}},
         1},
        {"outlook_de_ansi.csv",
         FileKind::Delimited,
         Encoding::Ansi,
         u",",
         u"\r\n",
         true,
         {{u"J\u00fcrgen Gro\u00df", u"089 123456", u"B\u00e4ckerei Gro\u00df GmbH", u"089 123450",
           u"juergen@gross.example", u"", S::Business},
          {u"K\u00e4the \u00d6zt\u00fcrk", u"0711 998877", u"", u"", u"", u"", S::Home}},
         1},
        {"outlook_fr_utf8bom.csv",
         FileKind::Delimited,
         Encoding::Utf8,
         u";",
         u"\r\n",
         true,
         {{u"Fran\u00e7ois Lef\u00e8vre", u"01 42 00 00 01", u"Soci\u00e9t\u00e9 G\u00e9n\u00e9rale d'\u00c9tudes",
           u"01 42 00 00 00", u"f.lefevre@example.fr", u"", S::Business},
          {u"H\u00e9l\u00e8ne Dubois", u"04 72 00 00 09", u"", u"", u"", u"", S::Other}},
         0},
        {"excel_es_utf8.csv",
         FileKind::Delimited,
         Encoding::Utf8,
         u";",
         u"\r\n",
         true,
         {{u"\u00cd\u00f1igo Pe\u00f1a", u"+34 91 555 12 34", u"Compa\u00f1\u00eda Ib\u00e9rica S.A.",
           u"+34 91 555 12 00", u"inigo@iberica.example", u"", S::Business},
          {u"Luc\u00eda Ortega", u"93 555 77 88", u"Ortega y Asociados", u"", u"", u"", S::Business}},
         1},
        {"gmail_en_lf.csv",
         FileKind::Delimited,
         Encoding::Utf8,
         u",",
         u"\n",
         true,
         {{u"Priya Raman", u"+1 415 555 0199", u"Raman Consulting", u"+1 415 555 0100", u"priya@raman.example", u"",
           S::Business},
          {u"Zo\u00eb Kraus", u"030 555 0002", u"Kraus, Lindner & Partner", u"", u"", u"", S::Other}},
         1},
        {"thunderbird_de_lf.csv",
         FileKind::Delimited,
         Encoding::Utf8,
         u",",
         u"\n",
         true,
         {{u"Bj\u00f6rn \u00c5kesson", u"040 123 46", u"\u00c5kesson AB", u"040 123 45", u"bjorn@akesson.example", u"",
           S::Fax}},
         1},
        {"mac_cr_semicolon.csv",
         FileKind::Delimited,
         Encoding::Ansi,
         u";",
         u"\r",
         true,
         {{u"Harbour Logistics", u"+44 20 7946 0000", u"Harbour Ltd", u"+44 20 7946 0001", u"", u"", S::Fax},
          {u"Seaside Caf\u00e9", u"+44 1273 960000", u"", u"", u"", u"", S::Fax}},
         1},
        {"unicode_text_utf16le.txt",
         FileKind::Delimited,
         Encoding::Utf16Le,
         u"\t",
         u"\r\n",
         true,
         {{u"\u738b\u5c0f\u660e", u"+86 10 5555 0000", u"\u5317\u4eac\u8d38\u6613\u516c\u53f8", u"+86 10 5555 0001",
           u"wang@example.cn", u"", S::Fax},
          {u"\u0391\u03bb\u03ad\u03be\u03b7\u03c2 \u03a0\u03b1\u03c0\u03c0\u03ac\u03c2", u"+30 210 555 0000",
           u"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ae \u0391.\u0395.", u"", u"", u"", S::Fax}},
         0},
        {"bar_utf16be.txt",
         FileKind::Delimited,
         Encoding::Utf16Be,
         u"|",
         u"\n",
         true,
         {{u"Ram\u00f3n Garc\u00eda", u"+52 55 5555 0000", u"Garc\u00eda Hnos.", u"+52 55 5555 0001", u"", u"",
           S::Fax}},
         0},
        {"own_export_header.csv",
         FileKind::Delimited,
         Encoding::Undecided,
         u",",
         u"\r\n",
         true,
         {{u"Smith, John", u"555 1234", u"Acme", u"555 1000", u"john@acme.example", u"012", S::Fax},
          {u"Grace Hopper", u"+1 202 555 0100", u"", u"", u"", u"", S::Fax}},
         0},
        {"no_header_lf.csv",
         FileKind::Delimited,
         Encoding::Undecided,
         u",",
         u"\n",
         false,
         {{u"Ann Archer", u"555 0001", u"Archer Inc", u"555 0002", u"ann@archer.example", u"007", S::Fax},
          {u"Ben Baker", u"555 0003", u"", u"", u"", u"", S::Fax}},
         0},
        {"apple_30.vcf",
         FileKind::VCard,
         Encoding::Undecided,
         u",",
         u"\r\n",
         false,
         {{u"Yuki Nakamura", u"+81 3 5555 0001", u"Nakamura Trading, Inc.", u"+81 3 5555 0000",
           u"yuki@nakamura.example", u"", S::Business}},
         1},
        {"android_21.vcf",
         FileKind::VCard,
         Encoding::Undecided,
         u",",
         u"\r\n",
         false,
         {{u"Sigr\u00fan \u00c5str\u00f6m", u"+46 8 555 000 01", u"\u00c5str\u00f6m Konsult AB", u"+46 8 555 000 00",
           u"sigrun@example.se", u"", S::Business},
          {u"Olle", u"08-555 123 45", u"", u"", u"", u"", S::Home}},
         1},
        {"outlook_21_ansi.vcf",
         FileKind::VCard,
         Encoding::Ansi,
         u",",
         u"\r\n",
         false,
         {{u"J\u00f6rg Wei\u00df", u"+49 711 555 09", u"Wei\u00df Maschinenbau GmbH", u"+49 711 555 00",
           u"joerg@weiss.example", u"", S::Business}},
         0},
        {"contacts_40_lf.vcf",
         FileKind::VCard,
         Encoding::Undecided,
         u",",
         u"\r\n",
         false,
         {{u"Dr. Amara Okafor", u"+234-1-555-0199", u"Lagos Medical Centre", u"+234-1-555-0100", u"amara@lmc.example",
           u"", S::Business}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string_view bytes = Fixture(c.file);
        // Stops the whole test, not just this case: the fixtures further down the table are not
        // tried once one is missing or empty.
        ASSERT_FALSE(bytes.empty());
        // The proposal sees the file as a user opening it would: no extension
        // hint for the delimited ones, whose content decides.
        const Proposal p = Propose(bytes, u"");
        const ImportSettings& s = p.settings;
        EXPECT_EQ(s.kind, c.kind);
        // Compared as int so that a failure prints two plain numbers.
        EXPECT_EQ(static_cast<int>(s.encoding), static_cast<int>(c.encoding));
        if (c.kind == FileKind::Delimited) {
            EXPECT_EQ(Show(s.format.field), Show(c.field));
            EXPECT_EQ(Show(s.format.record), Show(c.record));
            // Each delimited fixture has a line end as its record delimiter, so the proposal is
            // expected to accept the other line ends too. This is the flag that lets a file with
            // mixed line ends be read line by line.
            EXPECT_TRUE(s.format.anyLineEnd);
            EXPECT_EQ(s.headerRow, c.header);
        }
        // Reads the same bytes again from the start, now with the proposed settings. An error in
        // the proposal that the checks above do not cover, such as a wrong column, shows up here
        // as a wrong entry.
        const Imported got = ImportAll(bytes, s);
        EXPECT_FALSE(got.failed);
        // The pointers lead into got.rows, which is not changed after this, so they stay valid for
        // the comparison below.
        std::vector<const ImportRow*> added;
        for (const ImportRow& row : got.rows) {
            // An invalid row is reported here with its record number and values, which says more
            // than the wrong total it would cause below. Rows without a fax number pass through
            // silently and are checked by their count.
            EXPECT_NE(row.verdict, Verdict::Invalid) << "row " << row.number << ": " << ShowValues(row.contact.values);
            if (row.verdict == Verdict::Added) added.push_back(&row);
        }
        // The loop below indexes added by the positions of the book, so a shorter list has to end
        // the test here.
        ASSERT_EQ(added.size(), c.book.size());
        for (std::size_t i = 0; i < c.book.size(); ++i) {
            EXPECT_EQ(ShowValues(added[i]->contact.values), ShowValues(ValuesOf(c.book[i]))) << "entry " << i;
            EXPECT_EQ(static_cast<int>(added[i]->contact.faxSource), static_cast<int>(c.book[i].source))
                << "entry " << i;
        }
        // The counters have to add up to the file. For outlook_en_ansi.csv that is three entries
        // and one row without a fax number: read 4, added 3, invalid 0. The header row is in none
        // of them.
        EXPECT_EQ(got.counters.noFax, c.noFax);
        EXPECT_EQ(got.counters.read, static_cast<int>(c.book.size()) + c.noFax);
        EXPECT_EQ(got.counters.added, static_cast<int>(c.book.size()));
        EXPECT_EQ(got.counters.invalid, 0);
    }
}

// The two É cases differ in one byte. C3 89 is a complete UTF-8 character, so the text is UTF-8.
// C9 announces a two-byte character, but the m behind it cannot continue one, so the text is no
// UTF-8 and counts as ANSI.
TEST(ImportProposal, EncodingFromMarkThenContent) {
    struct Case {
        const char* what;
        // A std::string and not a char pointer, because the UTF-16 texts contain zero bytes. Their
        // length is given for the same reason: "Name,Fax" and the line feed are 9 characters, so
        // 18 bytes, and without the number the string would end at the first zero byte.
        std::string bytes;
        Encoding encoding;
        std::u16string firstValue;  // of the header row
    } cases[] = {
        {"valid UTF-8 with non-ASCII", "Name,Fax\n\xc3\x89mile,1\n", Encoding::Utf8, u"Name"},
        {"invalid UTF-8 is ANSI", "Name,Fax\n\xc9mile,1\n", Encoding::Ansi, u"Name"},
        {"UTF-8 mark", "\xef\xbb\xbfName,Fax\n", Encoding::Utf8, u"Name"},
        {"UTF-16 LE without mark", std::string("N\0a\0m\0e\0,\0F\0a\0x\0\n\0", 18), Encoding::Utf16Le, u"Name"},
        {"UTF-16 BE without mark", std::string("\0N\0a\0m\0e\0,\0F\0a\0x\0\n", 18), Encoding::Utf16Be, u"Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Proposal p = Propose(c.bytes);
        EXPECT_EQ(static_cast<int>(p.settings.encoding), static_cast<int>(c.encoding));
        ASSERT_TRUE(p.settings.headerRow);
        ASSERT_FALSE(p.header.empty());
        // Shows that the text was also decoded with the encoding found, and that a mark at the
        // start is not part of the first value: the file with the UTF-8 mark has to give "Name"
        // and not U+FEFF followed by "Name".
        EXPECT_EQ(Show(p.header[0]), Show(c.firstValue));
    }
    // A partial read that cuts a character is still UTF-8.
    const std::string cut = "Name,Fax\nZo\xc3\xab,1\nZo\xc3";
    Latin1Decoder ansi;
    // The false says that more of the file follows. The text ends with C3, the first half of an ë,
    // and a character cut off by the end of the block must not count as broken UTF-8, or a file
    // could turn into ANSI merely by where the read stopped.
    const Proposal p = ProposeSettings(reinterpret_cast<const unsigned char*>(cut.data()), cut.size(), false, u"", ansi,
                                       {}, kDefaultTicked);
    EXPECT_EQ(p.settings.encoding, Encoding::Utf8);
}

// In the first case the lines have 1, 1 and 1 semicolons outside quotes, but 0, 1 and 1 commas.
// The same count on each line wins, not the larger presence in the text. In the case with tabs the
// counts are 2, 2, 2 against 0, 1, 0 for the comma.
TEST(ImportProposal, DelimitersOutsideQuotesAndMostConsistentCount) {
    struct Case {
        const char* what;
        std::string text;
        // The record delimiter is chosen by majority among the line ends outside quotes. "mostly
        // LF" has three LF and one CR LF, so LF is proposed; the case before it has three bare CR
        // outside and two CR LF inside quotes, which do not count. A text without a line end gives
        // CR LF.
        std::u16string field, record;
    } cases[] = {
        // Commas inside quoted values and in every name do not outvote the
        // semicolon that separates the same number of values on every line.
        {"semicolons beat commas in values", "Name;Fax\n\"Smith, John\";1,2\nDoe, Jane;3\n", u";", u"\n"},
        {"tabs", "Name\tFax\tCompany\nA\t1\tX, Y\nB\t2\tZ\n", u"\t", u"\n"},
        {"bars", "Name|Fax\nA|1\n", u"|", u"\n"},
        // Line ends inside quotes are part of a value, not the file's style.
        {"CR LF inside quotes, CR outside", "Name,Fax\r\"A\r\nB\",1\r\"C\r\nD\",2\r", u",", u"\r"},
        {"mostly LF", "Name,Fax\nA,1\nB,2\r\nC,3\n", u",", u"\n"},
        {"one line: CR LF", "Name,Fax", u",", u"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Proposal p = Propose(c.text);
        EXPECT_EQ(Show(p.settings.format.field), Show(c.field));
        EXPECT_EQ(Show(p.settings.format.record), Show(c.record));
    }
}

// The cases mark the border between a header and a contact whose values happen to be known column
// names. A value that is a number, such as 555 1234, speaks for a contact even beside "Fax". A
// digit within words does not: "Business Street 2" between two known names still belongs to a
// header.
TEST(ImportProposal, HeaderRowOrNot) {
    struct Case {
        const char* text;
        bool header;
    } cases[] = {
        {"Name,Fax\nA,1\n", true},
        {"first name;LAST-NAME;fax number\nA;B;1\n", true},
        {"Company,Something else\nAcme,x\n", true},  // one known name and no digits
        {"Fax,555 1234\n", false},                   // a contact named Fax
        {"Fax,+49 30 555 0100,Firma\n", false},      // known names beside a number: a contact
        {"Name,Business Street 2,Fax\nA,B,1\n", true},
        {"John,555 1234\n", false},
        {"\"Smith, John\",555 1234,Acme\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Proposal p = Propose(c.text);
        EXPECT_EQ(p.settings.headerRow, c.header);
        // Without a header row the field list's order holds.
        if (!c.header) {
            // The columns come from the ticked fields and not from the row: "Fax,555 1234" has two
            // values, yet six columns are proposed.
            EXPECT_EQ(p.settings.columns.size(), kDefaultTicked.size());
        }
    }
}

// An empty file name leaves the decision to the content, which may start with blank lines, blanks
// and lower-case letters. With the extension of a vCard, in whatever case, the kind is VCard even
// if the content looks like delimited text. In the folded card the bytes C3 and 85 stand on two
// lines and form one Å once the line break and the blank behind it are taken out.
TEST(ImportProposal, VCardByExtensionOrContent) {
    EXPECT_EQ(Propose("BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n", u"").settings.kind, FileKind::VCard);
    // A fold inside a character is no sign of another encoding.
    EXPECT_EQ(Propose("BEGIN:VCARD\r\nFN:\xc3\r\n \x85sa\r\nEND:VCARD\r\n", u"").settings.encoding, Encoding::Utf8);
    EXPECT_EQ(Propose("\r\n  begin:vcard\nFN:A\nend:vcard\n", u"").settings.kind, FileKind::VCard);
    EXPECT_EQ(Propose("Name,Fax\n", u"C:\\Users\\me\\Contacts.VCF").settings.kind, FileKind::VCard);
    EXPECT_EQ(Propose("Name,Fax\n", u"contacts.csv").settings.kind, FileKind::Delimited);
}

// Headers are compared by a key and not as written, so one known name covers many spellings:
// "E-Mail-Adresse" and "email adresse" share a key. Accented letters lose the accent, so ä becomes
// a and not ae, while ß becomes ss. A mark left at the start of the first header is dropped as
// well.
TEST(HeaderMapping, KeysIgnoreCaseBlanksPunctuationAndAccents) {
    EXPECT_EQ(HeaderKey(u"E-Mail-Adresse"), HeaderKey(u"email adresse"));
    EXPECT_EQ(HeaderKey(u"Pr\u00e9nom"), u"prenom");
    EXPECT_EQ(HeaderKey(u"Stra\u00dfe gesch\u00e4ftlich"), u"strassegeschaftlich");
    EXPECT_EQ(HeaderKey(u"\ufeffName"), u"name");
    struct Case {
        std::u16string header;
        Target target;
        // The number in headers such as "Phone 12 - Label", which ties a label column to its value
        // column. It is read whole, so 12 is neither 1 nor 2. A 0 here means the case expects no
        // pair.
        int pair;
    } cases[] = {
        {u"Display Name", Target::Name, 0},
        {u"E-mail Display Name", Target::Skip, 0},  // the address's name, not the contact's
        {u"Given Name", Target::FirstName, 0},
        {u"Surname", Target::LastName, 0},
        {u"T\u00e9l\u00e9copie (bureau)", Target::FaxBusiness, 0},
        {u"Fax privat", Target::FaxHome, 0},
        {u"Otro fax", Target::FaxOther, 0},
        {u"Organisation", Target::Organisation, 0},
        {u"Organization 1 - Name", Target::Organisation, 0},
        {u"Organization 2 - Name", Target::Skip, 0},
        {u"Business Phone", Target::PhoneBusiness, 0},
        {u"Primary Email", Target::Email, 0},
        {u"Phone 12 - Label", Target::PairLabel, 12},
        {u"Phone 3 - Value", Target::PairPhone, 3},
        {u"E-mail 2 - Value", Target::PairEmail, 2},
        {u"E-mail 2 - Type", Target::Skip, 0},
        {u"Phone - Value", Target::Skip, 0},
        {u"Notes", Target::Skip, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.header));
        const Column col = ColumnOfHeader(c.header);
        EXPECT_EQ(static_cast<int>(col.target), static_cast<int>(c.target));
        // Checked for the numbered headers alone, so the other cases say nothing about what Column
        // holds in pair.
        if (c.pair) {
            EXPECT_EQ(col.pair, c.pair);
        }
    }
    // The program's own names in the user's language come first.
    const std::vector<std::u16string> own = {u"\u05e9\u05dd", u"", u"", u"\u05de\u05e1\u05e4\u05e8 \u05e4\u05e7\u05e1"};
    // The position in the list says which field a name stands for: the first gives Name, the
    // fourth Fax, and the empty strings keep the places between them. Moving a word in the list
    // would map its header to another field.
    EXPECT_EQ(ColumnOfHeader(u"\u05de\u05e1\u05e4\u05e8 \u05e4\u05e7\u05e1", own).target, Target::Fax);
    EXPECT_EQ(ColumnOfHeader(u"\u05e9\u05dd", own).target, Target::Name);
}

TEST(HeaderMapping, FaxPrecedenceAndTheSourceTaken) {
    // The columns stand in the reverse of what one would expect, home first and business last, so
    // a result of Business, then Other, then Home cannot come from their order in the file.
    const std::vector<Column> cols = {{Target::FaxHome}, {Target::FaxOther}, {Target::FaxBusiness}, {Target::Name}};
    struct Case {
        std::vector<std::u16string> values;
        std::u16string fax;
        FaxSource source;
    } cases[] = {
        {{u"3", u"2", u"1", u"A"}, u"1", FaxSource::Business},
        {{u"3", u"2", u"", u"A"}, u"2", FaxSource::Other},
        {{u"3", u"", u"", u"A"}, u"3", FaxSource::Home},
        {{u"", u"", u"", u"A"}, u"", FaxSource::None},
    };
    for (const Case& c : cases) {
        // Blanking one value at a time walks down the precedence: with all three the business
        // number 1 wins, without it the other number 2, then the home number 3. With none left the
        // source has to be None, so no stale source is reported for an empty number.
        const Contact contact = AssembleContact(c.values, cols);
        EXPECT_EQ(Show(contact.values[kValueFax]), Show(c.fax));
        EXPECT_EQ(static_cast<int>(contact.faxSource), static_cast<int>(c.source));
    }
    // A labelled pair whose label says fax; its value may hold several numbers.
    const HeaderMapping m =
        MapHeader({u"Name", u"Phone 1 - Type", u"Phone 1 - Value", u"Phone 2 - Label", u"Phone 2 - Value"});
    // The label column decides what its value is. Pair 1 says "Work", so 111 is a phone number;
    // pair 2 says "Other Fax", so its value is a fax number with the source Other. Of "222 :::
    // 333" the part before the separator is taken. "Type" and "Label" both serve as the label
    // column.
    const Contact pair = AssembleContact({u"A", u"Work", u"111", u"Other Fax", u"222 ::: 333"}, m.columns);
    EXPECT_EQ(Show(pair.values[kValueFax]), Show(u"222"));
    EXPECT_EQ(pair.faxSource, FaxSource::Other);
    EXPECT_EQ(Show(pair.values[kValuePhone]), Show(u"111"));
}

TEST(HeaderMapping, NamesJoinedOrTakenWhole) {
    // First and last joined as the field list joins them; only one of the two
    // in a header is the whole name; a blank one is none.
    EXPECT_EQ(Show(AssembleContact({u"Ann", u"Lee", u"1"}, MapHeader({u"First Name", u"Last Name", u"Fax"}).columns)
                       .values[kValueName]),
              Show(u"Ann Lee"));
    // "Nombre" is the header's one name column, so its value is the full name as it stands, with
    // no blank added for a missing second part.
    EXPECT_EQ(Show(AssembleContact({u"Ann Lee", u"1"}, MapHeader({u"Nombre", u"Fax"}).columns).values[kValueName]),
              Show(u"Ann Lee"));
    // The Name column comes first but holds just a blank. If that counted as a value, it would
    // hide the first and last name and the row would end up without a usable name.
    EXPECT_EQ(Show(AssembleContact({u" ", u"Ann", u"Lee", u"1"},
                                   MapHeader({u"Name", u"First Name", u"Last Name", u"Fax"}).columns)
                       .values[kValueName]),
              Show(u"Ann Lee"));
}

TEST(ImportPipeline, VerdictsAndCounters) {
    // Set up by hand instead of proposed, so the test does not depend on the guessing. The field
    // delimiter is not set, which means the test relies on the default being a comma.
    ImportSettings s;
    s.format.anyLineEnd = true;
    s.headerRow = true;
    s.columns = MapHeader({u"Name", u"Fax", u"Mailbox"}).columns;
    const std::string text =
        "Name,Fax,Mailbox\n"                                           // not counted
        "Good,555 1,\n"                                                // ready
        "Letters,555 ABC,\n"                                           // invalid: fax character
        "Box,555 2,x\n"                                                // invalid: mailbox character
        ",555 3,\n"                                                    // invalid: no name
        "NoFax,,\n"                                                    // no fax number
        "Short\n"                                                      // no fax number (a short row with a header)
        "Long name that is far longer than thirty-one,555 4,12345\n";  // cut, ready
    const Imported got = ImportAll(text, s);
    // One line for each record after the header, in the order of the text. Problem is None for the
    // rows without a fax number: they are left out, not wrong.
    struct Want {
        Verdict verdict;
        Problem problem;
    } want[] = {
        {Verdict::Added, Problem::None},
        {Verdict::Invalid, Problem::FaxCharacter},
        {Verdict::Invalid, Problem::MailboxCharacter},
        {Verdict::Invalid, Problem::NoName},
        {Verdict::NoFax, Problem::None},
        {Verdict::NoFax, Problem::None},
        {Verdict::Added, Problem::None},
    };
    ASSERT_EQ(got.rows.size(), std::size(want));
    for (std::size_t i = 0; i < got.rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<int>(got.rows[i].verdict), static_cast<int>(want[i].verdict));
        EXPECT_EQ(static_cast<int>(got.rows[i].problem), static_cast<int>(want[i].problem));
        EXPECT_EQ(got.rows[i].number, i + 2);  // the header is record 1
    }
    // Too long is not invalid: the name is cut to its first 31 characters, which here ends within
    // "than", and the mailbox 12345 to its first 4. The row is still added.
    EXPECT_EQ(Show(got.rows[6].contact.values[kValueName]), Show(u"Long name that is far longer th"));
    EXPECT_EQ(Show(got.rows[6].contact.values[kValueMailbox]), Show(u"1234"));
    // Seven records after the header: 2 added, 3 invalid and 2 without a fax number. A record
    // without a delimiter does not stop the reading when there is a header row, hence the 0 for
    // stoppedAtRecord.
    EXPECT_EQ(got.counters.read, 7);
    EXPECT_EQ(got.counters.added, 2);
    EXPECT_EQ(got.counters.invalid, 3);
    EXPECT_EQ(got.counters.noFax, 2);
    EXPECT_EQ(got.counters.stoppedAtRecord, 0u);

    // What the book says to each add.
    MemoryByteSource none(nullptr, 0);
    Latin1Decoder ansi;
    const EntryRules rules = TestRules();
    ImportPipeline pipeline(none, s, rules, ansi);
    ImportRow row;
    // The row is not filled by Next, so the counters here follow from the status alone. Five calls
    // leave the three counters below at a sum of four: one of the five shows up in none of them.
    for (int status : {kAddOk, kAddNameExists, kAddBookFull, kAddBookFull, 7}) pipeline.CountAdd(row, status);
    EXPECT_EQ(pipeline.Counters().added, 1);
    EXPECT_EQ(pipeline.Counters().duplicates, 1);
    EXPECT_EQ(pipeline.Counters().refused, 2);
}

// The rows of other programs' files that used to be stored changed or
// refused: each value is checked as read (then cut), a blank value is no
// candidate, a contact with only an organisation is named by it (a CSV row
// and a card alike), and an unticked field takes nothing from the columns.
TEST(ImportPipeline, RowsAsTheFileHoldsThem) {
    // Settings for a file without a header row, whose columns are the given fields in the given
    // order.
    const auto fields = [](std::vector<Field> f) {
        ImportSettings s;
        s.format.anyLineEnd = true;
        s.columns = ColumnsOfFields(f);
        return s;
    };
    // Proposes from the first line alone, so the case gets the columns a user would be offered for
    // such a file. ImportAll then reads the case's full text, which starts with that same line.
    const auto proposed = [](const char* text) { return Propose(text).settings; };
    ImportSettings noOrganisation = proposed("Name,Company,Fax\n");
    // The list is indexed by Field and not by the positions in EntryValues. The Company column
    // stays mapped; its value is just not taken, so the row below is expected to have an empty
    // organisation.
    noOrganisation.taken[static_cast<std::size_t>(Field::Organisation)] = false;
    struct Case {
        const char* what;
        std::string file;
        ImportSettings settings;
        Verdict verdict;
        Problem problem;
        // The character is the one that made the row invalid, and is empty for rows without such a
        // problem. In the first case it is the x in place 47, behind 46 digits, while the fax
        // number shown is cut to those 46. Checking after the cut would miss the x and add a
        // number that is not the one in the file.
        std::u16string character, name, fax, organisation;
    } cases[] = {
        {"a letter past the fax number's limit", "Ann," + std::string(46, '5') + "x\n",
         fields({Field::Name, Field::Fax}), Verdict::Invalid, Problem::FaxCharacter, u"x", u"Ann",
         std::u16string(46, u'5'), u""},
        {"a letter past the mailbox's limit", "Ann,1,1234x\n", fields({Field::Name, Field::Fax, Field::Mailbox}),
         Verdict::Invalid, Problem::MailboxCharacter, u"x", u"Ann", u"1", u""},
        {"the character named", "Ann,555/1\n", fields({Field::Name, Field::Fax}), Verdict::Invalid,
         Problem::FaxCharacter, u"/", u"Ann", u"555/1", u""},
        {"a blank business fax", "Name,Business Fax,Home Fax\nAnn, ,5551\n", proposed("Name,Business Fax,Home Fax\n"),
         Verdict::Added, Problem::None, u"", u"Ann", u"5551", u""},
        {"a blank name", "Name,First Name,Last Name,Fax\n ,John,Smith,1\n", proposed("Name,First Name,Last Name,Fax\n"),
         Verdict::Added, Problem::None, u"", u"John Smith", u"1", u""},
        {"only an organisation", "Name,Company,Fax\n,Acme,1\n", proposed("Name,Company,Fax\n"), Verdict::Added,
         Problem::None, u"", u"Acme", u"1", u"Acme"},
        {"a card of an organisation",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:org\r\nFN:\r\nN:;;;;\r\nORG:Acme\r\nTEL;TYPE=fax:1\r\nEND:VCARD\r\n",
         proposed("BEGIN:VCARD\r\n"), Verdict::Added, Problem::None, u"", u"Acme", u"1", u"Acme"},
        {"organisation unticked", "Name,Company,Fax\nAnn,Acme,1\n", noOrganisation, Verdict::Added, Problem::None, u"",
         u"Ann", u"1", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Imported got = ImportAll(c.file, c.settings);
        ASSERT_EQ(got.rows.size(), 1u);
        const ImportRow& row = got.rows[0];
        EXPECT_EQ(static_cast<int>(row.verdict), static_cast<int>(c.verdict));
        EXPECT_EQ(static_cast<int>(row.problem), static_cast<int>(c.problem));
        EXPECT_EQ(Show(row.character), Show(c.character));
        EXPECT_EQ(Show(row.contact.values[kValueName]), Show(c.name));
        EXPECT_EQ(Show(row.contact.values[kValueFax]), Show(c.fax));
        EXPECT_EQ(Show(row.contact.values[kValueOrganisation]), Show(c.organisation));
    }
}

// A file that is plain ASCII as far as the proposal looks is decided where
// its first other bytes stand; bytes that are no text in the encoding then
// chosen make their record invalid, never a changed entry.
TEST(ImportPipeline, EncodingDecidedAtTheFirstBytesBeyondAscii) {
    // Makes the ASCII part at least 1000 bytes longer than what the proposal gets to see, so the
    // bytes of the tail lie beyond it, whatever the value of kProposalBytes.
    std::string ascii;
    for (int i = 0; ascii.size() < kProposalBytes + 1000; ++i) ascii += "Person " + std::to_string(i) + ",1\n";
    struct Case {
        const char* what;
        // In the first case the literal is split behind the hex escapes. A hex escape takes in
        // each hex digit that follows, so the e behind \xeb would otherwise become part of the
        // number.
        std::string tail;
        std::u16string name;
        bool undecodable;
    } cases[] = {
        {"Windows-1252",
         "M\xfc"
         "ller,2\nZo\xeb"
         "e,3\n",
         u"M\u00fcller", false},
        {"UTF-8", "M\xc3\xbcller,2\nZo\xc3\xab,3\n", u"M\u00fcller", false},
        {"UTF-8, then a byte that is none", "M\xc3\xbcller,2\nZo\xeb,3\n", u"M\u00fcller", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = ascii + c.tail;
        Latin1Decoder ansi;
        // The proposal gets the first kProposalBytes bytes and is told with false that this is not
        // the end. Those bytes are plain ASCII, which fits ANSI and UTF-8 alike, so Undecided is
        // the expected answer.
        const Proposal p = ProposeSettings(reinterpret_cast<const unsigned char*>(file.data()), kProposalBytes, false,
                                           u"", ansi, {}, {Field::Name, Field::Fax});
        EXPECT_EQ(static_cast<int>(p.settings.encoding), static_cast<int>(Encoding::Undecided));
        const Imported got = ImportAll(file, p.settings);
        ASSERT_GE(got.rows.size(), 2u);
        // The tail has two records, so they are the last two rows. This holds as long as the file
        // has fewer rows than the limit in ImportAll. The first of them contains the bytes that
        // settle the encoding and must already be decoded with it.
        const ImportRow& named = got.rows[got.rows.size() - 2];
        EXPECT_EQ(Show(named.contact.values[kValueName]), Show(c.name));
        EXPECT_EQ(static_cast<int>(named.verdict), static_cast<int>(Verdict::Added));
        const ImportRow& last = got.rows.back();
        // In the third case C3 BC has settled on UTF-8 before EB turns up. EB would need two more
        // bytes to form a character, but a comma follows. The choice is not taken back, so this
        // record is invalid instead of being read as ANSI.
        EXPECT_EQ(static_cast<int>(last.verdict), static_cast<int>(c.undecodable ? Verdict::Invalid : Verdict::Added));
        // The one record counts twice, as undecodable and as invalid, so the first counter tells
        // the reason for a part of the second.
        EXPECT_EQ(got.counters.undecodable, c.undecodable ? 1 : 0);
        EXPECT_EQ(got.counters.invalid, c.undecodable ? 1 : 0);
        // Shown with the usual replacement character, not a broken one.
        if (c.undecodable) EXPECT_EQ(Show(last.contact.values[kValueName]), Show(u"Zo\ufffd"));
    }
}

// Without a header row, a record that has no delimiter is a sign that the format is wrong, so the
// rest is not read. With a header row the same kind of record is merely one without a fax number,
// as "Short" shows in VerdictsAndCounters.
TEST(ImportPipeline, WithoutHeaderARecordWithoutDelimiterStopsTheReading) {
    ImportSettings s;
    s.format.anyLineEnd = true;
    s.columns = ColumnsOfFields(kDefaultTicked);
    const Imported got = ImportAll("A,1\nJohn\nB,2\n", s);
    // Two rows and not three: "B,2" comes after the record that stopped the reading. That record
    // is itself delivered, counted as read and as invalid, and stoppedAtRecord gives its number,
    // 2, as "A,1" is record 1.
    ASSERT_EQ(got.rows.size(), 2u);
    EXPECT_EQ(got.rows[1].problem, Problem::NoDelimiter);
    EXPECT_EQ(Show(got.rows[1].contact.values[kValueName]), Show(u"John"));  // named in the preview
    EXPECT_EQ(got.counters.stoppedAtRecord, 2u);
    EXPECT_EQ(got.counters.read, 2);
    EXPECT_EQ(got.counters.invalid, 1);
}

// A file with LF or CR line ends read with the CR LF setting: every line is
// a record (it used to be one garbled record, or none).
TEST(ImportPipeline, AnyLineEndEndsARecordWhenALineEndIsChosen) {
    // The texts use LF, CR, and both kinds mixed with CR LF; the last one ends without a line end,
    // which must not lose "C,3". The record delimiter is left at its default, so the flag has to
    // do the work.
    for (const char* text : {"A,1\nB,2\nC,3\n", "A,1\rB,2\rC,3\r", "A,1\r\nB,2\nC,3\r", "A,1\rB,2\r\nC,3"}) {
        // Show takes UTF-16 text. Widening char by char is enough here because the texts are plain
        // ASCII.
        SCOPED_TRACE(Show(std::u16string(text, text + std::char_traits<char>::length(text))));
        ImportSettings s;
        s.format.anyLineEnd = true;
        s.columns = ColumnsOfFields({Field::Name, Field::Fax});
        const Imported got = ImportAll(text, s);
        ASSERT_EQ(got.counters.added, 3);
        EXPECT_EQ(Show(got.rows[2].contact.values[kValueName]), Show(u"C"));
        EXPECT_EQ(Show(got.rows[2].contact.values[kValueFax]), Show(u"3"));
    }
    // Inside quotes a line end belongs to the value (a blank in the entry).
    ImportSettings s;
    s.format.anyLineEnd = true;
    // The chosen delimiter is CR, yet the first record ends with LF and the second with CR LF.
    // With the flag set, the choice does not limit which line ends count.
    s.format.record = u"\r";
    s.columns = ColumnsOfFields({Field::Name, Field::Fax});
    const Imported quoted = ImportAll("\"A\r\nB\",1\n\"C\nD\",2\r\n", s);
    ASSERT_EQ(quoted.counters.added, 2);
    // The CR LF within the quotes gives one blank and not two, the same as the single LF in the
    // second row.
    EXPECT_EQ(Show(quoted.rows[0].contact.values[kValueName]), Show(u"A B"));
    EXPECT_EQ(Show(quoted.rows[1].contact.values[kValueName]), Show(u"C D"));
    // Without the flag (form feed or custom delimiters, export) only the
    // chosen delimiter ends a record.
    s.format.anyLineEnd = false;
    s.format.record = u"\r\n";
    // The text has no CR LF, so with the flag off nothing ends a record before the end of the
    // data, and both lines are read as one record.
    EXPECT_EQ(ImportAll("A,1\nB,2\n", s).counters.read, 1);
}

// The loop the import, its preview and a dry run share: only rows the rules
// let through reach the book, each gets the book's verdict, and the reading
// stops where the caller says (the rows after are not read, so not counted).
TEST(ImportPipeline, JudgeRowsAsksTheBookOnlyForReadyRows) {
    ImportSettings s;
    s.format.anyLineEnd = true;
    s.headerRow = true;
    s.columns = MapHeader({u"Name", u"Fax"}).columns;
    const std::string text =
        "Name,Fax\n"
        "Anna,1\n"  // added
        "NoFax,\n"  // never asked
        "Bad,1x\n"  // never asked
        "Tom,2\n"   // in the book already
        "Eve,3\n"   // the book is full then
        "Zed,4\n";  // not read: stopped before
    MemoryByteSource source(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    Latin1Decoder ansi;
    const EntryRules rules = TestRules();
    ImportPipeline pipeline(source, s, rules, ansi);
    std::vector<std::string> asked;
    // The name is noted before the answer is chosen, so asked.size() includes the current call:
    // Anna is call 1 and is added, Tom is call 2 and exists already, Eve is call 3 and finds the
    // book full. The size would differ if a row without a fax number or an invalid one were passed
    // on.
    const AddToBook add = [&](const EntryValues& v) {
        asked.push_back(Show(v[kValueName]));
        if (v[kValueName] == u"Tom") return kAddNameExists;
        return asked.size() >= 3 ? kAddBookFull : kAddOk;
    };
    std::vector<Verdict> verdicts;
    // The callback sees each row after the verdict is final and ends the reading by returning
    // false. Here that happens once five verdicts are stored, that is with Eve, so Zed stays
    // unread.
    const ImportPipeline::Step step = JudgeRows(pipeline, add, [&](const ImportRow& row) {
        verdicts.push_back(row.verdict);
        return verdicts.size() < 5;
    });
    // Row and not End tells the caller that the reading was stopped from outside with the file not
    // yet used up.
    EXPECT_EQ(static_cast<int>(step), static_cast<int>(ImportPipeline::Step::Row));
    EXPECT_EQ(asked, (std::vector<std::string>{Show(u"Anna"), Show(u"Tom"), Show(u"Eve")}));
    const std::vector<Verdict> want = {Verdict::Added, Verdict::NoFax, Verdict::Invalid, Verdict::Duplicate,
                                       Verdict::BookFull};
    EXPECT_EQ(verdicts, want);
    const ImportCounters& c = pipeline.Counters();
    // The five rows seen fall into one each of added, duplicate, refused, without fax and invalid.
    // A sixth would mean that JudgeRows read on after the callback said stop.
    EXPECT_EQ(c.read, 5);
    EXPECT_EQ(c.added, 1);
    EXPECT_EQ(c.duplicates, 1);
    EXPECT_EQ(c.refused, 1);
    EXPECT_EQ(c.noFax, 1);
    EXPECT_EQ(c.invalid, 1);

    // Without a stop the file is read to its end.
    MemoryByteSource again(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // A new pipeline on a new source, since the first one has already consumed most of its text.
    ImportPipeline whole(again, s, rules, ansi);
    asked.clear();
    // With no callback there is nothing to stop the loop. Each Ready row is accepted here, so
    // Anna, Tom, Eve and Zed are added, while the row without a fax number and the invalid one
    // make up the six read.
    EXPECT_EQ(static_cast<int>(JudgeRows(
                  whole, [](const EntryValues&) { return kAddOk; }, nullptr)),
              static_cast<int>(ImportPipeline::Step::End));
    EXPECT_EQ(whole.Counters().read, 6);
    EXPECT_EQ(whole.Counters().added, 4);
}

// The book's entries by contact judge a Ready row before the engine does: a
// row that is an entry written differently is already in the book, and a
// re-import changes the one entry of the row's name (or, among several, the
// one with its fax number), seeing the rows before it.
namespace {

// A small address book in memory that also records which calls reached it. Its index is set to
// country 49 and area 30, which is what makes "+49 30 5557 1200", "030 55571200" and "5557 1200"
// one number in the tests below. With another location the local spelling would no longer match.
struct IndexedBook {
    std::map<int32_t, EntryValues> entries;
    int32_t nextId = 1;
    entryrules::ContactIndex index{*entryrules::MakeDialingLocation(u"49", u"30")};
    std::vector<std::string> calls;
    // The answer modify gives; a test sets another status to play a book that refuses the change.
    int modifyStatus = kAddOk;

    // Fills the book before an import. The entry goes into the map and the index under the same
    // id, counted up from 1, and that id is returned so a test can name it in the expected calls.
    // Nothing is written to calls, which is for the import alone.
    int32_t Put(EntryValues v) {
        entries[nextId] = v;
        index.Add({nextId, v});
        return nextId++;
    }
    // The two functions keep a pointer to this object and the result points at its index, so the
    // IndexedBook has to outlive the BookContacts and stay where it is. With update false a row
    // can be added or found to be in the book, but changes no entry.
    BookContacts Book(bool update) {
        BookContacts book;
        book.index = &index;
        book.update = update;
        // Hands the new id back through the pointer but leaves the index alone. The tests expect
        // later rows to find the entry added here, so it is JudgeRows that has to enter it into
        // the index, under this id.
        book.add = [this](const EntryValues& v, int32_t* id) {
            calls.push_back("add " + Show(v[kValueName]));
            entries[*id = nextId++] = v;
            return kAddOk;
        };
        // Notes the call before looking at the status, so a refused attempt is visible in calls
        // too. The entry is replaced as a whole, and just when the status says success.
        book.modify = [this](int32_t id, const EntryValues& v) {
            calls.push_back("modify " + std::to_string(id) + " " + ShowValues(v));
            if (modifyStatus == kAddOk) entries[id] = v;
            return modifyStatus;
        };
        return book;
    }
};

struct Judged {
    std::vector<ImportRow> rows;
    ImportCounters counters;
};

// Imports a text against the given book. The columns are fixed here and the first line of the text
// is merely skipped as the header, so each text has to hold name, fax, company and phone in this
// order.
Judged JudgeAll(const std::string& text, const BookContacts& book) {
    ImportSettings s;
    s.format.anyLineEnd = true;
    s.headerRow = true;
    s.columns = MapHeader({u"Name", u"Fax", u"Company", u"Phone"}).columns;
    MemoryByteSource source(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    Latin1Decoder ansi;
    const EntryRules rules = TestRules();
    ImportPipeline pipeline(source, s, rules, ansi);
    Judged out;
    // Returning true each time lets the reading go on to the end. The rows are copied with their
    // final verdicts.
    JudgeRows(pipeline, book, [&](const ImportRow& row) {
        out.rows.push_back(row);
        return true;
    });
    out.counters = pipeline.Counters();
    return out;
}

}  // namespace

TEST(ImportPipeline, ARowThatIsAnEntryWrittenDifferentlyIsAlreadyInTheBook) {
    IndexedBook b;
    // The only entry at the start. The first row of the text differs from it in capitals, in 030
    // instead of +49 30 and in the missing hyphen, and still has to count as the same contact.
    b.Put({u"Anna Berg", u"+49 30 5557-1200", u"", u"", u"", u""});
    const Judged j = JudgeAll(
        "Name,Fax,Company,Phone\n"
        "ANNA BERG,030 55571200,,\n"  // the same contact: the engine is not asked
        "Anna Berg,030 55571299,,\n"  // another fax number: a new entry
        "Anna Berg,5557 1299,,\n",    // the entry just added, written locally
        b.Book(false));
    std::vector<Verdict> verdicts;
    for (const ImportRow& row : j.rows) verdicts.push_back(row.verdict);
    EXPECT_EQ(verdicts, (std::vector<Verdict>{Verdict::Duplicate, Verdict::Added, Verdict::Duplicate}));
    // Three rows but a single call: the other two were settled by the index. The third row, 5557
    // 1299 without an area code, matches the entry that the second row had added as 030 55571299 a
    // moment before.
    EXPECT_EQ(b.calls, std::vector<std::string>{"add " + Show(u"Anna Berg")});
    EXPECT_EQ(j.counters.duplicates, 2);
    EXPECT_EQ(j.counters.added, 1);
    EXPECT_EQ(j.counters.updated, 0);
}

TEST(ImportPipeline, AReImportUpdatesTheOneEntryOfTheRowsName) {
    IndexedBook b;
    // The ids follow the order of the calls: Anna 1, the two named Tom 2 and 3, the two named Lena
    // 4 and 5. The two ids kept are those of the entries that are expected to change.
    const int32_t anna = b.Put({u"Anna Berg", u"+49 30 5557 1200", u"Acme", u"", u"", u""});
    b.Put({u"Tom Vogt", u"030 1111", u"", u"", u"", u""});
    const int32_t tom2 = b.Put({u"Tom Vogt", u"030 2222", u"", u"", u"", u""});
    b.Put({u"Lena Kurz", u"030 3333", u"", u"", u"", u""});
    b.Put({u"Lena Kurz", u"030 4444", u"", u"", u"", u""});
    const Judged j = JudgeAll(
        "Name,Fax,Company,Phone\n"
        "anna berg,+49 30 5557 1299,,\n"     // fax changed; the book keeps its name and company
        "Tom Vogt,(030) 2222,NewCo,030 9\n"  // the Tom of this fax number, written differently
        "Lena Kurz,030 9999,,\n"             // neither Lena's number: ambiguous
        "Max Neu,030 5555,,\n"               // new
        "MAX NEU,+49 30 5555,,\n"            // the row before, as added
        "Anna Berg,+49 30 5557 1299,Acme,\n",  // the update before, already made
        b.Book(true));
    // The changes are compared as the text DescribeChanges makes of them. Where the old value was
    // empty, as with Tom's organisation, nothing stands before the arrow. The candidates are the
    // entries a row could have meant, so the number is not 0 just for the ambiguous row.
    struct Want {
        Verdict verdict;
        std::u16string changes;
        std::size_t candidates;
    } const want[] = {
        {Verdict::Updated, u"fax +49 30 5557 1200 \u2192 +49 30 5557 1299", 0},
        {Verdict::Updated, u"organisation \u2192 NewCo, phone \u2192 030 9", 0},
        {Verdict::Ambiguous, u"", 2},
        {Verdict::Added, u"", 0},
        {Verdict::Unchanged, u"", 0},
        {Verdict::Unchanged, u"", 0},
    };
    // The words stand in the order of the values in an entry, since DescribeChanges has to pair
    // each change with its name.
    const entryrules::Values words = {u"name", u"fax", u"organisation", u"phone", u"email", u"mailbox"};
    ASSERT_EQ(j.rows.size(), std::size(want));
    for (std::size_t i = 0; i < j.rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(static_cast<int>(j.rows[i].verdict), static_cast<int>(want[i].verdict));
        EXPECT_EQ(Show(DescribeChanges(j.rows[i].changes, words)), Show(want[i].changes));
        EXPECT_EQ(j.rows[i].candidates, want[i].candidates);
    }
    // modify gets the full entry after the change, not just what is new. The empty company in
    // Anna's row does not erase Acme, and the book's spelling of her name stays. Tom's (030) 2222
    // is the number already stored, so the fax keeps its old form and is not listed as a change.
    // Lena's row leads to no call at all.
    EXPECT_EQ(b.calls, (std::vector<std::string>{
                           "modify " + std::to_string(anna) + " " +
                               ShowValues({u"Anna Berg", u"+49 30 5557 1299", u"Acme", u"", u"", u""}),
                           "modify " + std::to_string(tom2) + " " +
                               ShowValues({u"Tom Vogt", u"030 2222", u"NewCo", u"030 9", u"", u""}),
                           "add " + Show(u"Max Neu"),
                       }));
    // Six rows: 2 updated, 1 ambiguous, 1 added and 2 unchanged, the last of which have no counter
    // of their own and go to the duplicates.
    EXPECT_EQ(j.counters.updated, 2);
    EXPECT_EQ(j.counters.ambiguous, 1);
    EXPECT_EQ(j.counters.added, 1);
    EXPECT_EQ(j.counters.duplicates, 2) << "unchanged rows are already in the book";

    // The engine refusing a modify (its own duplicate rule) makes the row a
    // duplicate, and the index keeps the entry as it was.
    IndexedBook refused;
    refused.Put({u"Anna Berg", u"030 1", u"", u"", u"", u""});
    refused.modifyStatus = kAddNameExists;
    // The same row twice. The first asks to change 030 1 to 030 2 and is refused. Had the index
    // taken over the new number anyway, the second row would be found unchanged and calls would
    // hold one entry instead of two.
    const Judged r = JudgeAll("Name,Fax,Company,Phone\nAnna Berg,030 2,,\nAnna Berg,030 2,,\n", refused.Book(true));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(static_cast<int>(r.rows[0].verdict), static_cast<int>(Verdict::Duplicate));
    EXPECT_EQ(static_cast<int>(r.rows[1].verdict), static_cast<int>(Verdict::Duplicate));
    EXPECT_EQ(refused.calls.size(), 2u) << "the second row is still a change to the entry as stored";
    EXPECT_EQ(r.counters.updated, 0);
}
