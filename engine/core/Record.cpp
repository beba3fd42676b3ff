#include "Record.h"

#include "TextMatch.h"

namespace pbcore {

void Record::Seal() {
    haystack.clear();
    haystack.reserve(text[kName].size() + text[kOrganisation].size() + text[kFax].size() +
                     text[kEmail].size() + 3);
    for (TextField f : {kName, kOrganisation, kFax, kEmail}) {
        if (f != kName) haystack.push_back(u'\0');
        for (char16_t c : text[f]) haystack.push_back(FoldUnit(c));
    }
    nameLength = text[kName].size();
}

}  // namespace pbcore
