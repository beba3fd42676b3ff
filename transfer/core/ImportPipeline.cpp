#include "ImportPipeline.h"

#include <algorithm>
#include <array>

namespace textcore {

namespace {

// The lines of the text outside double quotes (a quote toggles, so a
// doubled one inside a value changes nothing), with the count of each kind
// of line end. Empty lines are left out; a last line that the read cut off
// too.
struct Lines {
    std::vector<std::u16string_view> lines;
    int crlf = 0, cr = 0, lf = 0;
};

Lines SplitLines(std::u16string_view text, bool whole, std::size_t maxLines) {
    Lines result;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size() && result.lines.size() < maxLines; ++i) {
        const char16_t c = text[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted || (c != u'\r' && c != u'\n')) continue;
        const std::size_t end = i;
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++result.crlf;
            ++i;
        } else if (c == u'\r') {
            ++result.cr;
        } else {
            ++result.lf;
        }
        if (end > start) result.lines.push_back(text.substr(start, end - start));
        start = i + 1;
    }
    if (whole && start < text.size() && result.lines.size() < maxLines) result.lines.push_back(text.substr(start));
    return result;
}

int CountOutsideQuotes(std::u16string_view line, char16_t delimiter) {
    int count = 0;
    bool quoted = false;
    for (char16_t c : line) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == delimiter && !quoted)
            ++count;
    }
    return count;
}

// The delimiter whose count per line is the same in the most lines.
char16_t ChooseFieldDelimiter(const std::vector<std::u16string_view>& lines) {
    static const char16_t kCandidates[] = {u',', u';', u'\t', u'|'};
    char16_t best = u',';
    int bestAgree = 0, bestCount = 0;
    for (char16_t d : kCandidates) {
        std::vector<int> counts;
        counts.reserve(lines.size());
        for (std::u16string_view line : lines) counts.push_back(CountOutsideQuotes(line, d));
        // The most frequent non-zero count; ties go to the larger.
        int mode = 0, modeAgree = 0;
        for (int c : counts) {
            if (c == 0) continue;
            const int agree = static_cast<int>(std::count(counts.begin(), counts.end(), c));
            if (agree > modeAgree || (agree == modeAgree && c > mode)) {
                mode = c;
                modeAgree = agree;
            }
        }
        if (mode == 0) continue;
        if (modeAgree > bestAgree || (modeAgree == bestAgree && mode > bestCount)) {
            best = d;
            bestAgree = modeAgree;
            bestCount = mode;
        }
    }
    return best;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view end) {
    if (text.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        char16_t c = text[text.size() - end.size() + i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != end[i]) return false;
    }
    return true;
}

bool Contains(const std::u16string& key, std::u16string_view part) {
    return key.find(part) != std::u16string::npos;
}

// What the label of a labelled pair says its number is.
struct LabelKind {
    bool fax = false;
    int rank = 2;  // 0 business, 1 the plain one, 2 other, 3 home
};

LabelKind KindOfLabel(std::u16string_view label) {
    const std::u16string key = HeaderKey(label);
    LabelKind kind;
    kind.fax = Contains(key, u"fax") || Contains(key, u"telecopie");
    if (Contains(key, u"work") || Contains(key, u"business") || Contains(key, u"bureau") ||
        Contains(key, u"geschaft") || Contains(key, u"dienst") || Contains(key, u"trabajo") || Contains(key, u"main"))
        kind.rank = 0;
    else if (Contains(key, u"home") || Contains(key, u"privat") || Contains(key, u"domicile") ||
             Contains(key, u"particular") || Contains(key, u"casa"))
        kind.rank = 3;
    else if (kind.fax && (key == u"fax" || key == u"telecopie"))
        kind.rank = 1;
    return kind;
}

// Address books put several numbers of one kind in one value: "a ::: b".
std::u16string FirstOfMany(const std::u16string& value) {
    std::u16string first = value.substr(0, value.find(u" ::: "));
    const std::size_t start = first.find_first_not_of(u' ');
    if (start == std::u16string::npos) return {};
    first.erase(first.find_last_not_of(u' ') + 1);
    return first.substr(start);
}

