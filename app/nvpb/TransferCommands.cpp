// The commands that carry contacts in and out of delimited text and vCard files.
#include <algorithm>

#include "Commands.h"
#include "DelimitedText.h"
#include "DuplicateCommands.h"
#include "ExportJob.h"
#include "FieldTable.h"
#include "ImportJob.h"
#include "ImportPipeline.h"
#include "ImportRules.h"
#include "SettingsRule.h"
#include "RecordOutput.h"
#include "VCard.h"
#include "storage/core/SearchPatterns.h"

namespace nvpb {

namespace {

// The system's ANSI code page as the host converts to it.
class HostCodePage : public textcore::AnsiCodePage {
public:
    explicit HostCodePage(Host& host) : m_host(host) {}
    unsigned Number() const override { return m_host.AnsiCodePageNumber(); }
    bool Holds(std::u16string_view text) override { return m_host.FitsAnsi(text); }
    // An empty result for a text that is not empty means the conversion failed, and out is then
    // left as it was. An empty text appends nothing and succeeds.
    bool Append(std::string& out, std::u16string_view text) override {
        const std::string bytes = m_host.ToAnsi(text);
        out += bytes;
        return !bytes.empty() || text.empty();
    }

private:
    Host& m_host;
};

}  // namespace

// Checks the options, then the output path, then opens the book for reading and builds the whole
// output in memory. WriteWholeFile comes last, so an export refused before it leaves an existing
// file alone.
int Export(Session& s) {
    const std::u16string& file = s.cmd.positional[1];
    // --format names the kind of file here, not the table, csv or json of Session::Format, so it
    // is read and checked on its own.
    const std::u16string kind = s.cmd.Value("format", u"csv");
    if (kind != u"csv" && kind != u"vcard")
        return s.Usage(u"export writes --format csv or vcard, not \"" + kind + u"\"");
    const bool vcard = kind == u"vcard";
    if (vcard) {
        // A vCard file has its own form: UTF-8, one card per entry, every value.
        for (const char* option : {"header", "fields", "field-delimiter", "record-delimiter", "encoding", "allow-loss"})
            if (s.cmd.Has(option)) return s.Usage(u"--" + U(option) + u" is for delimited text, not --format vcard");
    }
    const std::u16string encoding = s.cmd.Value("encoding", u"utf-8");
    if (encoding != u"utf-8" && encoding != u"ansi")
        return s.Usage(u"--encoding is utf-8 or ansi, not \"" + encoding + u"\"");
    if (s.cmd.Has("allow-loss") && encoding != u"ansi") return s.Usage(u"--allow-loss goes with --encoding ansi");
    textcore::TextFormat format;
    if (s.cmd.Has("field-delimiter") && !ParseDelimiter(s.cmd.Value("field-delimiter"), &format.field))
        return s.Usage(u"--field-delimiter needs 1 to 4 characters");
    if (s.cmd.Has("record-delimiter") && !ParseDelimiter(s.cmd.Value("record-delimiter"), &format.record))
        return s.Usage(u"--record-delimiter needs 1 to 4 characters");
    std::vector<textcore::Field> fields;
    if (s.cmd.Has("fields")) {
        // The added comma ends the last name too, so no case is needed after the loop: "name,fax"
        // becomes "name,fax,", with commas at 4 and 8, and gives "name" and "fax".
        const std::u16string list = s.cmd.Value("fields") + u",";
        size_t start = 0;
        for (size_t comma = list.find(u','); comma != std::u16string::npos; comma = list.find(u',', start)) {
            const std::u16string name = list.substr(start, comma - start);
            start = comma + 1;
            const textcore::Field known = textcore::FieldNamed(name);
            // A field that is known but not marked as exported is refused in the same words as an
            // unknown one.
            if (known == textcore::Field::Unknown || !textcore::InfoOf(known)->exported)
                return s.Usage(u"--fields: unknown field \"" + name + u"\" (" + textcore::CommandLineNameList(false) +
                               u")");
            fields.push_back(known);
        }
    } else {
        fields = textcore::ListFields(false);
    }

    if (file != u"-")
        if (int exit = s.CheckRegularFile(file)) return exit;
    if (int exit = s.Open(false)) return exit;
    const std::vector<std::u16string> patterns = storagecore::SearchPatternPieces(s.cmd.Value("search"));

    textcore::ExportSettings settings;
    settings.vcard = vcard;
    settings.utf8 = encoding != u"ansi";
    settings.headerRow = s.cmd.Has("header");
    settings.format = format;
    settings.fields = fields;
    settings.ownNames = textcore::CommandLineNames();
    HostCodePage ansi(s.host);
    textcore::ExportJob job(settings, ansi);

    // Each record is written as the walk gives it: a book of a thousand is
    // exported without a second copy of its records. A record that the
    // code page cannot hold whole would come back as another contact: the
    // editor asks first, the tool refuses unless told to go on.
    std::string bytes;
    bytes.reserve(vcard ? 256 * 1024 : 128 * 1024);
    size_t lossy = 0;
    std::u16string firstLossy;
    // A header that cannot be written sets refused before the walk starts, and the callback then
    // ends the walk at its first record.
    bool refused = !job.AppendHeader(bytes);
    const int status = s.book.Find(patterns, false, [&](const BookRecord& r) {
        // lossy++ counts each record that does not fit, and the name is kept only while the count
        // was still 0. A record that fits ends the condition early and is not counted.
        if (!job.Fits(r.values) && !lossy++) firstLossy = r.values[entryrules::kName];
        if (!job.AppendEntry(bytes, r.values)) refused = true;
        // Only a refused record ends the walk. A lossy one lets it go on, so that the message can
        // give the number of such entries.
        return !refused;
    });
    if (status != 0) return s.Failed(s.BookPath(), status);
    if (lossy && !s.cmd.Has("allow-loss")) {
        s.Message(file + u": " + Number(lossy) + (lossy == 1 ? u" entry holds" : u" entries hold") +
                  u" characters the ANSI code page lacks, the first \"" + firstLossy +
                  u"\"; nothing was written (--encoding utf-8 keeps them, --allow-loss writes \"?\" for them)");
        return kExitUsage;
    }
    // This can come up with --allow-loss as well, when the header or a record could not be
    // appended at all. It is told after the loss, whose message says more: a count and a name.
    if (refused) {
        s.Message(file + u": the ANSI code page refused a record; nothing was written (--encoding utf-8 keeps it)");
        return kExitFile;
    }
    if (file == u"-") {
        s.host.OutBytes(bytes);
        return kExitOk;
    }
    const std::u16string failure = s.host.WriteWholeFile(file, bytes);
    if (!failure.empty()) {
        s.Message(file + u": " + failure);
        return kExitFile;
    }
    return kExitOk;
}

namespace {

std::u16string ProblemText(const textcore::ImportRow& row) {
    switch (row.problem) {
    case textcore::Problem::None: break;
    case textcore::Problem::NoName: return u"no name";
    case textcore::Problem::FaxCharacter:
        return u"the fax number holds \"" + row.character + u"\", which a fax number may not hold";
    case textcore::Problem::MailboxCharacter:
        return u"the mailbox holds \"" + row.character + u"\", which a mailbox may not hold";
    case textcore::Problem::Undecodable: return u"bytes that are no text in the file's encoding";
    case textcore::Problem::NulCharacter: return u"a value holds a NUL character";
    case textcore::Problem::NoDelimiter: return u"no field delimiter before a name or fax number";
    case textcore::Problem::TooLong: return u"longer than any entry can be";
    }
    return u"";
}

// The words of the import dialog's preview.
std::u16string VerdictText(const textcore::ImportRow& row) {
    switch (row.verdict) {
    case textcore::Verdict::Added: return u"added";
    case textcore::Verdict::Duplicate: return u"already in the book";
    case textcore::Verdict::NoFax: return u"no fax number";
    case textcore::Verdict::Invalid: return u"invalid: " + ProblemText(row);
    case textcore::Verdict::BookFull: return u"book full";
    case textcore::Verdict::Updated: {
        // words borrows the array type of an entry's values to hold field names, each at the index
        // of the value it names.
        entryrules::Values words;
        for (int v = 0; v < textcore::kEntryValueCount; ++v)
            words[static_cast<std::size_t>(v)] = textcore::InfoOf(textcore::FieldOfValue(v))->name;
        return u"will change: " + textcore::DescribeChanges(row.changes, words);
    }
    case textcore::Verdict::Unchanged: return u"unchanged";
    case textcore::Verdict::Ambiguous:
        return u"ambiguous: " + Number(row.candidates) + u" entries named " + row.contact.values[0];
    case textcore::Verdict::Ready: break;
    }
    return u"not added";
}

// The file's bytes that the proposal has seen, then the rest of the file: one
// read of the file, so standard input works as well as a file.
class ReplaySource : public textcore::ByteSource {
public:
    // Both arguments are kept by reference, so they must outlive this object, and the vector must
    // not change while it is being read.
    ReplaySource(const std::vector<unsigned char>& start, textcore::ByteSource& rest) : m_start(start), m_rest(rest) {}
    bool Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) override {
        // One call does not mix the two sources: with 10 stored bytes and a capacity of 4 the
        // calls give 4, 4 and 2, and the next goes to the rest. A count below the capacity is thus
        // not yet the end of the file.
        if (m_at < m_start.size()) {
            got = std::min(capacity, m_start.size() - m_at);
            std::copy(m_start.begin() + static_cast<std::ptrdiff_t>(m_at),
                      m_start.begin() + static_cast<std::ptrdiff_t>(m_at + got), buffer);
            m_at += got;
            return true;
        }
        return m_rest.Read(buffer, capacity, got);
    }

private:
    const std::vector<unsigned char>& m_start;
    textcore::ByteSource& m_rest;
    std::size_t m_at = 0;
};

// Turns --fields into one Field for each column, in the file's order, then checks that the columns
// can make an entry. On a usage error *fields may be partly filled, so it counts only after
// kExitOk.
int ParseImportFields(Session& s, std::vector<textcore::Field>* fields) {
    const std::u16string list = s.cmd.Value("fields") + u",";
    size_t start = 0;
    for (size_t comma = list.find(u','); comma != std::u16string::npos; comma = list.find(u',', start)) {
        const std::u16string name = list.substr(start, comma - start);
        start = comma + 1;
        // "skip" is tested before the lookup, because its Field::Unknown is also what FieldNamed
        // gives for a name it does not know. The placeholder keeps later columns in place:
        // "skip,name,fax" leaves the name in the second column.
        if (name == u"skip") {
            fields->push_back(textcore::Field::Unknown);
            continue;
        }
        const textcore::Field known = textcore::FieldNamed(name);
        if (known == textcore::Field::Unknown)
            return s.Usage(u"--fields: unknown field \"" + name + u"\" (" + textcore::CommandLineNameList(true) +
                           u", skip)");
        fields->push_back(known);
    }
    // The import dialog's own check of its field list.
    switch (textcore::MissingImportField(*fields)) {
    case textcore::MissingField::Name: return s.Usage(u"--fields needs name, first-name or last-name");
    case textcore::MissingField::Fax: return s.Usage(u"--fields needs fax");
    case textcore::MissingField::None: break;
    }
    return kExitOk;
}

}  // namespace

