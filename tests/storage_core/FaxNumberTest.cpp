#include "storage/core/FaxNumber.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "storage/core/CallingCodes.h"

using namespace entryrules;

namespace {

std::string Narrow(std::u16string_view text) {
    return std::string(text.begin(), text.end());
}

DialingLocation At(const char16_t* country, const char16_t* area) {
    std::optional<DialingLocation> location = MakeDialingLocation(country, area);
    EXPECT_TRUE(location) << Narrow(country);
    return location.value_or(DialingLocation{});
}

}  // namespace

// Numbers as people write them, each read at a dialing location: with and
// without the location's international, trunk and area prefixes, with a
// bracketed zero, and with what gives no canonical form (extensions written
// with letters or "#", service codes, pauses).
TEST(FaxNumberTest, CanonicalForms) {
    struct Case {
        const char16_t *country, *area, *written, *canonical;  // canonical null: none
    } const cases[] = {
        // Germany, dialling from Berlin.
        {u"DE", u"30", u"+49 30 5557-1200", u"+493055571200"},
        {u"DE", u"30", u"030 55571200", u"+493055571200"},
        {u"DE", u"30", u"5557 1200", u"+493055571200"},
        {u"DE", u"30", u"0049 (0)30 5557 1200", u"+493055571200"},
        {u"DE", u"30", u"+49 (0) 30 / 5557 1200", u"+493055571200"},
        {u"DE", u"30", u"(030) 5557-1200", u"+493055571200"},
        {u"DE", u"30", u"(0)30 5557.1200", u"+493055571200"},
        {u"DE", u"30", u"089 123456", u"+4989123456"},
        {u"DE", u"30", u"0044 20 7946 0018", u"+442079460018"},
        {u"DE", u"30", u"+49\u00A030\u20135557\u00A01200", u"+493055571200"},
        {u"DE", u"30", u"+49 30 5557-1200 ext. 12", nullptr},
        {u"DE", u"30", u"030 5557 1200 #12", nullptr},
        {u"DE", u"30", u"*31#0305557", nullptr},
        {u"DE", u"30", u"030,,55571200", nullptr},
        {u"DE", u"30", u"+49 30 +5557", nullptr},
        {u"DE", u"30", u"++49 30 5557", nullptr},
        {u"DE", u"30", u"", nullptr},
        {u"DE", u"30", u"( ) -", nullptr},
        // The United States, dialling from New York: ten-digit national
        // numbers need no trunk prefix.
        {u"US", u"212", u"(212) 555-1234", u"+12125551234"},
        {u"US", u"212", u"212.555.1234", u"+12125551234"},
        {u"US", u"212", u"1-212-555-1234", u"+12125551234"},
        {u"US", u"212", u"555-1234", u"+12125551234"},
        {u"US", u"212", u"+1 (212) 555 1234", u"+12125551234"},
        {u"US", u"212", u"011 49 30 5557 1200", u"+493055571200"},
        {u"US", u"212", u"1-800-FLOWERS", nullptr},
        {u"US", u"212", u"212-555-1234 x12", nullptr},
        // The United Kingdom, from London.
        {u"GB", u"20", u"020 7946 0018", u"+442079460018"},
        {u"GB", u"20", u"+44 (0)20 7946 0018", u"+442079460018"},
        {u"GB", u"20", u"7946 0018", u"+442079460018"},
        {u"GB", u"20", u"00 1 212 555 1234", u"+12125551234"},
        // France: the area is part of the national number.
        {u"FR", u"", u"01 23 45 67 89", u"+33123456789"},
        {u"FR", u"", u"+33 (0)1 23 45 67 89", u"+33123456789"},
        // Italy and Spain number closed: the leading 0 belongs to the
        // number, and no area code is ever added.
        {u"IT", u"06", u"06 1234 5678", u"+390612345678"},
        {u"IT", u"06", u"0039 06 1234 5678", u"+390612345678"},
        {u"IT", u"06", u"1234 5678", u"+3912345678"},
        {u"ES", u"91", u"91 123 45 67", u"+34911234567"},
        // Switzerland, from Zurich.
        {u"CH", u"44", u"044 668 18 00", u"+41446681800"},
        {u"CH", u"44", u"+41 (0)44 668 18 00", u"+41446681800"},
        // Australia: international prefix 0011.
        {u"AU", u"2", u"(02) 9876 5432", u"+61298765432"},
        {u"AU", u"2", u"9876 5432", u"+61298765432"},
        {u"AU", u"2", u"0011 49 30 5557 1200", u"+493055571200"},
        // Japan: international prefix 010.
        {u"JP", u"3", u"03-1234-5678", u"+81312345678"},
        {u"JP", u"3", u"010-49-30-5557-1200", u"+493055571200"},
        // Hungary: trunk prefix 06.
        {u"HU", u"1", u"06 1 234 5678", u"+3612345678"},
        {u"HU", u"1", u"00 36 1 234 5678", u"+3612345678"},
        {u"HU", u"1", u"234 5678", u"+3612345678"},
        // Russia: international prefix 810, trunk prefix 8.
        {u"RU", u"495", u"8 (495) 123-45-67", u"+74951234567"},
        {u"RU", u"495", u"810 49 30 5557 1200", u"+493055571200"},
        {u"RU", u"495", u"123-45-67", u"+74951234567"},
        // Israel, from Tel Aviv.
        {u"IL", u"3", u"03-555-1234", u"+97235551234"},
        {u"IL", u"3", u"+972-3-555-1234", u"+97235551234"},
        {u"IL", u"3", u"555-1234", u"+97235551234"},
    };
    std::set<std::u16string> countries;
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.country) + " " + Narrow(c.area) + ": " + Narrow(c.written));
        countries.insert(c.country);
        const std::optional<std::u16string> canonical = CanonicalFax(c.written, At(c.country, c.area));
        if (c.canonical) {
            EXPECT_EQ(std::u16string(c.canonical), canonical.value_or(u"(none)"));
        } else {
            EXPECT_FALSE(canonical) << Narrow(canonical.value_or(u""));
        }
    }
    EXPECT_GE(countries.size(), 10u);
}

