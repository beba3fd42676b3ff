// The six texts of an entry as the user sees and types them (name, fax
// number, organisation, phone number, e-mail address, mailbox) as CNvString
// values, over the entry rules of storage/core, which hold the limits, the
// cuts, the old format's right-aligned mailbox and a group's list name
// "[name]". Everything above the database goes through these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/include/nvfpd02.h"
#include "storage/PhonebookEntry.h"
#include "storage/core/EntryRules.h"
#include "util/CNvString.h"

// Columns of an entry's texts, in the order the lists show them.
enum EntryColumn : int {
    kColumnName = entryrules::kName,
    kColumnFax = entryrules::kFax,
    kColumnOrganisation = entryrules::kOrganisation,
    kColumnPhone = entryrules::kPhone,
    kColumnEmail = entryrules::kEmail,
    kColumnMailbox = entryrules::kMailbox,
    kEntryColumnCount = entryrules::kFieldCount
};

// CNvString and the rules' UTF-16 text; a NUL inside a text is kept, so the
// rules can see it.
inline std::u16string ToU16(const CNvString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.GetLpcwstr()), static_cast<size_t>(text.GetLength()));
}
inline CNvString FromU16(std::u16string_view text) {
    return CNvString(std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
}

struct EntryTexts {
    int32_t id = 0;        // engine id, sign-extended from 16 bits
    bool isGroup = false;  // a group has a name only
    CNvString texts[kEntryColumnCount];

    CNvString& operator[](int column) { return texts[column]; }
    const CNvString& operator[](int column) const { return texts[column]; }
    entryrules::Values Values() const;
};

// --- a group's name in a list ---------------------------------------------------
// A group shows as "[name]"; an entry's name never has that shape in a list.
CNvString GroupListName(const CNvString& bareName);
// Starts with "[" and ends with "]".
bool IsGroupListName(const CNvString& text);
// The characters between the first "[" and the "]" after it (to the end
// without one); the text itself when it has no "[".
CNvString BareGroupName(const CNvString& text);

// The old format keeps a mailbox right-aligned in three places; an empty
// mailbox stays empty.
CNvString RightAlignedMailbox(const CNvString& mailbox);

// --- the engine's records ----------------------------------------------------------
// The record's texts; a group's name is given as its list name when
// bracketGroupName is set, otherwise as the record holds it.
EntryTexts TextsOfRecord(const PBE& record, bool bracketGroupName);
EntryTexts TextsOfRecord(const WPBE& record, bool bracketGroupName);
// Writes the texts into the record, each cut to what its field keeps; the
// old format keeps a mailbox right-aligned in three places. Id and kind stay.
void PutTexts(PBE* record, const EntryTexts& texts);
void PutTexts(WPBE* record, const EntryTexts& texts);
// True when the stored record holds exactly these texts. A book of the old
// format holds ANSI text, so the texts are compared as it would store them.
bool RecordHoldsTexts(const PBE& stored, const EntryTexts& texts);
bool RecordHoldsTexts(const WPBE& stored, const EntryTexts& texts);

// --- the program's own records ------------------------------------------------------
// The texts a list row shows for the record (a group's name already reads
// "[name]").
EntryTexts TextsOfEntry(const PhonebookEntry& entry);
