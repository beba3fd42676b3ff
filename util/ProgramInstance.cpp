/*
 * Defines the shared instance handle, null until something assigns it.
 */
#include "util/ProgramInstance.h"

HINSTANCE g_hInstance = nullptr;
