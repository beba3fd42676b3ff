/*
 * Opens and closes book files through Win32 and turns system errors into the statuses callers
 * report. Both OpenFile forms differ only in the name's character type; access, disposition and
 * result handling are shared. The handle travels as a 32-bit value.
 */
#include <windows.h>

#include "FileHost.h"

namespace host {
namespace {

// Has to run straight after the failed call, before another API call can replace the last error.
pbcore::Status FromLastError() {
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return pbcore::Status::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return pbcore::Status::ReadOnly;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return pbcore::Status::Busy;
    default: return pbcore::Status::ReadFault;
    }
}

// Books live on network drives: other readers and writers may share the
// file (the book lock orders their changes), nobody may delete it.
pbcore::Status Opened(HANDLE h, int32_t* file) {
    // On failure *file keeps its previous value.
    if (h == INVALID_HANDLE_VALUE) return FromLastError();
    *file = static_cast<int32_t>(reinterpret_cast<intptr_t>(h));
    return pbcore::Status::Ok;
}

DWORD AccessOf(bool write) {
    return GENERIC_READ | (write ? GENERIC_WRITE : 0);
}

DWORD DispositionOf(bool create) {
    // OPEN_ALWAYS keeps an existing book's contents; CREATE_ALWAYS would empty it.
    return create ? OPEN_ALWAYS : OPEN_EXISTING;
}

}  // namespace

pbcore::Status OpenFile(const char* ansiName, bool write, bool create, int32_t* file) {
    return Opened(CreateFileA(ansiName, AccessOf(write), FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              DispositionOf(create), FILE_ATTRIBUTE_NORMAL, nullptr),
                  file);
}

pbcore::Status OpenFile(const PbWChar* name, bool write, bool create, int32_t* file) {
    return Opened(CreateFileW(name, AccessOf(write), FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, DispositionOf(create),
                              FILE_ATTRIBUTE_NORMAL, nullptr),
                  file);
}

void CloseFile(int32_t file) {
    // Sign extension through intptr_t restores the handle from its 32-bit value in a 64-bit build.
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(file)));
}

}  // namespace host
