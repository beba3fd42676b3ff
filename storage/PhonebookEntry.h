// PhonebookEntry and EntryList: the program's own record of one entry or
// group, independent of the engine's record layouts and of the book's format.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Type codes of a record. The second pair is used when a database is set up
// with the type-code flag.
enum : int32_t {
    PB_TYPE_GROUP = 20286,
    PB_TYPE_ENTRY = 20287,
    PB_TYPE_GROUP_ALT = 20288,
    PB_TYPE_ENTRY_ALT = 20289,
};

// Field sizes in UTF-16 units, terminator included. The name has room for
// the longest name the engine stores (31) in the brackets of a group, so a
// group reads the same whatever the length of its name.
enum : unsigned {
    PBENTRY_NAME_UNITS = 34,
    PBENTRY_FAX_UNITS = 47,
    PBENTRY_ORGANISATION_UNITS = 60,
    PBENTRY_PHONE_UNITS = 47,
    PBENTRY_EMAIL_UNITS = 60,
};

struct PhonebookEntry {
    int32_t id = 0;                         // engine id, sign-extended from 16 bits
    wchar_t name[PBENTRY_NAME_UNITS] = {};  // a group's name reads "[name]"
    wchar_t fax[PBENTRY_FAX_UNITS] = {};
    wchar_t organisation[PBENTRY_ORGANISATION_UNITS] = {};
    wchar_t phone[PBENTRY_PHONE_UNITS] = {};
    wchar_t email[PBENTRY_EMAIL_UNITS] = {};
    int32_t mailbox = 0;  // 0 when none
    int32_t typeCode = PB_TYPE_ENTRY;

    bool IsGroup() const { return typeCode == PB_TYPE_GROUP || typeCode == PB_TYPE_GROUP_ALT; }
};

using PhonebookEntryPtr = std::shared_ptr<PhonebookEntry>;

// Records live as long as a list or a caller holds them. A slot may be empty
// (null); every reader skips or stops at such a slot.
using EntryList = std::vector<PhonebookEntryPtr>;

// A zero-filled record whose control block comes from the record pool.
PhonebookEntryPtr MakePhonebookEntry();