// Without a country nothing is added, but the separators still go.
TEST(FaxNumberTest, UnknownLocationKeepsTheDigits) {
    const DialingLocation nowhere;
    EXPECT_EQ(u"03055571200", CanonicalFax(u"030 5557-1200", nowhere).value_or(u"(none)"));
    EXPECT_EQ(u"+493055571200", CanonicalFax(u"+49 (0)30 5557 1200", nowhere).value_or(u"(none)"));
    EXPECT_NE(FaxKey(u"030 5557-1200", nowhere), FaxKey(u"+49 30 5557 1200", nowhere));
}

// A number without a canonical form is compared as stored, and never
// equals a canonical form.
TEST(FaxNumberTest, KeyOfANumberWithoutCanonicalForm) {
    const DialingLocation berlin = At(u"DE", u"30");
    EXPECT_EQ(FaxKey(u"030 5557 1200", berlin), FaxKey(u"+49 30 55571200", berlin));
    EXPECT_EQ(FaxKey(u"030 5557 1200 #1", berlin), FaxKey(u"030 5557 1200 #1", berlin));
    EXPECT_NE(FaxKey(u"030 5557 1200 #1", berlin), FaxKey(u"030 5557-1200 #1", berlin));
}

TEST(FaxNumberTest, MakeDialingLocation) {
    const DialingLocation berlin = At(u"DE", u"030");
    EXPECT_EQ(u"49", berlin.countryCode);
    EXPECT_EQ(u"30", berlin.areaCode);  // the trunk prefix written before it is dropped
    EXPECT_EQ(u"00", berlin.internationalPrefix);
    EXPECT_EQ(u"0", berlin.trunkPrefix);

    const DialingLocation newYork = At(u"+1", u"(212)");
    EXPECT_EQ(u"1", newYork.countryCode);
    EXPECT_EQ(u"212", newYork.areaCode);
    EXPECT_EQ(u"011", newYork.internationalPrefix);
    EXPECT_EQ(10u, newYork.nationalDigits);
    EXPECT_EQ(u"7", At(u"kz", u"").countryCode);

    // A calling code the table lacks dials as ITU-T E.164 recommends.
    const DialingLocation unlisted = At(u"688", u"");
    EXPECT_EQ(u"688", unlisted.countryCode);
    EXPECT_EQ(u"00", unlisted.internationalPrefix);
    EXPECT_EQ(u"0", unlisted.trunkPrefix);

    for (const char16_t* country : {u"", u"+", u"D", u"XX", u"49a", u"049", u"1234", u"D E"}) {
        SCOPED_TRACE(Narrow(country));
        EXPECT_FALSE(MakeDialingLocation(country, u"30"));
    }
    EXPECT_FALSE(MakeDialingLocation(u"DE", u"3O"));
}

