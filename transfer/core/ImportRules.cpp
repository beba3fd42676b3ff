#include "ImportRules.h"

#include <algorithm>
#include <memory>

#include "storage/core/EntryRules.h"

namespace textcore {

static_assert(kEntryValueCount == entryrules::kFieldCount && int{kValueFax} == int{entryrules::kFax} &&
                  int{kValueMailbox} == int{entryrules::kMailbox},
              "the import's values are the entry's, in the same order");

EntryRules ImportRules(std::u16string_view faxCharacters, std::u16string_view mailboxCharacters) {
    EntryRules rules;
    // What a record of the current format keeps, so the preview shows what
    // the book will hold.
    rules.cut = [](EntryValues& values) {
        for (int i = 0; i < kEntryValueCount; ++i)
            values[i].resize(entryrules::CutToLimit(values[i], entryrules::kStoredUnits[i]).size());
        // The preview shows the mailbox in the form the book keeps it.
        values[kValueMailbox] = entryrules::StoredMailbox(values[kValueMailbox]);
    };
    struct Sets {
        entryrules::CharacterSet fax, mailbox;
    };
    auto sets = std::make_shared<Sets>(
        Sets{entryrules::FieldCharacters(entryrules::kFax, faxCharacters, mailboxCharacters),
             entryrules::FieldCharacters(entryrules::kMailbox, faxCharacters, mailboxCharacters)});
    // The first character of the value that its set lacks, whole (a
    // character beyond the basic plane is two units).
    const auto firstRefused = [](const std::u16string& value, const entryrules::CharacterSet& set) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (set.Contains(value[i])) continue;
            const bool pair = value[i] >= 0xD800 && value[i] < 0xDC00 && i + 1 < value.size() &&
                              value[i + 1] >= 0xDC00 && value[i + 1] <= 0xDFFF;
            return value.substr(i, pair ? 2 : 1);
        }
        return std::u16string();
    };
    rules.check = [sets, firstRefused](const EntryValues& values, std::u16string& character) {
        switch (entryrules::CheckValues(values, sets->fax, sets->mailbox)) {
        case entryrules::Verdict::kValid: return Problem::None;
        case entryrules::Verdict::kBlankName: return Problem::NoName;
        case entryrules::Verdict::kNulInValue: return Problem::NulCharacter;
        case entryrules::Verdict::kFaxCharacter:
            character = firstRefused(values[kValueFax], sets->fax);
            return Problem::FaxCharacter;
        case entryrules::Verdict::kMailboxCharacter:
            character = firstRefused(values[kValueMailbox], sets->mailbox);
            return Problem::MailboxCharacter;
        }
        return Problem::None;
    };
    return rules;
}

}  // namespace textcore