// The field a column's values go to; a labelled pair's number goes to
// the fax or the phone number as its label says (Unknown here: decided
// with the label).
Field FieldOfTarget(Target target) {
    switch (target) {
    case Target::Name: return Field::Name;
    case Target::FirstName: return Field::FirstName;
    case Target::LastName: return Field::LastName;
    case Target::Fax:
    case Target::FaxBusiness:
    case Target::FaxOther:
    case Target::FaxHome: return Field::Fax;
    case Target::Organisation: return Field::Organisation;
    case Target::PhoneBusiness:
    case Target::Phone: return Field::Phone;
    case Target::Email:
    case Target::PairEmail: return Field::Email;
    case Target::Mailbox: return Field::Mailbox;
    case Target::Skip:
    case Target::PairLabel:
    case Target::PairPhone: break;
    }
    return Field::Unknown;
}

bool IsBlank(const std::u16string& text) {
    return text.find_first_not_of(u" \t") == std::u16string::npos;
}

}  // namespace

Proposal ProposeSettings(const unsigned char* data, std::size_t size, bool whole, std::u16string_view fileName,
                         Decoder& ansi, const std::vector<std::u16string>& ownNames, const std::vector<Field>& ticked) {
    Proposal proposal;
    ImportSettings& s = proposal.settings;
    if (size > kProposalBytes) {
        size = kProposalBytes;
        whole = false;
    }

    // Encoding: a mark decides; then UTF-16 by its zero bytes; then UTF-8
    // when the bytes are valid UTF-8, else the ANSI code page. Plain ASCII
    // reads the same either way, and says nothing of what follows the bytes
    // looked at: it stays undecided until the reading meets more than ASCII.
    const EncodingChoice mark = DetectEncoding(data, size, true);
    std::size_t skip = mark.markLength;
    proposal.markFound = skip > 0;
    if (proposal.markFound || mark.encoding != Encoding::Utf8) {
        s.encoding = mark.encoding;
        proposal.nonAscii = true;
    } else {
        // The bytes as the reader decodes them: a card's folds inside a
        // character are joined first (they are no fault of the encoding).
        std::u16string start;
        for (std::size_t i = 0; i < size && i < 256; ++i) start += static_cast<char16_t>(data[i]);
        std::vector<unsigned char> bytes(data, data + size);
        std::size_t length = size;
        if (EndsWithNoCase(fileName, u".vcf") || EndsWithNoCase(fileName, u".vcard") || LooksLikeVCard(start))
            length -= JoinFoldsInCharacters(bytes.data(), length, whole);
        s.encoding = IsValidUtf8(bytes.data(), length, whole, proposal.nonAscii) ? Encoding::Utf8 : Encoding::Ansi;
        if (!proposal.nonAscii) s.encoding = Encoding::Undecided;
    }
    std::u16string text;
    DecoderFor(s.encoding, ansi).Decode(data + skip, size - skip, whole, text);

    if (EndsWithNoCase(fileName, u".vcf") || EndsWithNoCase(fileName, u".vcard") || LooksLikeVCard(text)) {
        s.kind = FileKind::VCard;
        return proposal;
    }

    const Lines lines = SplitLines(text, whole, 64);
    if (lines.lf > lines.crlf && lines.lf >= lines.cr)
        s.format.record = u"\n";
    else if (lines.cr > lines.crlf && lines.cr > lines.lf)
        s.format.record = u"\r";
    else
        s.format.record = u"\r\n";
    s.format.field = std::u16string(1, ChooseFieldDelimiter(lines.lines));
    s.format.anyLineEnd = true;

    if (!lines.lines.empty()) {
        std::vector<std::u16string> first = CutAllValues(lines.lines.front(), s.format);
        HeaderMapping mapping = MapHeader(first, ownNames);
        if (mapping.isHeader) {
            s.headerRow = true;
            s.columns = std::move(mapping.columns);
            proposal.header = std::move(first);
            return proposal;
        }
    }
    s.columns = ColumnsOfFields(ticked);
    return proposal;
}

