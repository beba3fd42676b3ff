#include "ImportRules.h"

#include <string>

namespace textcore {

namespace {
constexpr std::size_t kLimit[kEntryValueCount] = {31, 46, 59, 46, 59, 3};

bool AllIn(const std::u16string& text, const std::u16string& allowed) {
    return text.find_first_not_of(allowed) == std::u16string::npos;
}
}  // namespace

EntryRules ImportRules(std::u16string_view faxCharacters, std::u16string_view mailboxCharacters) {
    EntryRules rules;
    rules.cut = [](EntryValues& values) {
        for (int i = 0; i < kEntryValueCount; ++i) {
            std::u16string& v = values[i];
            if (v.size() <= kLimit[i]) continue;
            std::size_t keep = kLimit[i];
            if (v[keep - 1] >= 0xD800 && v[keep - 1] <= 0xDBFF) --keep;
            v.resize(keep);
        }
    };
    rules.check = [fax = std::u16string(faxCharacters), mailbox = std::u16string(mailboxCharacters)](
                      const EntryValues& values) {
        if (!AllIn(values[kValueFax], fax)) return Problem::FaxCharacter;
        if (!AllIn(values[kValueMailbox], mailbox)) return Problem::MailboxCharacter;
        return Problem::None;
    };
    return rules;
}

}  // namespace textcore
