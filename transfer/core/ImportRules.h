// The entry rules an import applies to every row, from the characters the
// language texts allow in a fax number and a mailbox.
#pragma once

#include <string_view>

#include "ImportPipeline.h"

namespace textcore {

EntryRules ImportRules(std::u16string_view faxCharacters, std::u16string_view mailboxCharacters);

}  // namespace textcore
