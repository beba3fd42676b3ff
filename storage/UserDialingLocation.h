// Where the user dials from, for reading fax numbers written without a
// country or area code: the current location of the telephony settings
// (Control Panel, Phone and Modem, Dialing Rules), which fax and modem
// software dial by; without one, the country of the user's region settings
// and no area code.
#pragma once

#include "storage/core/FaxNumber.h"

enum class DialingLocationSource {
    kTelephony,    // the current telephony location
    kUserCountry,  // the user's region (geographic location, else locale)
    kUnknown,      // neither: numbers keep their digits only
};

struct UserDialingLocation {
    entryrules::DialingLocation location;
    DialingLocationSource source = DialingLocationSource::kUnknown;
};

UserDialingLocation ReadUserDialingLocation();

// The calling code of a telephony country id, as the system's telephony
// country list gives it; without that list, the id itself where several
// countries do not share the code (the North American plan's members but
// the United States are 101 and up, Kazakhstan is 705). Empty for an id
// that is none.
std::u16string CallingCodeOfTelephonyCountry(unsigned long countryId);
