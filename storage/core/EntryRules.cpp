/*
 * Decides which characters a value may hold, where it is cut and what form a mailbox or group name
 * is stored in, using only the arguments and constants, with no shared state. Some functions
 * return repaired text with the refused characters dropped; others only judge, and the verdicts
 * name the first reason found. A mailbox of digits goes from text to number and back to reach its
 * padded form, while other text is left for the check to judge.
 */
#include "storage/core/EntryRules.h"

#include <algorithm>

namespace entryrules {

namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// Both the blank test and the reading of a mailbox number use this, so a name made only of
// ideographic spaces is blank. The zero width space U+200B lies just past the range and does not
// count.
bool IsWhiteSpace(char16_t c) {
    switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x00A0:  // no-break space
    case 0x3000:  // ideographic space
        return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

CharacterSet FieldCharacters(Field field, std::u16string_view faxList, std::u16string_view mailboxList) {
    switch (field) {
    case kFax: return CharacterSet::Listed(faxList);
    case kMailbox: return CharacterSet::Listed(mailboxList);
    case kPhone: {
        CharacterSet set = CharacterSet::Listed(faxList);
        // A phone number takes the characters of the fax list, but "|" is taken out even if the
        // language's list has it.
        set.Change(kRefusedInTexts, false);
        return set;
    }
    default: {
        CharacterSet set = CharacterSet::All();
        set.Change(kRefusedInTexts, false);
        return set;
    }
    }
}

CharacterSet GroupNameCharacters() {
    CharacterSet set = CharacterSet::All();
    set.Change(kRefusedInGroupNames, false);
    return set;
}

int32_t MailboxNumber(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i])) ++i;
    bool negative = false;
    // The index moves past either sign, and the character it left behind tells whether the number
    // is negative.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Cutting back at each digit keeps the next multiplication by ten well within a long long,
        // however many digits follow. A long negative number therefore ends at -INT32_MAX.
        if (value > INT32_MAX) value = INT32_MAX;  // a field of digits cannot overflow the number
    }
    return static_cast<int32_t>(negative ? -value : value);
}

std::u16string MailboxOfNumber(int32_t number) {
    if (number == 0) return std::u16string();
    const bool negative = number < 0;
    // The number is widened before its sign is turned, because the positive counterpart of
    // INT32_MIN does not fit an int32_t.
    long long value = negative ? -static_cast<long long>(number) : number;
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    // The sign counts among the three places, as printf's "%03d" counts it.
    while (digits.size() + (negative ? 1 : 0) < 3) digits.insert(digits.begin(), u'0');
    // The sign goes in after the zeros, so -5 becomes "05" and then "-05", not "0-5".
    if (negative) digits.insert(digits.begin(), u'-');
    // The leading units are the ones kept: 12345 gives "1234".
    return digits.substr(0, kStoredUnits[kMailbox]);
}

std::u16string StoredMailbox(std::u16string_view text) {
    // Only pure digits are rewritten. "+7", which MailboxNumber would read as 7, comes back
    // unchanged.
    const bool digits =
        !text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    return digits ? MailboxOfNumber(MailboxNumber(text)) : std::u16string(text);
}

// The result is a view into text, so the caller must keep that text alive and unchanged while
// using it. With a limit of 3, "ab" followed by a surrogate pair gives "ab", since the third unit
// is only half a character.
std::u16string_view CutToLimit(std::u16string_view text, std::size_t maxUnits) {
    if (text.size() <= maxUnits) return text;
    std::size_t end = maxUnits;
    // The unit after the cut completes a pair that the cut would split.
    if (end > 0 && IsHighSurrogate(text[end - 1])) --end;
    return text.substr(0, end);
}

std::u16string KeepAllowed(std::u16string_view text, const CharacterSet& allowed, std::size_t maxUnits) {
    std::u16string kept;
    kept.reserve(text.size());
    for (char16_t c : text) {
        if (allowed.Contains(c)) kept += c;
    }
    // Filtering comes before the cut so that refused characters use up none of the limit: "1|2|3"
    // without "|" and with a limit of 2 gives "12", where cutting first would leave "1".
    kept.resize(CutToLimit(kept, maxUnits).size());
    return kept;
}

bool HasNul(std::u16string_view text) {
    return text.find(u'\0') != std::u16string_view::npos;
}

std::u16string WithoutNuls(std::u16string_view text) {
    std::u16string kept;
    kept.reserve(text.size());
    for (char16_t c : text) {
        if (c != u'\0') kept += c;
    }
    return kept;
}

bool IsBlank(std::u16string_view text) {
    for (char16_t c : text) {
        if (!IsWhiteSpace(c)) return false;
    }
    return true;
}

std::u16string GroupListName(std::u16string_view bareName) {
    std::u16string name;
    name.reserve(bareName.size() + 2);
    name += u'[';
    name += bareName;
    name += u']';
    return name;
}

bool IsGroupListName(std::u16string_view text) {
    // The length is tested first because front and back need a text that is not empty. "[]"
    // passes, as the list form of an empty name.
    return text.size() >= 2 && text.front() == u'[' && text.back() == u']';
}

std::u16string_view BareGroupName(std::u16string_view text) {
    const std::size_t open = text.find(u'[');
    if (open == std::u16string_view::npos) return text;
    // The search starts behind the opening bracket, so an earlier "]" is ignored: "a]b[c]d" gives
    // "c".
    const std::size_t close = text.find(u']', open + 1);
    return close == std::u16string_view::npos ? text.substr(open + 1) : text.substr(open + 1, close - open - 1);
}

// A name made only of brackets comes back empty.
std::u16string StoredGroupName(std::u16string_view name) {
    std::u16string stored;
    stored.reserve(name.size());
    for (char16_t c : name) {
        if (c != u'[' && c != u']') stored += c;
    }
    return stored;
}

// The order of the tests decides the verdict when several apply: thirty spaces are reported as
// blank, not as too long.
GroupNameVerdict CheckGroupName(std::u16string_view name) {
    if (IsBlank(name)) return GroupNameVerdict::kBlank;
    if (name.size() > kGroupNameLimit) return GroupNameVerdict::kTooLong;
    if (HasNul(name) || !GroupNameCharacters().ContainsAll(name)) return GroupNameVerdict::kRefusedCharacter;
    return GroupNameVerdict::kValid;
}

bool HasAllowedCharacters(const Values& values, const CharacterSet& faxCharacters,
                          const CharacterSet& mailboxCharacters) {
    return faxCharacters.ContainsAll(values[kFax]) && mailboxCharacters.ContainsAll(values[kMailbox]);
}

// NULs are looked for in all values first, so one in the mailbox is reported ahead of a blank
// name. A name of 31 spaces followed by a letter is refused as blank, because the letter falls
// outside what is stored.
Verdict CheckValues(const Values& values, const CharacterSet& faxCharacters, const CharacterSet& mailboxCharacters) {
    for (const std::u16string& value : values) {
        if (HasNul(value)) return Verdict::kNulInValue;
    }
    // Blank as it would be stored: what the cut keeps of the name.
    if (IsBlank(CutToLimit(values[kName], kStoredUnits[kName]))) return Verdict::kBlankName;
    if (!faxCharacters.ContainsAll(values[kFax])) return Verdict::kFaxCharacter;
    if (!mailboxCharacters.ContainsAll(values[kMailbox])) return Verdict::kMailboxCharacter;
    return Verdict::kValid;
}

}  // namespace entryrules
