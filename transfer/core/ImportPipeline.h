// The one way a file becomes entries, for every front end: the bytes of its
// start give a proposal (what kind of file, its encoding, delimiters, header
// row and column mapping); the settings, as proposed or as the user changed
// them, give rows of six values, each with its verdict; the caller adds the
// rows that may be added and tells the counters what the book said.
//
// What needs the book (an entry of the same name, a full book) is the
// caller's; what the entry rules say (cutting to the field limits, the
// characters of fax number and mailbox) comes in as EntryRules.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Contact.h"
#include "storage/core/ContactIndex.h"
#include "DelimitedText.h"
#include "HeaderMapping.h"
#include "RecordReader.h"
#include "TextDecoding.h"
#include "VCard.h"

namespace textcore {

enum class FileKind { Delimited, VCard };

struct ImportSettings {
    FileKind kind = FileKind::Delimited;
    // The encoding of a file without a byte-order mark (a mark decides).
    Encoding encoding = Encoding::Utf8;
    TextFormat format;  // delimited only; anyLineEnd as the user's choice allows
    bool headerRow = false;
    // Delimited: what each column of the file feeds, from the first.
    std::vector<Column> columns;
    // Delimited: the fields taken from the columns, by Field (the ticks of
    // the field list): a column of a field not taken is not read, so an
    // unticked organisation is not imported from a header row's company
    // column either.
    FieldSet taken = AllFields();
};

// How much of a file the proposal and the preview look at: enough for
// dozens of records of the widest exports, and read in one go.
constexpr std::size_t kProposalBytes = 64 * 1024;

struct Proposal {
    ImportSettings settings;
    bool markFound = false;              // a byte-order mark decided the encoding
    bool nonAscii = false;               // the bytes looked at hold more than ASCII
    std::vector<std::u16string> header;  // the first record's values, when a header row
};

// The proposal for a file from its first bytes (at most kProposalBytes;
// `whole` when they are the whole file). `fileName` counts only for its
// extension (.vcf). `ownNames` are the program's own field names as
// ColumnOfHeader takes them. Without a header row, `ticked` gives the
// columns as today's field list does.
Proposal ProposeSettings(const unsigned char* data, std::size_t size, bool whole, std::u16string_view fileName,
                         Decoder& ansi, const std::vector<std::u16string>& ownNames, const std::vector<Field>& ticked);

// What is wrong with a row that cannot be added.
enum class Problem {
    None,
    NoName,            // neither a name nor a first or last name
    FaxCharacter,      // the fax number holds a character fax numbers may not
    MailboxCharacter,  // the mailbox holds a character mailboxes may not
    NulCharacter,      // a value holds a NUL, which would end it where it is stored
    NoDelimiter,       // the values ran out before a name or fax number
    TooLong,           // a record or card longer than any entry can be
    // Bytes that are no text in the file's encoding: stored, they would be
    // another character than the file holds.
    Undecodable,
};

// The rules of an entry, from the layer that owns them.
struct EntryRules {
    // Cuts each value to what its field keeps.
    std::function<void(EntryValues&)> cut;
    // None when the values may be stored; for a character that is not
    // allowed, `character` is the first such (one or two units).
    std::function<Problem(const EntryValues&, std::u16string& character)> check;
};

enum class Verdict {
    Ready,    // to be added; the caller's add says what became of it
    NoFax,    // no fax number: left out, counted apart
    Invalid,  // see the problem
    Added,    // the caller's verdicts, from the book
    Duplicate,
    BookFull,
    // A re-import's verdicts (BookContacts::update), from the book's entries:
    Updated,    // the one entry of the row's name took the row's values (see changes)
    Unchanged,  // that entry holds the row's values already: nothing to do
    Ambiguous,  // several entries could be the row's (see candidates): not imported
};

struct ImportRow {
    std::size_t number = 0;  // the record's or card's place in the file, from 1
    Contact contact;         // after cutting
    Verdict verdict = Verdict::Ready;
    Problem problem = Problem::None;
    std::u16string character;  // the character FaxCharacter or MailboxCharacter is about
    std::vector<entryrules::FieldChange> changes;  // Updated: what changed, in field order
    std::size_t candidates = 0;                    // Ambiguous: how many entries have the name
};

struct ImportCounters {
    int read = 0;
    int added = 0;
    int invalid = 0;
    int duplicates = 0;
    int refused = 0;
    int noFax = 0;
    int updated = 0;                  // entries a re-import changed
    int ambiguous = 0;                // rows a re-import could not tell the entry of
    int undecodable = 0;              // of the invalid: bytes that are no text in the encoding
    std::size_t stoppedAtRecord = 0;  // 0 unless a record stopped the reading
};

// The engine's answers to an add.
constexpr int kAddOk = 0;
constexpr int kAddBookFull = 16;
constexpr int kAddNameExists = 18;

class ImportPipeline {
public:
    enum class Step { Row, End, ReadFailed };

