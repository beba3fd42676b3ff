#include "ImportPipeline.h"

#include <algorithm>
#include <array>

namespace textcore {

namespace {

// Whether the bytes are UTF-8 throughout; a character cut by the end of a
// partial read counts as valid.
bool ValidUtf8(const unsigned char* data, std::size_t size, bool whole, bool& nonAscii) {
    std::size_t i = 0;
    while (i < size) {
        const unsigned char b = data[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        nonAscii = true;
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        for (std::size_t j = 1; j < length; ++j) {
            if (i + j >= size) return !whole;
            const unsigned char c = data[i + j];
            if (c < (j == 1 ? low : 0x80) || c > (j == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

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
    // reads the same either way; it is proposed as UTF-8, which what follows
    // the bytes looked at most likely is.
    const EncodingChoice mark = DetectEncoding(data, size, true);
    std::size_t skip = mark.markLength;
    proposal.markFound = skip > 0;
    if (proposal.markFound || mark.encoding != Encoding::Utf8) {
        s.encoding = mark.encoding;
        proposal.nonAscii = true;
    } else {
        s.encoding = ValidUtf8(data, size, whole, proposal.nonAscii) ? Encoding::Utf8 : Encoding::Ansi;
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

Contact AssembleContact(const std::vector<std::u16string>& values, const std::vector<Column>& columns) {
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
    const auto offer = [](std::u16string& field, int& best, int rank, const std::u16string& value) {
        if (value.empty() || rank >= best) return false;
        best = rank;
        field = value;
        return true;
    };
    const auto fax = [&](int rank, const std::u16string& value) {
        static const FaxSource kSources[] = {FaxSource::Fax, FaxSource::Business, FaxSource::Other, FaxSource::Home};
        if (offer(v[kValueFax], faxRank, rank, value)) contact.faxSource = kSources[rank];
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::u16string& value = values[i];
        switch (columns[i].target) {
        case Target::Skip:
        case Target::PairLabel: break;
        case Target::Name:
            if (name.empty()) name = value;
            break;
        case Target::FirstName:
            if (first.empty()) first = value;
            break;
        case Target::LastName:
            if (last.empty()) last = value;
            break;
        case Target::Fax: fax(0, value); break;
        case Target::FaxBusiness: fax(1, value); break;
        case Target::FaxOther: fax(2, value); break;
        case Target::FaxHome: fax(3, value); break;
        case Target::Organisation:
            if (v[kValueOrganisation].empty()) v[kValueOrganisation] = value;
            break;
        case Target::PhoneBusiness: offer(v[kValuePhone], phoneRank, 0, value); break;
        case Target::Phone: offer(v[kValuePhone], phoneRank, 1, value); break;
        case Target::Email: offer(v[kValueEmail], emailRank, 0, value); break;
        case Target::Mailbox:
            if (v[kValueMailbox].empty()) v[kValueMailbox] = value;
            break;
        case Target::PairPhone: {
            const LabelKind kind = KindOfLabel(labelOf(columns[i].pair));
            const std::u16string number = FirstOfMany(value);
            if (kind.fax)
                fax(kind.rank == 0 ? 1 : kind.rank == 3 ? 3 : 2, number);
            else
                offer(v[kValuePhone], phoneRank, kind.rank == 0 ? 0 : 2, number);
            break;
        }
        case Target::PairEmail: offer(v[kValueEmail], emailRank, 1, FirstOfMany(value)); break;
        }
    }
    // As the field list has always joined them: with the blank even when
    // one of the two is missing.
    v[kValueName] = name.empty() ? first + u" " + last : name;
    // A contact with neither (a company's fax line in an address book) goes
    // by its organisation, as address books show it.
    if (IsBlank(v[kValueName]) && !v[kValueOrganisation].empty()) v[kValueName] = v[kValueOrganisation];
    return contact;
}

ImportPipeline::ImportPipeline(ByteSource& source, const ImportSettings& settings, const EntryRules& rules,
                               Decoder& ansi)
    : m_settings(settings), m_rules(rules), m_headerPending(settings.headerRow) {
    if (settings.kind == FileKind::VCard) {
        m_cards = std::make_unique<VCardReader>(source, settings.encoding, ansi);
    } else {
        m_records = std::make_unique<RecordReader>(source, settings.format, static_cast<int>(settings.columns.size()),
                                                   settings.encoding != Encoding::Ansi, ansi);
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
                row.contact = AssembleContact(m_values, columns);
                m_stopped = true;
                m_counters.stoppedAtRecord = row.number;
                return Finish(row);
            }
        }
        const Target t = columns[i].target;
        named |= !m_values[i].empty() &&
                 (t == Target::Name || t == Target::FirstName || t == Target::LastName || t == Target::Fax);
    }
    row.contact = AssembleContact(m_values, columns);
    return Finish(row);
}

ImportPipeline::Step ImportPipeline::Finish(ImportRow& row) {
    ++m_counters.read;
    // Every row cut, a refused one too: the preview shows each as stored.
    if (m_rules.cut) m_rules.cut(row.contact.values);
    if (row.problem != Problem::None) {
        row.verdict = Verdict::Invalid;
        ++m_counters.invalid;
        return Step::Row;
    }
    const EntryValues& v = row.contact.values;
    if (IsBlank(v[kValueFax])) {
        row.verdict = Verdict::NoFax;
        ++m_counters.noFax;
        return Step::Row;
    }
    row.problem = m_rules.check ? m_rules.check(v) : Problem::None;
    if (row.problem == Problem::None && IsBlank(v[kValueName])) row.problem = Problem::NoName;
    if (row.problem != Problem::None) {
        row.verdict = Verdict::Invalid;
        ++m_counters.invalid;
        return Step::Row;
    }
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
    ImportRow row;
    for (;;) {
        const ImportPipeline::Step step = pipeline.Next(row);
        if (step != ImportPipeline::Step::Row) return step;
        if (row.verdict == Verdict::Ready) pipeline.CountAdd(row, add(row.contact.values));
        if (seen && !seen(row)) return ImportPipeline::Step::Row;
    }
}

}  // namespace textcore
