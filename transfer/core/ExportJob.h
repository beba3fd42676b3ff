// An export from records to bytes, for every front end: delimited text in
// UTF-8 or in the system's ANSI code page, or vCards (always UTF-8, every
// value of the entry). A UTF-8 system code page is UTF-8 written without
// asking the system (which refuses the no-best-fit flag there); any other
// code page writes "?" for a character it lacks, never a look-alike that
// would read back as another name, and the front end asks or refuses first
// when a record would change (Fits).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Contact.h"
#include "DelimitedText.h"

namespace textcore {

constexpr unsigned kUtf8CodePage = 65001;

// The system's ANSI code page, as the export writes it.
class AnsiCodePage {
public:
    virtual ~AnsiCodePage() = default;
    virtual unsigned Number() const = 0;
    // Whether the code page holds every character of the text.
    virtual bool Holds(std::u16string_view text) = 0;
    // Appends the text in the code page; false when the system refused it.
    virtual bool Append(std::string& out, std::u16string_view text) = 0;
};

struct ExportSettings {
    bool vcard = false;
    bool utf8 = true;  // delimited text: UTF-8, else the ANSI code page
    bool headerRow = false;
    TextFormat format;
    std::vector<Field> fields;             // delimited text: the columns, in order
    std::vector<std::u16string> ownNames;  // the header row's names, in the order of Field
};

class ExportJob {
public:
    ExportJob(const ExportSettings& settings, AnsiCodePage& ansi);

    // Whether the entry is written as it stands: always for UTF-8 and
    // vCards; in an ANSI code page, when it holds every character of the
    // record (delimiters too).
    bool Fits(const EntryValues& values);
    // The header row, when the settings ask for one.
    bool AppendHeader(std::string& out);
    // One entry. False when the system refused to encode it (the bytes
    // then hold nothing of it).
    bool AppendEntry(std::string& out, const EntryValues& values);

private:
    void RecordText(const EntryValues& values);
    bool Encode(std::string& out);
    bool Utf8() const { return m_settings.vcard || m_settings.utf8 || m_ansi.Number() == kUtf8CodePage; }

    ExportSettings m_settings;
    AnsiCodePage& m_ansi;
    std::u16string m_text;
    std::vector<std::u16string_view> m_views;
};

}  // namespace textcore