HeaderMapping MapFirstRecord(const unsigned char* data, std::size_t size, const ImportSettings& settings, Decoder& ansi,
                             const std::vector<std::u16string>& ownNames) {
    MemoryByteSource bytes(data, size);
    RecordReader first(bytes, settings.format, 1, settings.encoding, ansi);
    std::vector<std::u16string> values;
    if (first.Next() == RecordReader::Step::Record) values = CutAllValues(first.Record(), settings.format);
    return MapHeader(values, ownNames);
}

Contact AssembleContact(const std::vector<std::u16string>& values, const std::vector<Column>& columns,
                        const FieldSet& taken) {
    Contact contact;
    EntryValues& v = contact.values;
    const std::size_t n = std::min(values.size(), columns.size());
    std::u16string name, first, last;
    int faxRank = 99, phoneRank = 99, emailRank = 99;
    // The labels of the labelled pairs, by their number.
    std::vector<std::pair<int, std::u16string_view>> labels;
    for (std::size_t i = 0; i < n; ++i)
        if (columns[i].target == Target::PairLabel) labels.emplace_back(columns[i].pair, values[i]);
    const auto labelOf = [&](int pair) {
        for (const auto& l : labels)
            if (l.first == pair) return l.second;
        return std::u16string_view();
    };
    // A blank value is no candidate: a blank business fax does not hide
    // the home fax after it, nor a blank name the first and last name.
    const auto offer = [](std::u16string& field, int& best, int rank, const std::u16string& value) {
        if (IsBlank(value) || rank >= best) return false;
        best = rank;
        field = value;
        return true;
    };
    const auto fax = [&](int rank, const std::u16string& value) {
        static const FaxSource kSources[] = {FaxSource::Fax, FaxSource::Business, FaxSource::Other, FaxSource::Home};
        if (offer(v[kValueFax], faxRank, rank, value)) contact.faxSource = kSources[rank];
    };
    const auto takes = [&](Field f) { return f == Field::Unknown || taken[static_cast<std::size_t>(f)]; };
    for (std::size_t i = 0; i < n; ++i) {
        const std::u16string& value = values[i];
        const Target target = columns[i].target;
        if (!takes(FieldOfTarget(target))) continue;
        switch (target) {
        case Target::Skip:
        case Target::PairLabel: break;
        case Target::Name:
            if (IsBlank(name) && !IsBlank(value)) name = value;
            break;
        case Target::FirstName:
            if (IsBlank(first) && !IsBlank(value)) first = value;
            break;
        case Target::LastName:
            if (IsBlank(last) && !IsBlank(value)) last = value;
            break;
        case Target::Fax: fax(0, value); break;
        case Target::FaxBusiness: fax(1, value); break;
        case Target::FaxOther: fax(2, value); break;
        case Target::FaxHome: fax(3, value); break;
        case Target::Organisation:
            if (IsBlank(v[kValueOrganisation])) v[kValueOrganisation] = value;
            break;
        case Target::PhoneBusiness: offer(v[kValuePhone], phoneRank, 0, value); break;
        case Target::Phone: offer(v[kValuePhone], phoneRank, 1, value); break;
        case Target::Email: offer(v[kValueEmail], emailRank, 0, value); break;
        case Target::Mailbox:
            if (IsBlank(v[kValueMailbox])) v[kValueMailbox] = value;
            break;
        case Target::PairPhone: {
            const LabelKind kind = KindOfLabel(labelOf(columns[i].pair));
            const std::u16string number = FirstOfMany(value);
            if (kind.fax && takes(Field::Fax))
                fax(kind.rank == 0 ? 1 : kind.rank == 3 ? 3 : 2, number);
            else if (!kind.fax && takes(Field::Phone))
                offer(v[kValuePhone], phoneRank, kind.rank == 0 ? 0 : 2, number);
            break;
        }
        case Target::PairEmail: offer(v[kValueEmail], emailRank, 1, FirstOfMany(value)); break;
        }
    }
    // As the field list has always joined them: with the blank even when
    // one of the two is missing.
    v[kValueName] = IsBlank(name) ? first + u" " + last : name;
    return contact;
}

