/*
 * Works out the country and area code the user dials from, first by the Windows telephony settings
 * and then by the region settings. The telephony path finds the id of the current location, looks
 * that location up in the registry and turns its country id into a calling code. The region path
 * has only a country and leaves the area code empty. Either path writes its result only once it is
 * complete, so a failed first attempt leaves nothing behind for the second.
 */
#include "storage/UserDialingLocation.h"

#include "storage/core/CallingCodes.h"

#include <windows.h>

#include <optional>
#include <string>

namespace {

constexpr wchar_t kLocationsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations";
constexpr wchar_t kCountryListKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Country List";

// The value may already be overwritten when the type or size turns out wrong, so callers use it
// only after a true result.
bool ReadDword(HKEY key, const wchar_t* name, DWORD& value) {
    DWORD type = 0, size = sizeof value;
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof value;
}

// A string value of a few characters; anything else reads as empty.
std::u16string ReadText(HKEY key, const wchar_t* name) {
    wchar_t buffer[64] = {};
    // One unit is held back for the terminator: 126 of the 128 bytes are offered, so the index
    // below is at most 63. A longer value fails the query and reads as empty.
    DWORD type = 0, size = sizeof buffer - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::u16string();
    // The value need not end with a terminator; the buffer keeps one.
    buffer[size / sizeof(wchar_t)] = 0;
    return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

// Owns one registry key opened for reading; key is null when the open failed. Copying is ruled out
// because two destructors would close the same handle.
struct OpenKey {
    HKEY key = nullptr;
    OpenKey(HKEY root, const wchar_t* path) {
        if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
    }
    ~OpenKey() {
        if (key) RegCloseKey(key);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
};

// The location whose "ID" is the current id; a location written without
// one is known by its key's number ("Location3").
bool ReadLocation(HKEY locations, DWORD currentId, DWORD& country, std::u16string& area) {
    for (DWORD index = 0;; ++index) {
        wchar_t name[64];
        // Set again on each turn, since RegEnumKeyExW replaces it with the length of the name it
        // returned.
        DWORD length = 64;
        const LONG status = RegEnumKeyExW(locations, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) return false;
        if (status != ERROR_SUCCESS) continue;
        if (_wcsnicmp(name, L"Location", 8) != 0) continue;
        OpenKey location(locations, name);
        if (!location.key) continue;
        DWORD id = 0;
        if (!ReadDword(location.key, L"ID", id)) {
            // The number must fill the rest of the name: "Location3" gives 3, while "Location" and
            // "Location3a" are passed over.
            wchar_t* end = nullptr;
            id = wcstoul(name + 8, &end, 10);
            if (end == name + 8 || *end) continue;
        }
        if (id != currentId || !ReadDword(location.key, L"Country", country)) continue;
        area = ReadText(location.key, L"AreaCode");
        return true;
    }
}

// The id and the location are looked up separately, each in the user's hive and then the
// machine's, so an id chosen by the user can name a location kept only for the machine.
bool FromTelephony(entryrules::DialingLocation& out) {
    // The user's own choice of location where Windows keeps one, else the
    // machine's.
    DWORD currentId = 0;
    bool haveId = false;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        OpenKey locations(root, kLocationsKey);
        if (locations.key && ReadDword(locations.key, L"CurrentID", currentId)) {
            haveId = true;
            break;
        }
    }
    if (!haveId) return false;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        OpenKey locations(root, kLocationsKey);
        DWORD country = 0;
        std::u16string area;
        if (!locations.key || !ReadLocation(locations.key, currentId, country, area)) continue;
        const std::u16string code = CallingCodeOfTelephonyCountry(country);
        // A country without a calling code ends the telephony path here, and the caller goes on to
        // the region settings.
        if (code.empty()) return false;
        // An area code typed with letters or the like is no area code; the
        // country still holds.
        std::optional<entryrules::DialingLocation> location = entryrules::MakeDialingLocation(code, area);
        if (!location) location = entryrules::MakeDialingLocation(code, u"");
        if (!location) return false;
        out = *location;
        return true;
    }
    return false;
}

bool FromUserCountry(entryrules::DialingLocation& out) {
    wchar_t iso[16] = {};
    const GEOID geo = GetUserGeoID(GEOCLASS_NATION);
    // Each failed query empties iso, so a single test of its first unit tells whether the next
    // source is needed.
    if (geo == GEOID_NOT_AVAILABLE || GetGeoInfoW(geo, GEO_ISO2, iso, 16, 0) == 0) iso[0] = 0;
    if (!iso[0] && GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, iso, 16) == 0) iso[0] = 0;
    if (!iso[0]) return false;
    std::optional<entryrules::DialingLocation> location =
        entryrules::MakeDialingLocation(reinterpret_cast<const char16_t*>(iso), u"");
    if (!location) return false;
    out = *location;
    return true;
}

}  // namespace

std::u16string CallingCodeOfTelephonyCountry(unsigned long countryId) {
    auto decimal = [](unsigned long n) {
        std::u16string code;
        // The lowest digit comes first and is pushed to the right: 420 builds "0", "20", "420".
        for (; n; n /= 10) code.insert(code.begin(), static_cast<char16_t>(u'0' + n % 10));
        return code;
    };
    if (countryId == 0) return std::u16string();
    const std::wstring listed = std::wstring(kCountryListKey) + L"\\" + std::to_wstring(countryId);
    OpenKey country(HKEY_LOCAL_MACHINE, listed.c_str());
    DWORD code = 0;
    // A listed code counts only from 1 to 999; anything else falls through to the rules on the id
    // itself. There 107 gives "1", 705 gives "7", and another id stands for itself if it is a
    // known calling code.
    if (country.key && ReadDword(country.key, L"CountryCode", code) && code > 0 && code <= 999) return decimal(code);
    if (countryId >= 101 && countryId <= 199) return u"1";
    if (countryId == 705) return u"7";
    const std::u16string same = decimal(countryId);
    return entryrules::FindCountryByCallingCode(same) ? same : std::u16string();
}

UserDialingLocation ReadUserDialingLocation() {
    UserDialingLocation result;
    if (FromTelephony(result.location))
        result.source = DialingLocationSource::kTelephony;
    else if (FromUserCountry(result.location))
        result.source = DialingLocationSource::kUserCountry;
    return result;
}
