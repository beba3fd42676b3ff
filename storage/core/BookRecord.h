// One entry or group of a book as the command line reads and writes it,
// independent of the engine's two record formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace storagecore {

struct BookRecord {
    int id = 0;  // the engine id, 1 to 0xFFFE
    bool isGroup = false;
    std::u16string name;  // a group's bare name, without brackets
    std::u16string fax;
    std::u16string organisation;
    std::u16string phone;
    std::u16string email;
    std::u16string mailbox;         // as the window shows it
    std::vector<uint16_t> members;  // a group's member ids, in order
};

}  // namespace storagecore
