// The rules an entry's six values follow wherever they come from: the entry
// dialog, an import, the command line. Limits, the one cut to a limit, the
// characters of a fax number and a mailbox, NUL in a value, the list name of
// a group, and the check the values pass before they are saved. Win32-free,
// on UTF-16 text, so every front end calls the same rule.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/core/CharacterSet.h"

namespace entryrules {

// The six values in the order the lists show them.
enum Field : int { kName = 0, kFax, kOrganisation, kPhone, kEmail, kMailbox, kFieldCount };

using Values = std::array<std::u16string, kFieldCount>;

// What the user may enter in each field, in UTF-16 units.
constexpr std::size_t kFieldLimit[kFieldCount] = {31, 46, 59, 46, 59, 3};
// A group name as the group dialog takes it: its list name "[name]" still
// fits the 31 units of a name.
constexpr std::size_t kGroupNameLimit = 29;
// What a record of the current format keeps, terminator excluded: the
// engine's name and fax buffers, a phone number as long as a fax number and
// a mailbox of at most four digits (an old book's right-aligned three).
constexpr std::size_t kStoredUnits[kFieldCount] = {31, 46, 59, 46, 59, 4};
// What a record of the old (ANSI) format keeps, in bytes, terminator
// excluded.
constexpr std::size_t kNarrowStoredBytes[kFieldCount] = {31, 46, 59, 59, 59, 59};
// Entries and groups together that a book holds.
constexpr std::size_t kMaxRecords = 1000;

// The English pack's texts 1618 and 1619: the characters of a fax number
// and of a mailbox, for a caller without a language pack.
constexpr char16_t kEnglishFaxCharacters[] = u"0123456789 +()*#,-";
constexpr char16_t kEnglishMailboxCharacters[] = u"0123456789";
// The separator of the driver's own records, refused in every field but the
// fax number and mailbox (which list what they take); a group name refuses
// the brackets of its list name as well.
constexpr char16_t kRefusedInTexts[] = u"|";
constexpr char16_t kRefusedInGroupNames[] = u"|[]";

// The characters each field accepts, given the fax and mailbox lists of
// the language texts.
CharacterSet FieldCharacters(Field field, std::u16string_view faxList, std::u16string_view mailboxList);
CharacterSet GroupNameCharacters();

// The longest start of text that holds at most maxUnits units and ends on a
// whole character: a pair of surrogates is kept or dropped together.
std::u16string_view CutToLimit(std::u16string_view text, std::size_t maxUnits);

// A mailbox is a number to the book: it reads back the number its text
// starts with (leading blanks, an optional sign, digits up to the first other
// character; 0 when no digit leads, the largest int when too long) ...
int32_t MailboxNumber(std::u16string_view text);
// ... and the lists show that number with at least three digits, leading
// zeros included, in at most kStoredUnits units; 0 is an empty mailbox.
std::u16string MailboxOfNumber(int32_t number);
// The form every writer stores a mailbox in, so a book holds what the
// editor shows and an export reads back unchanged: digits as their number
// ("7" as "007", "0" as none); any other text as it is, for the check to
// judge.
std::u16string StoredMailbox(std::u16string_view text);

// text without the characters the set refuses, then cut to maxUnits.
std::u16string KeepAllowed(std::u16string_view text, const CharacterSet& allowed,
                           std::size_t maxUnits = std::u16string_view::npos);

// A NUL would end the value where the engine stores it; a value holding one
// is refused, never cut there.
bool HasNul(std::u16string_view text);
std::u16string WithoutNuls(std::u16string_view text);

// Empty or white space only.
bool IsBlank(std::u16string_view text);

// --- a group's name in a list ----------------------------------------------------
// "[name]". Only the list shows this form; a row's kind is told by the
// record, never by this text (an entry may be named "[Bob]").
std::u16string GroupListName(std::u16string_view bareName);
// Starts with "[" and ends with "]".
bool IsGroupListName(std::u16string_view text);
// The characters between the first "[" and the "]" after it (to the end
// without one); the text itself when it has no "[".
std::u16string_view BareGroupName(std::u16string_view text);
// A group's name as the book stores it: every "[" and "]" removed.
std::u16string StoredGroupName(std::u16string_view name);

// A group name given where no filter stood between the keys and the name
// (the command line). The group dialog's field cannot take what this
// refuses; a writer refuses it too rather than store another name.
enum class GroupNameVerdict {
    kValid,
    kBlank,             // nothing or only white space
    kTooLong,           // more than kGroupNameLimit units
    kRefusedCharacter,  // "|", "[", "]" or a NUL
};
GroupNameVerdict CheckGroupName(std::u16string_view name);

// --- the check before saving ------------------------------------------------------
enum class Verdict {
    kValid,
    kBlankName,         // nothing would be stored as the name
    kNulInValue,        // a value holds a NUL
    kFaxCharacter,      // the fax number holds a character its list lacks
    kMailboxCharacter,  // the mailbox holds a character its list lacks
};

// The values an entry (or, with an empty fax number, a group) must pass
// before it is saved. The list shows what passes; nothing saved may fail it
// (a record from elsewhere may, and is shown all the same).
Verdict CheckValues(const Values& values, const CharacterSet& faxCharacters, const CharacterSet& mailboxCharacters);
// Only the characters of fax number and mailbox.
bool HasAllowedCharacters(const Values& values, const CharacterSet& faxCharacters,
                          const CharacterSet& mailboxCharacters);

}  // namespace entryrules