ImportPipeline::ImportPipeline(ByteSource& source, const ImportSettings& settings, const EntryRules& rules,
                               Decoder& ansi)
    : m_settings(settings), m_rules(rules), m_headerPending(settings.headerRow) {
    if (settings.kind == FileKind::VCard) {
        m_cards = std::make_unique<VCardReader>(source, settings.encoding, ansi);
    } else {
        m_records = std::make_unique<RecordReader>(source, settings.format, static_cast<int>(settings.columns.size()),
                                                   settings.encoding, ansi);
    }
}

ImportPipeline::~ImportPipeline() = default;

ImportPipeline::Step ImportPipeline::Next(ImportRow& row) {
    if (m_stopped) return Step::End;
    row = ImportRow();
    if (m_cards) {
        switch (m_cards->Next()) {
        case VCardReader::Step::End: return Step::End;
        case VCardReader::Step::ReadFailed: return Step::ReadFailed;
        case VCardReader::Step::TooLong:
            row.number = m_cards->CardNumber();
            row.problem = Problem::TooLong;
            return Finish(row);
        case VCardReader::Step::Card:
            row.number = m_cards->CardNumber();
            row.contact = m_cards->Card();
            return Finish(row);
        }
    }
    for (;;) {
        switch (m_records->Next()) {
        case RecordReader::Step::End: return Step::End;
        case RecordReader::Step::ReadFailed: return Step::ReadFailed;
        case RecordReader::Step::TooLong:
            row.number = m_records->RecordNumber();
            if (m_headerPending) {
                m_headerPending = false;
                continue;
            }
            row.problem = Problem::TooLong;
            return Finish(row);
        case RecordReader::Step::Record: break;
        }
        row.number = m_records->RecordNumber();
        if (m_headerPending) {
            m_headerPending = false;
            continue;
        }
        break;
    }
    // Each column in turn. Without a header row a record whose values run
    // out before a name or fax number got one is not in the form the field
    // list says, and the reading stops (as it always has); with one, a short
    // row only lacks its last values.
    const std::vector<Column>& columns = m_settings.columns;
    m_values.assign(columns.size(), std::u16string());
    ValueCutter cutter(m_records->Record(), m_settings.format);
    bool ranOut = false, named = false;
    for (std::size_t i = 0; i < columns.size() && !ranOut; ++i) {
        if (!cutter.Next(m_values[i])) {
            ranOut = true;
            if (!named && !m_settings.headerRow) {
                row.problem = Problem::NoDelimiter;
                // Shown as far as it was cut, so the preview names the
                // record that stops the reading.
                row.contact = AssembleContact(m_values, columns, m_settings.taken);
                m_stopped = true;
                m_counters.stoppedAtRecord = row.number;
                return Finish(row);
            }
        }
        const Target t = columns[i].target;
        named |= !m_values[i].empty() &&
                 (t == Target::Name || t == Target::FirstName || t == Target::LastName || t == Target::Fax);
    }
    row.contact = AssembleContact(m_values, columns, m_settings.taken);
    return Finish(row);
}

ImportPipeline::Step ImportPipeline::Finish(ImportRow& row) {
    ++m_counters.read;
    EntryValues& v = row.contact.values;
    // A contact with no name of its own (a company's fax line in an address
    // book, a card of KIND:org) goes by its organisation, as address books
    // show it, whatever kind of file it came from.
    if (IsBlank(v[kValueName]) && !IsBlank(v[kValueOrganisation])) v[kValueName] = v[kValueOrganisation];
    const auto invalid = [&](Problem problem) {
        row.problem = problem;
        row.verdict = Verdict::Invalid;
        ++m_counters.invalid;
        if (problem == Problem::Undecodable) ++m_counters.undecodable;
        // Shown as the book would keep it, and as characters.
        if (m_rules.cut) m_rules.cut(v);
        for (std::u16string& value : v) value = Displayable(value);
        return Step::Row;
    };
    if (row.problem != Problem::None) return invalid(row.problem);
    if (IsBlank(v[kValueFax])) {
        if (m_rules.cut) m_rules.cut(v);
        for (std::u16string& value : v) value = Displayable(value);
        row.verdict = Verdict::NoFax;
        ++m_counters.noFax;
        return Step::Row;
    }
    for (const std::u16string& value : v)
        if (HasUnpairedSurrogate(value)) return invalid(Problem::Undecodable);
    // The values as read are checked, before any is cut to its field: a fax
    // number whose 47th character is a letter is not a fax number cut short.
    const Problem problem = m_rules.check ? m_rules.check(v, row.character) : Problem::None;
    if (problem != Problem::None) return invalid(problem);
    if (m_rules.cut) m_rules.cut(v);
    if (IsBlank(v[kValueName])) return invalid(Problem::NoName);
    row.verdict = Verdict::Ready;
    return Step::Row;
}