// The table itself: well-formed rows, one row per ISO code, in the order
// of the calling codes, and rows of one code dialled alike (the first of
// them speaks for all).
TEST(FaxNumberTest, CallingCodeTable) {
    std::size_t count = 0;
    const CountryDialing* rows = CountryTable(count);
    ASSERT_GE(count, 100u);
    auto digits = [](std::u16string_view s) {
        for (char16_t c : s)
            if (c < u'0' || c > u'9') return false;
        return true;
    };
    std::set<std::string> isos;
    for (std::size_t i = 0; i < count; ++i) {
        const CountryDialing& row = rows[i];
        const std::u16string_view code = row.callingCode;
        SCOPED_TRACE(std::string(row.iso) + " +" + Narrow(code));
        EXPECT_TRUE(row.iso[0] >= 'A' && row.iso[0] <= 'Z' && row.iso[1] >= 'A' && row.iso[1] <= 'Z' && !row.iso[2]);
        EXPECT_TRUE(isos.insert(row.iso).second);
        EXPECT_TRUE(!code.empty() && code.size() <= 3 && code[0] != u'0' && digits(code));
        EXPECT_TRUE(digits(row.internationalPrefix) && *row.internationalPrefix);
        EXPECT_TRUE(digits(row.trunkPrefix));
        EXPECT_EQ(&row, FindCountryByIso(std::u16string(row.iso, row.iso + 2)));
        const CountryDialing* first = FindCountryByCallingCode(code);
        ASSERT_TRUE(first);
        EXPECT_EQ(std::u16string_view(first->internationalPrefix), row.internationalPrefix);
        EXPECT_EQ(std::u16string_view(first->trunkPrefix), row.trunkPrefix);
        if (i > 0) {
            EXPECT_LE(std::stoi(Narrow(rows[i - 1].callingCode)), std::stoi(Narrow(code)));
        }
    }
    EXPECT_FALSE(FindCountryByIso(u"ZZ"));
    EXPECT_FALSE(FindCountryByCallingCode(u"999"));
}

TEST(FaxNumberTest, DialingLocationOfLocale) {
    struct Case {
        const char* locale;
        const char16_t* country;  // null: none
    } const cases[] = {
        {"de_DE.UTF-8", u"49"}, {"en_US", u"1"},        {"sr_RS@latin", u"381"},
        {"he-IL", u"972"},      {"zh-Hant-TW", u"886"}, {"en_GB.ISO-8859-1@euro", u"44"},
        {"C", nullptr},         {"POSIX", nullptr},     {"", nullptr},
        {"de", nullptr},        {"en_ZZ", nullptr},     {"de_.UTF-8", nullptr},
        {"_DE", u"49"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const std::optional<DialingLocation> location = DialingLocationOfLocale(c.locale);
        if (c.country) {
            ASSERT_TRUE(location);
            EXPECT_EQ(c.country, location->countryCode);
            EXPECT_EQ(u"", location->areaCode);
        } else {
            EXPECT_FALSE(location);
        }
    }
}
