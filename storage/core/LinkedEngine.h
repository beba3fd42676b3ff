// The engine's export layer linked into a native program (pbexports, built
// on POSIX files with its Windows-1252 stand-in for the ANSI code page), as
// the book access takes it.
#pragma once

#include "storage/core/EngineAccess.h"

namespace storagecore {

const EngineAccess& LinkedEngine();

}  // namespace storagecore
