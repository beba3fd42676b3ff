// The system's own wording for an error code, for every message that names
// why a file could not be opened, read or written, in both Windows programs.
#pragma once

#include <windows.h>

#include "util/CNvString.h"

// The system's sentence for the code, without the line break it ends in;
// "system error N" for a code the system has no text for.
CNvString SystemErrorText(DWORD error);