// Checks the options, reads the start of the file to propose settings which the options then
// override, indexes the book's entries, and lets RunImport carry the rows into the book as a
// batch. commitIf decides whether the batch may be kept, and the tests after the run choose the
// message. A dry run collects its rows and prints them as a table, CSV or JSON.
int Import(Session& s) {
    const std::u16string& file = s.cmd.positional[1];
    OutputFormat rowFormat;
    if (int exit = s.Format(&rowFormat)) return exit;
    // Without --dry-run no rows are printed, so a given --format would have no effect and is
    // refused.
    if (s.cmd.Has("format") && !s.cmd.Has("dry-run")) return s.Usage(u"--format is for the rows of a --dry-run");
    textcore::Encoding encoding = textcore::Encoding::Utf8;
    if (s.cmd.Has("encoding")) {
        const std::u16string e = s.cmd.Value("encoding");
        if (e == u"utf-8")
            encoding = textcore::Encoding::Utf8;
        else if (e == u"utf-16")
            encoding = textcore::Encoding::Utf16Le;
        else if (e == u"ansi")
            encoding = textcore::Encoding::Ansi;
        else
            return s.Usage(u"--encoding is utf-8, utf-16 or ansi, not \"" + e + u"\"");
    }
    // ParseDelimiter refuses an empty delimiter, so a text still empty further down means that the
    // option was not given.
    std::u16string field, record;
    if (s.cmd.Has("field-delimiter") && !ParseDelimiter(s.cmd.Value("field-delimiter"), &field))
        return s.Usage(u"--field-delimiter needs 1 to 4 characters");
    if (s.cmd.Has("record-delimiter") && !ParseDelimiter(s.cmd.Value("record-delimiter"), &record))
        return s.Usage(u"--record-delimiter needs 1 to 4 characters");
    const std::u16string header = s.cmd.Value("header");
    if (s.cmd.Has("header") && header != u"yes" && header != u"no")
        return s.Usage(u"--header is yes or no, not \"" + header + u"\"");
    std::vector<textcore::Field> fields;
    if (s.cmd.Has("fields"))
        if (int exit = ParseImportFields(s, &fields)) return exit;

    // The start of the file, as the import dialog looks at a chosen file.
    std::u16string reason;
    std::unique_ptr<InputFile> input = s.host.OpenFile(file, &reason);
    if (!input) {
        s.Message(file + u": " + reason);
        return kExitFile;
    }
    std::vector<unsigned char> start(textcore::kProposalBytes);
    size_t got = 0;
    bool whole = false;
    // One Read may give fewer bytes than asked, so the loop runs until the buffer is full or a
    // read gives 0. Only that 0 sets whole: a file of exactly kProposalBytes fills the buffer and
    // does not count as whole.
    while (got < start.size()) {
        size_t n = 0;
        if (!input->Read(start.data() + got, start.size() - got, n)) {
            s.Message(file + u": " + input->Failure());
            return kExitFile;
        }
        if (n == 0) {
            whole = true;
            break;
        }
        got += n;
    }
    // The unused tail goes, since the proposal, the search for cards and the replay all take
    // start.size() as the number of real bytes.
    start.resize(got);
    textcore::Decoder& ansi = s.host.AnsiDecoder();
    const std::vector<std::u16string> ownNames = textcore::CommandLineNames();
    const std::vector<textcore::Field> ticked = textcore::FieldsTickedAtStart(true);
    textcore::Proposal proposal =
        textcore::ProposeSettings(start.data(), start.size(), whole, file, ansi, ownNames, ticked);

    // Options override the proposal; what follows from a changed setting
    // (the header row and its columns under other delimiters) is found
    // again, by the rule the import dialog follows too.
    if (proposal.settings.kind == textcore::FileKind::VCard) {
        for (const char* option : {"field-delimiter", "record-delimiter", "header", "fields"})
            if (s.cmd.Has(option))
                return s.Usage(u"--" + U(option) + u" is for delimited text; " + file + u" holds vCards");
    }
    // Only what was given is entered, so that an unset member can be told from a chosen value; the
    // header row is the case in point, as "no" is a choice too.
    textcore::SettingsChanges changes;
    if (s.cmd.Has("encoding")) changes.encoding = encoding;
    if (!field.empty()) changes.field = field;
    if (!record.empty()) changes.record = record;
    if (s.cmd.Has("header")) changes.headerRow = header == u"yes";
    if (!fields.empty()) changes.columns = fields;
    const textcore::ImportSettings settings =
        textcore::SettingsAfterChanges(proposal.settings, &start, changes, ansi, ownNames, ticked);

    const bool dryRun = s.cmd.Has("dry-run");
    const bool update = s.cmd.Has("update");
    entryrules::DialingLocation location;
    if (int exit = DialingLocationOf(s.cmd, s.host, &location)) return exit;
    if (int exit = s.Open(true)) return exit;
    // The book's entries by contact, for the rows already in it.
    entryrules::ContactIndex index(location);
    // The index is filled before the run, which gets a pointer to it. Groups are no contacts and
    // stay out.
    const int read = s.book.Find(false, [&](const BookRecord& r) {
        if (!r.isGroup) index.Add({r.id, r.values});
        return true;
    });
    if (read != 0) return s.Failed(s.BookPath(), read);

    // The book service as the import's book: an add that fails for another
    // reason than the three an import counts stops it, and nothing is added.
    class ServiceBook : public textcore::ImportBook {
    public:
        explicit ServiceBook(BookService& book) : m_book(book) {}
        int BeginBatch() override { return m_book.BeginBatch(); }
        int Add(const textcore::EntryValues& values) override {
            int32_t id = 0;
            return AddWithId(values, &id);
        }
        // The status goes back unchanged, but is sorted too: an existing name and a full book are
        // results of the row, while another failure is kept for Failure(). The service's statuses
        // are compared with the kAdd constants as they are, so the two have to agree in value.
        int AddWithId(const textcore::EntryValues& values, int32_t* id) override {
            BookRecord r;
            r.values = values;
            int newId = 0;
            const int added = m_book.Add(r, &newId);
            *id = newId;
            if (added != textcore::kAddOk && added != textcore::kAddNameExists && added != textcore::kAddBookFull)
                m_failure = added;
            return added;
        }
        // A full book counts as a failure here, unlike in AddWithId: only a name that exists is a
        // result of the row.
        int Modify(int32_t id, const textcore::EntryValues& values) override {
            const int changed = m_book.BatchModify(id, values);
            if (changed != textcore::kAddOk && changed != textcore::kAddNameExists) m_failure = changed;
            return changed;
        }
        int CommitBatch() override {
            // Set before the commit starts, so that a failed commit can be told from a failure
            // while rows were being handled; Import picks its message by it.
            m_committing = true;
            return m_book.CommitBatch();
        }
        bool Committing() const { return m_committing; }
        void EndBatch() override { m_book.EndBatch(); }
        int Failure() const override { return m_failure; }

    private:
        BookService& m_book;
        int m_failure = 0;
        bool m_committing = false;
    } book(s.book);

    const textcore::EntryRules rules =
        textcore::ImportRules(entryrules::kEnglishFaxCharacters, entryrules::kEnglishMailboxCharacters);
    // input already stands behind the bytes in start, so the two together give the file once from
    // its beginning.
    ReplaySource source(start, *input);
    std::vector<std::vector<std::u16string>> rows;
    textcore::ImportRun run;
    run.trial = dryRun;
    run.index = &index;
    run.update = update;
    if (dryRun)
        run.seen = [&](const textcore::ImportRow& row) {
            const textcore::EntryValues& v = row.contact.values;
            // Eight cells in the order of the columns named after the run: row, verdict and the
            // six values. The row number is in column 0, which FormatRows is told to write as a
            // number.
            rows.push_back({Number(row.number), VerdictText(row), v[0], v[1], v[2], v[3], v[4], v[5]});
            return true;
        };
    // A file not in the form its settings say adds nothing.
    const auto noCards = [&](const textcore::ImportCounters& c) {
        return settings.kind == textcore::FileKind::VCard && c.read == 0 &&
               std::any_of(start.begin() + static_cast<std::ptrdiff_t>(
                                               textcore::DetectEncoding(start.data(), start.size(), true).markLength),
                           start.end(), [](unsigned char b) { return b > ' '; });
    };
    // A run that stopped at a record or found no card must not be committed; the same two
    // conditions are tested again after the run to tell the caller why.
    run.commitIf = [&](const textcore::ImportCounters& c) { return c.stoppedAtRecord == 0 && !noCards(c); };
    const textcore::ImportResult result = textcore::RunImport(source, settings, rules, ansi, book, run);
    const textcore::ImportCounters& c = result.counters;
    // A failure while rows were being handled is told here in the plain words of Failed. One in
    // the commit is left for the test further down, which adds that nothing was imported.
    if (result.outcome == textcore::ImportOutcome::BookFailed && !book.Committing())
        return s.Failed(s.BookPath(), result.bookStatus);
    if (result.outcome == textcore::ImportOutcome::ReadFailed) {
        s.Message(file + u": " + (input->Failure().empty() ? u"reading failed" : input->Failure()) +
                  u"; nothing was imported");
        return kExitFile;
    }
    if (c.stoppedAtRecord > 0) {
        s.Message(file + u": record " + Number(c.stoppedAtRecord) +
                  u" has no field delimiter before a name or fax number, so the file is not in the form the "
                  u"settings say (see --field-delimiter, --record-delimiter, --fields); nothing was imported");
        return kExitUsage;
    }
    // Bytes without a single card are no vCard file, as bytes without a
    // delimiter are no delimited text; an empty file is an empty list.
    if (noCards(c)) {
        s.Message(file +
                  u": no vCard in the file (no BEGIN:VCARD line), so it is not in the form its name says; "
                  u"nothing was imported");
        return kExitUsage;
    }
    // Only a failed commit gets this far, as the first test has returned for the other book
    // failures. Busy keeps its own exit code, as in Failed, so a script can tell it from a broken
    // file.
    if (result.outcome == textcore::ImportOutcome::BookFailed) {
        s.Message(s.BookPath() + u": " + s.ReasonOf(result.bookStatus) + u"; nothing was imported");
        return result.bookStatus == PB_STATUS_BUSY ? kExitBusy : kExitFile;
    }
    if (dryRun) {
        std::vector<std::u16string> columns = {u"row", u"verdict"};
        for (int v = 0; v < textcore::kEntryValueCount; ++v)
            columns.emplace_back(textcore::InfoOf(textcore::FieldOfValue(v))->name);
        s.host.Out(FormatRows(columns, std::move(rows), rowFormat, 0));
    }
    // The counts of updated and ambiguous rows appear only with --update, so the line keeps one
    // form without it.
    std::u16string summary = Number(static_cast<size_t>(c.read)) + u" read, " +
                             Number(static_cast<size_t>(c.added)) + u" added, " +
                             (update ? Number(static_cast<size_t>(c.updated)) + u" updated, " : u"") +
                             Number(static_cast<size_t>(c.duplicates)) + u" already in the book, " +
                             Number(static_cast<size_t>(c.noFax)) + u" no fax number, " +
                             Number(static_cast<size_t>(c.invalid)) + u" invalid, " +
                             Number(static_cast<size_t>(c.refused)) + u" book full";
    if (update) summary += u", " + Number(static_cast<size_t>(c.ambiguous)) + u" ambiguous";
    // Such records are told in a message of their own but do not fail the command: the other
    // records are handled as usual and the exit code stays kExitOk.
    if (c.undecodable > 0)
        s.Message(file + u": " + Number(static_cast<size_t>(c.undecodable)) +
                  (c.undecodable == 1 ? u" record holds" : u" records hold") +
                  u" bytes that are no text in the file's encoding; not imported rather than stored changed (see "
                  u"--encoding)");
    // The rows are the dry run's data; its summary then goes with the messages.
    if (dryRun)
        s.Message(file + u": dry run, nothing changed: " + summary);
    else
        s.host.Out(file + u": " + summary + u"\n");
    return kExitOk;
}

}  // namespace nvpb
