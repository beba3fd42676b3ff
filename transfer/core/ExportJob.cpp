/*
 * Turns entries one at a time into delimited records or vCards and appends the bytes to the
 * caller's buffer. For delimited text the values are lined up by column, joined into one UTF-16
 * text and then encoded as a whole, so the fit test and the writing work on the same text. The
 * column views and that text are members reused from record to record, so each call overwrites
 * what the one before left.
 */
#include "ExportJob.h"

#include "TextDecoding.h"
#include "VCard.h"

namespace textcore {

ExportJob::ExportJob(const ExportSettings& settings, AnsiCodePage& ansi) : m_settings(settings), m_ansi(ansi) {
    // One view per column, sized once. RecordText and AppendHeader index it without a check, which
    // holds because the job keeps its own copy of the settings.
    m_views.resize(m_settings.fields.size());
}

void ExportJob::RecordText(const EntryValues& values) {
    for (std::size_t k = 0; k < m_settings.fields.size(); ++k) {
        switch (m_settings.fields[k]) {
        case Field::Name: m_views[k] = values[kValueName]; break;
        case Field::Fax: m_views[k] = values[kValueFax]; break;
        case Field::Organisation: m_views[k] = values[kValueOrganisation]; break;
        case Field::Phone: m_views[k] = values[kValuePhone]; break;
        case Field::Email: m_views[k] = values[kValueEmail]; break;
        case Field::Mailbox: m_views[k] = values[kValueMailbox]; break;
        // A field without a value of its own still fills its column with nothing, so the columns
        // after it do not shift.
        default: m_views[k] = std::u16string_view(); break;
        }
    }
    m_text.clear();
    AppendRecord(m_text, m_views, m_settings.format);
}

bool ExportJob::Fits(const EntryValues& values) {
    if (m_settings.vcard || m_settings.utf8) return true;
    RecordText(values);
    // A UTF-8 code page holds every character; only a broken surrogate pair
    // cannot be written.
    if (m_ansi.Number() == kUtf8CodePage) return !HasUnpairedSurrogate(m_text);
    return m_ansi.Holds(m_text);
}

bool ExportJob::Encode(std::string& out) {
    if (Utf8()) {
        AppendUtf8(out, m_text);
        return true;
    }
    return m_ansi.Append(out, m_text);
}

bool ExportJob::AppendHeader(std::string& out) {
    if (m_settings.vcard || !m_settings.headerRow) return true;
    for (std::size_t k = 0; k < m_settings.fields.size(); ++k) {
        const auto index = static_cast<std::size_t>(m_settings.fields[k]);
        // A field beyond the names given gets an empty heading.
        m_views[k] = index < m_settings.ownNames.size() ? std::u16string_view(m_settings.ownNames[index])
                                                        : std::u16string_view();
    }
    m_text.clear();
    AppendRecord(m_text, m_views, m_settings.format);
    return Encode(out);
}

bool ExportJob::AppendEntry(std::string& out, const EntryValues& values) {
    // A card names its values itself, so it holds the whole entry whatever
    // the fields say: what is read back is the book.
    if (m_settings.vcard) {
        AppendVCard(out, values);
        return true;
    }
    RecordText(values);
    return Encode(out);
}

}  // namespace textcore
