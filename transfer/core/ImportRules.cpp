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
    rules.check = [sets](const EntryValues& values) {
        switch (entryrules::CheckValues(values, sets->fax, sets->mailbox)) {
        case entryrules::Verdict::kValid: return Problem::None;
        case entryrules::Verdict::kBlankName: return Problem::NoName;
        case entryrules::Verdict::kNulInValue: return Problem::NulCharacter;
        case entryrules::Verdict::kFaxCharacter: return Problem::FaxCharacter;
        case entryrules::Verdict::kMailboxCharacter: return Problem::MailboxCharacter;
        }
        return Problem::None;
    };
    return rules;
}

}  // namespace textcore