void ImportPipeline::CountAdd(ImportRow& row, int status) {
    switch (status) {
    case kAddOk:
        ++m_counters.added;
        row.verdict = Verdict::Added;
        break;
    case kAddNameExists:
        ++m_counters.duplicates;
        row.verdict = Verdict::Duplicate;
        break;
    case kAddBookFull:
        ++m_counters.refused;
        row.verdict = Verdict::BookFull;
        break;
    default: break;
    }
}

ImportPipeline::Step JudgeRows(ImportPipeline& pipeline, const AddToBook& add,
                               const std::function<bool(const ImportRow&)>& seen) {
    BookContacts book;
    book.add = [&add](const EntryValues& values, int32_t*) { return add(values); };
    return JudgeRows(pipeline, book, seen);
}

std::u16string DescribeChanges(const std::vector<entryrules::FieldChange>& changes,
                               const entryrules::Values& fieldWords) {
    std::u16string text;
    for (const entryrules::FieldChange& change : changes) {
        if (!text.empty()) text += u", ";
        text += fieldWords[change.field];
        if (!change.before.empty()) text += u" " + change.before;
        text += u" \u2192 " + change.after;
    }
    return text;
}

void ImportPipeline::CountUpdate(ImportRow& row, const entryrules::UpdateMatch& match, int status) {
    switch (match.verdict) {
    case entryrules::UpdateVerdict::kAmbiguous:
        ++m_counters.ambiguous;
        row.verdict = Verdict::Ambiguous;
        row.candidates = match.candidates;
        break;
    case entryrules::UpdateVerdict::kUnchanged:
        ++m_counters.duplicates;
        row.verdict = Verdict::Unchanged;
        break;
    case entryrules::UpdateVerdict::kWillChange:
        if (status == kAddOk) {
            ++m_counters.updated;
            row.verdict = Verdict::Updated;
            row.changes = match.changes;
        } else if (status == kAddNameExists) {
            ++m_counters.duplicates;
            row.verdict = Verdict::Duplicate;
        }
        break;
    case entryrules::UpdateVerdict::kNew: break;
    }
}

ImportPipeline::Step JudgeRows(ImportPipeline& pipeline, const BookContacts& book,
                               const std::function<bool(const ImportRow&)>& seen) {
    ImportRow row;
    for (;;) {
        const ImportPipeline::Step step = pipeline.Next(row);
        if (step != ImportPipeline::Step::Row) return step;
        if (row.verdict == Verdict::Ready) {
            const EntryValues& values = row.contact.values;
            entryrules::UpdateMatch match;
            if (book.index && book.update) match = book.index->MatchForUpdate(values);
            if (match.verdict != entryrules::UpdateVerdict::kNew) {
                int status = kAddOk;
                if (match.verdict == entryrules::UpdateVerdict::kWillChange) {
                    status = book.modify(match.id, match.updated);
                    if (status == kAddOk) book.index->Replace(match.id, match.updated);
                }
                pipeline.CountUpdate(row, match, status);
            } else if (book.index && book.index->FindSameContact(values)) {
                pipeline.CountAdd(row, kAddNameExists);
            } else {
                int32_t id = 0;
                const int status = book.add(values, &id);
                pipeline.CountAdd(row, status);
                if (status == kAddOk && book.index) book.index->Add({id, values});
            }
        }
        if (seen && !seen(row)) return ImportPipeline::Step::Row;
    }
}

}  // namespace textcore
