// The user's personal phone book, to which the entry dialog copies entries
// of a shared phone book on request.
#pragma once

#include "util/CNvString.h"

// "default.pb" in the user's Documents folder, as the shell names that
// folder; when the shell cannot say, "My Documents\default.pb" below the
// user's profile folder. Empty when neither can be found.
CNvString PersonalPhonebookPath();
