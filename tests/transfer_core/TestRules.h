// The entry rules the import tests run with: the English pack's characters.
#pragma once
#include "ImportPipeline.h"
#include "ImportRules.h"
#include "storage/core/EntryRules.h"

inline textcore::EntryRules TestRules() {
    return textcore::ImportRules(entryrules::kEnglishFaxCharacters, entryrules::kEnglishMailboxCharacters);
}
