// The entry rules the import tests run with.
#pragma once
#include "ImportPipeline.h"
#include "ImportRules.h"

inline textcore::EntryRules TestRules() {
    return textcore::ImportRules(u"0123456789 +()*#,-", u"0123456789");
}
