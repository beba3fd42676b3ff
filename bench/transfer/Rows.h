// The 1000 rows both transfer benchmarks use: realistic field lengths, a
// comma in every tenth name (so quoting is exercised), a Hebrew name in
// every seventh, an e-mail address in most.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct BenchRow {
    std::u16string name, fax, organisation, phone, email, mailbox;
};

// Widens each byte to one UTF-16 unit, which is right for ASCII text only; the Hebrew name is
// therefore written as a UTF-16 literal.
inline std::u16string Ascii(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Everything derives from the row number, so each call with the same count returns the same rows.
inline std::vector<BenchRow> MakeBenchRows(int count = 1000) {
    static const char* const surnames[] = {"Smith", "Garcia",   "Okafor", "Nguyen", "Schneider",
                                           "Rossi", "Kowalski", "Tanaka", "Dubois", "Johansson"};
    static const char* const given[] = {"Anna", "Ben", "Chidi", "Dana", "Emil", "Fatima", "Goran", "Hana"};
    std::vector<BenchRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        char number[64];
        BenchRow r;
        const std::string surname = surnames[i % 10];
        // The surname changes with every row and the first name every ten, so a pair returns after
        // 80 rows; the row number in the name keeps such rows apart.
        const std::string first = given[(i / 10) % 8];
        // This test comes first: row 10 gets the Hebrew name, rows 0 and 20 the one with a comma.
        if (i % 7 == 3)
            r.name = u"\u05db\u05d4\u05df " + Ascii(std::to_string(i));
        else if (i % 10 == 0)
            r.name = Ascii(surname + ", " + first + " " + std::to_string(i));
        else
            r.name = Ascii(first + " " + surname + " " + std::to_string(i));
        std::snprintf(number, sizeof number, "+49 30 %07d", 1000000 + i * 7);
        r.fax = Ascii(number);
        r.organisation =
            Ascii(std::string(i % 3 ? "Acme Logistics GmbH" : "Northwind Traders") + " " + std::to_string(i % 50));
        std::snprintf(number, sizeof number, "+49 30 %07d", 2000000 + i * 3);
        // Every fourth phone and every fifth address is empty; row 20 lacks both.
        r.phone = i % 4 ? Ascii(number) : u"";
        r.email = i % 5 ? Ascii(first + "." + surname + std::to_string(i) + "@example.com") : u"";
        r.mailbox = Ascii(std::to_string(i % 100));
        rows.push_back(r);
    }
    return rows;
}
