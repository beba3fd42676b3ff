// The commands that carry contacts in and out of delimited text and vCard files.
#include <algorithm>

#include "Commands.h"
#include "DelimitedText.h"
#include "ImportPipeline.h"
#include "ImportRules.h"
#include "RecordOutput.h"
#include "VCard.h"
#include "storage/core/SearchPatterns.h"

namespace nvpb {

namespace {

enum class ExportField { Name, Fax, Organisation, Phone, Email, Mailbox };
const char16_t* const kExportFieldNames[] = {u"name", u"fax", u"organisation", u"phone", u"email", u"mailbox"};

const std::u16string& ValueOf(const BookRecord& r, ExportField f) {
    switch (f) {
    case ExportField::Name: return r.values[entryrules::kName];
    case ExportField::Fax: return r.values[entryrules::kFax];
    case ExportField::Organisation: return r.values[entryrules::kOrganisation];
    case ExportField::Phone: return r.values[entryrules::kPhone];
    case ExportField::Email: return r.values[entryrules::kEmail];
    case ExportField::Mailbox: break;
    }
    return r.values[entryrules::kMailbox];
}

}  // namespace

int Export(Session& s) {
    const std::u16string& file = s.cmd.positional[1];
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
    std::vector<ExportField> fields;
    if (s.cmd.Has("fields")) {
        const std::u16string list = s.cmd.Value("fields") + u",";
        size_t start = 0;
        for (size_t comma = list.find(u','); comma != std::u16string::npos; comma = list.find(u',', start)) {
            const std::u16string name = list.substr(start, comma - start);
            start = comma + 1;
            const auto known = std::find(std::begin(kExportFieldNames), std::end(kExportFieldNames), name);
            if (known == std::end(kExportFieldNames))
                return s.Usage(u"--fields: unknown field \"" + name +
                               u"\" (name, fax, organisation, phone, email, mailbox)");
            fields.push_back(static_cast<ExportField>(known - std::begin(kExportFieldNames)));
        }
    } else {
        for (int f = 0; f < 6; ++f) fields.push_back(static_cast<ExportField>(f));
    }

    if (file != u"-")
        if (int exit = s.CheckRegularFile(file)) return exit;
    if (int exit = s.Open(false)) return exit;
    const std::vector<std::u16string> patterns = storagecore::SearchPatternPieces(s.cmd.Value("search"));

    // Each record is written as the walk gives it: a book of a thousand is
    // exported without a second copy of its records.
    std::string bytes;
    int status = 0;
    if (vcard) {
        bytes.reserve(256 * 1024);
        status = s.book.Find(patterns, false, [&](const BookRecord& r) {
            textcore::AppendVCard(bytes, r.values);
            return true;
        });
        if (status != 0) return s.Failed(s.BookPath(), status);
    } else {
        std::u16string text;
        text.reserve(128 * 1024);
        std::vector<std::u16string_view> values(fields.size());
        if (s.cmd.Has("header")) {
            for (size_t k = 0; k < fields.size(); ++k) values[k] = kExportFieldNames[static_cast<int>(fields[k])];
            textcore::AppendRecord(text, values, format);
        }
        // A record that the code page cannot hold whole would come back as
        // another contact: the editor asks first, the tool refuses unless
        // told to go on.
        size_t lossy = 0;
        std::u16string firstLossy;
        const bool ansi = encoding == u"ansi";
        status = s.book.Find(patterns, false, [&](const BookRecord& r) {
            bool fits = true;
            for (size_t k = 0; k < fields.size(); ++k) {
                values[k] = ValueOf(r, fields[k]);
                if (ansi && fits && !s.host.FitsAnsi(values[k])) fits = false;
            }
            if (!fits && !lossy++) firstLossy = r.values[entryrules::kName];
            textcore::AppendRecord(text, values, format);
            return true;
        });
        if (status != 0) return s.Failed(s.BookPath(), status);
        if (lossy && !s.cmd.Has("allow-loss")) {
            s.Message(file + u": " + Number(lossy) + (lossy == 1 ? u" entry holds" : u" entries hold") +
                      u" characters the ANSI code page lacks, the first \"" + firstLossy +
                      u"\"; nothing was written (--encoding utf-8 keeps them, --allow-loss writes \"?\" for them)");
            return kExitUsage;
        }
        bytes = ansi ? s.host.ToAnsi(text) : Utf8Of(text);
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

// What the editor's field list calls the fields, as nvpb's own export names
// them in its header row, in the order of textcore::Field; a file with such a
// header maps back column for column.
const std::vector<std::u16string>& OwnFieldNames() {
    static const std::vector<std::u16string> names = {u"name",         u"first-name", u"last-name", u"fax",
                                                      u"organisation", u"phone",      u"email",     u"mailbox"};
    return names;
}

// The import dialog's field list as it starts: name, fax number,
// organisation, phone number, e-mail address, mailbox.
std::vector<textcore::Field> DefaultImportFields() {
    using textcore::Field;
    return {Field::Name, Field::Fax, Field::Organisation, Field::Phone, Field::Email, Field::Mailbox};
}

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
    case textcore::Verdict::Ready: break;
    }
    return u"not added";
}

// The file's bytes that the proposal has seen, then the rest of the file: one
// read of the file, so standard input works as well as a file.
class ReplaySource : public textcore::ByteSource {
public:
    ReplaySource(const std::vector<unsigned char>& start, textcore::ByteSource& rest) : m_start(start), m_rest(rest) {}
    bool Read(unsigned char* buffer, std::size_t capacity, std::size_t& got) override {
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

int ParseImportFields(Session& s, std::vector<textcore::Field>* fields) {
    static const textcore::Field kFields[] = {
        textcore::Field::Name,         textcore::Field::FirstName, textcore::Field::LastName, textcore::Field::Fax,
        textcore::Field::Organisation, textcore::Field::Phone,     textcore::Field::Email,    textcore::Field::Mailbox};
    const std::u16string list = s.cmd.Value("fields") + u",";
    size_t start = 0;
    for (size_t comma = list.find(u','); comma != std::u16string::npos; comma = list.find(u',', start)) {
        const std::u16string name = list.substr(start, comma - start);
        start = comma + 1;
        if (name == u"skip") {
            fields->push_back(textcore::Field::Unknown);
            continue;
        }
        const auto& names = OwnFieldNames();
        const auto known = std::find(names.begin(), names.end(), name);
        if (known == names.end())
            return s.Usage(u"--fields: unknown field \"" + name +
                           u"\" (name, first-name, last-name, fax, organisation, phone, email, mailbox, skip)");
        fields->push_back(kFields[known - names.begin()]);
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

int Import(Session& s) {
    const std::u16string& file = s.cmd.positional[1];
    OutputFormat rowFormat;
    if (int exit = s.Format(&rowFormat)) return exit;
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
    start.resize(got);
    textcore::Decoder& ansi = s.host.AnsiDecoder();
    textcore::Proposal proposal = textcore::ProposeSettings(start.data(), start.size(), whole, file, ansi,
                                                            OwnFieldNames(), DefaultImportFields());
    textcore::ImportSettings settings = proposal.settings;

    // Options override the proposal; what follows from a changed setting
    // (the header row and its columns under other delimiters) is found again.
    if (s.cmd.Has("encoding")) settings.encoding = encoding;
    if (settings.kind == textcore::FileKind::VCard) {
        for (const char* option : {"field-delimiter", "record-delimiter", "header", "fields"})
            if (s.cmd.Has(option))
                return s.Usage(u"--" + U(option) + u" is for delimited text; " + file + u" holds vCards");
    } else {
        if (!field.empty()) settings.format.field = field;
        if (!record.empty()) settings.format.record = record;
        const bool changed = s.cmd.Has("encoding") || !field.empty() || !record.empty();
        if (changed || s.cmd.Has("header") || s.cmd.Has("fields")) {
            // The first record under the settings as they now stand.
            textcore::MemoryByteSource bytes(start.data(), start.size());
            textcore::RecordReader first(bytes, settings.format, 1, settings.encoding, ansi);
            std::vector<std::u16string> values;
            if (first.Next() == textcore::RecordReader::Step::Record)
                values = textcore::CutAllValues(first.Record(), settings.format);
            const textcore::HeaderMapping mapping = textcore::MapHeader(values, OwnFieldNames());
            if (changed) settings.headerRow = mapping.isHeader;
            if (s.cmd.Has("header")) settings.headerRow = header == u"yes";
            settings.columns = settings.headerRow ? mapping.columns : textcore::ColumnsOfFields(DefaultImportFields());
        }
        if (!fields.empty()) settings.columns = textcore::ColumnsOfFields(fields);
    }

    const bool dryRun = s.cmd.Has("dry-run");
    if (int exit = s.Open(true)) return exit;
    int status = s.book.BeginBatch();
    if (status != 0) return s.Failed(s.BookPath(), status);

    const textcore::EntryRules rules =
        textcore::ImportRules(entryrules::kEnglishFaxCharacters, entryrules::kEnglishMailboxCharacters);
    ReplaySource source(start, *input);
    textcore::ImportPipeline pipeline(source, settings, rules, ansi);
    int failure = 0;
    std::vector<std::vector<std::u16string>> rows;
    const auto add = [&](const textcore::EntryValues& v) {
        BookRecord r;
        r.values = v;
        const int added = s.book.Add(r, nullptr);
        if (added != textcore::kAddOk && added != textcore::kAddNameExists && added != textcore::kAddBookFull)
            failure = added;
        return added;
    };
    const auto each = [&](const textcore::ImportRow& row) {
        if (dryRun) {
            const textcore::EntryValues& v = row.contact.values;
            rows.push_back({Number(row.number), VerdictText(row), v[0], v[1], v[2], v[3], v[4], v[5]});
        }
        return failure == 0;
    };
    const textcore::ImportPipeline::Step end = textcore::JudgeRows(pipeline, add, each);
    if (failure != 0) return s.Failed(s.BookPath(), failure);
    if (end == textcore::ImportPipeline::Step::ReadFailed) {
        s.Message(file + u": " + (input->Failure().empty() ? u"reading failed" : input->Failure()) +
                  u"; nothing was imported");
        return kExitFile;
    }
    const textcore::ImportCounters& c = pipeline.Counters();
    if (c.stoppedAtRecord > 0) {
        s.Message(file + u": record " + Number(c.stoppedAtRecord) +
                  u" has no field delimiter before a name or fax number, so the file is not in the form the "
                  u"settings say (see --field-delimiter, --record-delimiter, --fields); nothing was imported");
        return kExitUsage;
    }
    // Bytes without a single card are no vCard file, as bytes without a
    // delimiter are no delimited text; an empty file is an empty list.
    if (settings.kind == textcore::FileKind::VCard && c.read == 0 &&
        std::any_of(start.begin() + static_cast<std::ptrdiff_t>(
                                        textcore::DetectEncoding(start.data(), start.size(), true).markLength),
                    start.end(), [](unsigned char b) { return b > ' '; })) {
        s.Message(file +
                  u": no vCard in the file (no BEGIN:VCARD line), so it is not in the form its name says; "
                  u"nothing was imported");
        return kExitUsage;
    }
    if (dryRun) {
        s.host.Out(FormatRows({u"row", u"verdict", u"name", u"fax", u"organisation", u"phone", u"email", u"mailbox"},
                              std::move(rows), rowFormat, 0));
        s.book.EndBatch();
    } else {
        status = s.book.CommitBatch();
        if (status != 0) {
            s.Message(s.BookPath() + u": " + s.ReasonOf(status) + u"; nothing was imported");
            return status == PB_STATUS_BUSY ? kExitBusy : kExitFile;
        }
    }
    const std::u16string summary =
        Number(static_cast<size_t>(c.read)) + u" read, " + Number(static_cast<size_t>(c.added)) + u" added, " +
        Number(static_cast<size_t>(c.duplicates)) + u" already in the book, " + Number(static_cast<size_t>(c.noFax)) +
        u" no fax number, " + Number(static_cast<size_t>(c.invalid)) + u" invalid, " +
        Number(static_cast<size_t>(c.refused)) + u" book full";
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
