/*
 * Names the converted book's file and copies records into a ConversionTarget. Entries go first,
 * because a group's members can be added only once the new ids of those entries are known.
 */
#include "storage/core/BookConversion.h"

#include <algorithm>
#include <map>

namespace storagecore {

std::u16string CurrentFormatPath(std::u16string_view oldPath) {
    const size_t dot = oldPath.rfind(u'.');
    const size_t separator = oldPath.find_last_of(u"\\/");
    // A dot inside a folder name is no extension: "C:\a.b\book" becomes "C:\a.b\book.xpb".
    const bool extension =
        dot != std::u16string_view::npos && (separator == std::u16string_view::npos || dot > separator);
    if (extension) return std::u16string(oldPath.substr(0, dot + 1)) + u"xpb";
    return std::u16string(oldPath) + u".xpb";
}

bool CarryOverRecords(const std::vector<ConversionItem>& items, ConversionTarget& target) {
    std::map<int, int> newIds;  // old entry id -> new
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].isGroup) continue;
        int id = 0;
        if (!target.AddRecord(i, &id)) return false;
        newIds[items[i].oldId] = id;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].isGroup) continue;
        int groupId = 0;
        if (!target.AddRecord(i, &groupId)) return false;
        for (int member : items[i].members) {
            const auto found = newIds.find(member);
            // A member id that matches no entry in items, such as a group's, ends the copy with
            // false; records added earlier are not taken back here.
            if (found == newIds.end() || !target.AddMember(groupId, found->second)) return false;
        }
    }
    return true;
}

}  // namespace storagecore