    ImportPipeline(ByteSource& source, const ImportSettings& settings, const EntryRules& rules, Decoder& ansi);
    ~ImportPipeline();
    ImportPipeline(const ImportPipeline&) = delete;
    ImportPipeline& operator=(const ImportPipeline&) = delete;

    // The next row, counted as read (and as invalid or without fax number
    // when so). A header row is passed over and not counted. After a row
    // that stops the reading (a file without a header row whose record has
    // no delimiter at all: not in the form the settings say) comes End.
    Step Next(ImportRow& row);

    // Counts what the book said to the add of a Ready row, and gives the row
    // its verdict: added, duplicate, book full; other statuses only leave the
    // row as read.
    void CountAdd(ImportRow& row, int status);
    // Counts a re-import's verdict on a Ready row, with what the book said
    // to the modify of kWillChange (other statuses leave the row as read).
    void CountUpdate(ImportRow& row, const entryrules::UpdateMatch& match, int status);

    const ImportCounters& Counters() const { return m_counters; }

private:
    Step Finish(ImportRow& row);

    ImportSettings m_settings;
    const EntryRules& m_rules;
    std::unique_ptr<RecordReader> m_records;
    std::unique_ptr<VCardReader> m_cards;
    bool m_headerPending = false;
    bool m_stopped = false;
    ImportCounters m_counters;
    std::vector<std::u16string> m_values;
};

// What the book says to the add of one row's values: kAddOk,
// kAddNameExists, kAddBookFull, or another status, which leaves the row as
// read. The import adds to a batch of the book that it then commits; a
// preview or a dry run adds to one it abandons, so the engine checks every
// add against the book and the earlier adds exactly as the import's, and
// nothing is written.
using AddToBook = std::function<int(const EntryValues&)>;

// The one loop from file to verdicts, for the import, its preview and a dry
// run: reads the rows, hands every Ready row to `add` and counts what the
// book said (CountAdd), then shows the row to `seen`, which returns false to
// stop before the next one. Returns End when the file (or the reading) came
// to its end, ReadFailed when a read failed, Row when `seen` stopped it.
ImportPipeline::Step JudgeRows(ImportPipeline& pipeline, const AddToBook& add,
                               const std::function<bool(const ImportRow&)>& seen);

// The book as the import sees it. With an index, a row that is the same
// contact as an entry (the folded name and the canonical fax number, see
// Duplicates.h) is already in the book without asking the engine, whose
// narrower rule still refuses what it refuses; the index follows the
// import's adds and modifies, so a later row sees an earlier one. With
// `update`, a row whose name is the name of one entry (or, among several,
// of the one with its fax number) changes that entry's values to its
// non-empty ones (ContactIndex::MatchForUpdate); a row that could mean
// several entries is left out. `add` gives the new entry's id; both go
// into the import's one batch, and answer as AddToBook does (a modify's 18:
// the values are another entry's name and fax number as stored).
struct BookContacts {
    entryrules::ContactIndex* index = nullptr;  // null: the engine's rule alone
    bool update = false;                        // needs the index
    std::function<int(const EntryValues&, int32_t* id)> add;
    std::function<int(int32_t id, const EntryValues&)> modify;
};

// JudgeRows with the book's entries: as above, with a Ready row judged by
// the index first.
ImportPipeline::Step JudgeRows(ImportPipeline& pipeline, const BookContacts& book,
                               const std::function<bool(const ImportRow&)>& seen);

// A re-import's changes as its verdict says them, each field by its word in
// `fieldWords` (by entryrules::Field): "fax +49 30 5557 1200 → +49 30 5557
// 1299, phone → 030 1234" (an empty value before is not shown).
std::u16string DescribeChanges(const std::vector<entryrules::FieldChange>& changes,
                               const entryrules::Values& fieldWords);

// Assembles one contact from a record's values: the name (or first and last
// name joined by a blank), the first non-blank fax of the candidates in
// their order, and so on (see Target); only the fields `taken` get values.
Contact AssembleContact(const std::vector<std::u16string>& values, const std::vector<Column>& columns,
                        const FieldSet& taken = AllFields());

// The mapping of the first record of a file's first bytes read with the
// settings' format and encoding, as a header row: what the columns feed
// when the user says (or the settings propose) that the file has one.
HeaderMapping MapFirstRecord(const unsigned char* data, std::size_t size, const ImportSettings& settings, Decoder& ansi,
                             const std::vector<std::u16string>& ownNames);

}  // namespace textcore
