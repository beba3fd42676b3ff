#include "storage/UserDialingLocation.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr wchar_t kLocations[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations";

std::string Narrow(std::u16string_view text) {
    return std::string(text.begin(), text.end());
}

// The telephony values of one test, written into the prefix's registry and
// removed again, whatever was there before left as it was: locations of
// their own (ids 90 and up), and the current id restored or removed.
class TelephonyValues {
public:
    TelephonyValues() {
        for (int i = 0; i < 2; ++i) {
            const HKEY root = i == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
            HKEY key = nullptr;
            m_existed[i] = RegOpenKeyExW(root, kLocations, 0, KEY_READ, &key) == ERROR_SUCCESS;
            if (m_existed[i]) {
                DWORD size = sizeof m_currentId[i];
                m_hadCurrentId[i] = RegQueryValueExW(key, L"CurrentID", nullptr, nullptr,
                                                     reinterpret_cast<BYTE*>(&m_currentId[i]), &size) == ERROR_SUCCESS;
                RegCloseKey(key);
            }
        }
    }
    ~TelephonyValues() {
        for (int i = 0; i < 2; ++i) {
            const HKEY root = i == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
            if (!m_existed[i]) {
                RegDeleteTreeW(root, kLocations);
                continue;
            }
            HKEY key = nullptr;
            if (RegOpenKeyExW(root, kLocations, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) continue;
            for (const wchar_t* name : {L"Location90", L"Location91", L"Location92"}) RegDeleteTreeW(key, name);
            if (m_hadCurrentId[i])
                RegSetValueExW(key, L"CurrentID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&m_currentId[i]),
                               sizeof(DWORD));
            else
                RegDeleteValueW(key, L"CurrentID");
            RegCloseKey(key);
        }
    }

    static void SetCurrent(HKEY root, DWORD id) {
        HKEY key = Create(root, kLocations);
        ASSERT_TRUE(key);
        RegSetValueExW(key, L"CurrentID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&id), sizeof id);
        RegCloseKey(key);
    }
    static void ClearCurrent(HKEY root) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, kLocations, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
        RegDeleteValueW(key, L"CurrentID");
        RegCloseKey(key);
    }
    // A location as Windows writes it: its number in the key's name and in
    // "ID" (written only when withId), the telephony country id and the
    // area code.
    static void AddLocation(HKEY root, DWORD id, DWORD country, const wchar_t* area, bool withId = true) {
        const std::wstring path = std::wstring(kLocations) + L"\\Location" + std::to_wstring(id);
        HKEY key = Create(root, path.c_str());
        ASSERT_TRUE(key);
        if (withId) RegSetValueExW(key, L"ID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&id), sizeof id);
        RegSetValueExW(key, L"Country", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&country), sizeof country);
        RegSetValueExW(key, L"AreaCode", 0, REG_SZ, reinterpret_cast<const BYTE*>(area),
                       static_cast<DWORD>((wcslen(area) + 1) * sizeof(wchar_t)));
        RegSetValueExW(key, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Test"), 5 * sizeof(wchar_t));
        RegCloseKey(key);
    }

private:
    static HKEY Create(HKEY root, const wchar_t* path) {
        HKEY key = nullptr;
        return RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS
                   ? key
                   : nullptr;
    }

    bool m_existed[2] = {};
    bool m_hadCurrentId[2] = {};
    DWORD m_currentId[2] = {};
};

std::string Describe(const UserDialingLocation& read) {
    const char* source = read.source == DialingLocationSource::kTelephony     ? "telephony"
                         : read.source == DialingLocationSource::kUserCountry ? "country"
                                                                              : "unknown";
    return std::string(source) + " +" + Narrow(read.location.countryCode) + " " + Narrow(read.location.areaCode) + " " +
           Narrow(read.location.internationalPrefix) + "/" + Narrow(read.location.trunkPrefix);
}

// What the region settings give, asked the way the reader does not ask
// first, so the fallback is checked against another road to the country.
std::string UserCountry() {
    wchar_t iso[16] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, iso, 16);
    std::optional<entryrules::DialingLocation> location =
        entryrules::MakeDialingLocation(reinterpret_cast<const char16_t*>(iso), u"");
    return location ? "country +" + Narrow(location->countryCode) + "  " + Narrow(location->internationalPrefix) + "/" +
                          Narrow(location->trunkPrefix)
                    : "(no country)";
}

}  // namespace

TEST(DialingLocationTest, CurrentTelephonyLocation) {
    TelephonyValues values;
    TelephonyValues::ClearCurrent(HKEY_CURRENT_USER);
    TelephonyValues::AddLocation(HKEY_LOCAL_MACHINE, 90, 1, L"212");
    TelephonyValues::AddLocation(HKEY_LOCAL_MACHINE, 91, 49, L"030");
    TelephonyValues::AddLocation(HKEY_LOCAL_MACHINE, 92, 107, L"416", false);

    TelephonyValues::SetCurrent(HKEY_LOCAL_MACHINE, 91);
    EXPECT_EQ("telephony +49 30 00/0", Describe(ReadUserDialingLocation()));
    // The user's own current location comes before the machine's.
    TelephonyValues::SetCurrent(HKEY_CURRENT_USER, 90);
    EXPECT_EQ("telephony +1 212 011/1", Describe(ReadUserDialingLocation()));
    // A location known only by its key's number; Canada's telephony id.
    TelephonyValues::SetCurrent(HKEY_CURRENT_USER, 92);
    EXPECT_EQ("telephony +1 416 011/1", Describe(ReadUserDialingLocation()));
}

TEST(DialingLocationTest, DamagedOrMissingLocationFallsBackToTheUserCountry) {
    TelephonyValues values;
    TelephonyValues::ClearCurrent(HKEY_CURRENT_USER);
    TelephonyValues::ClearCurrent(HKEY_LOCAL_MACHINE);
    const std::string country = UserCountry();
    ASSERT_NE("(no country)", country);
    EXPECT_EQ(country, Describe(ReadUserDialingLocation()));

    // A current id naming no location.
    TelephonyValues::SetCurrent(HKEY_LOCAL_MACHINE, 93);
    EXPECT_EQ(country, Describe(ReadUserDialingLocation()));
    // A country id that is none.
    TelephonyValues::AddLocation(HKEY_LOCAL_MACHINE, 90, 5000, L"30");
    TelephonyValues::SetCurrent(HKEY_LOCAL_MACHINE, 90);
    EXPECT_EQ(country, Describe(ReadUserDialingLocation()));
    // An area code that is no code still leaves the country.
    TelephonyValues::AddLocation(HKEY_LOCAL_MACHINE, 91, 39, L"Roma");
    TelephonyValues::SetCurrent(HKEY_LOCAL_MACHINE, 91);
    EXPECT_EQ("telephony +39  00/", Describe(ReadUserDialingLocation()));
}

TEST(DialingLocationTest, TelephonyCountryIds) {
    struct Case {
        unsigned long id;
        const char16_t* code;
    } const cases[] = {{1, u"1"},     {107, u"1"}, {7, u"7"}, {705, u"7"}, {49, u"49"},
                       {972, u"972"}, {0, u""},    {2, u""},  {1000, u""}};
    for (const Case& c : cases) EXPECT_EQ(c.code, CallingCodeOfTelephonyCountry(c.id)) << c.id;
}
