// What the exports need from the system besides the storage core: opening a
// book file by name, closing it, the file layer on an open file and the ANSI
// code page. The engine library's is Win32Host.cpp; NativeHost.cpp lets the
// same export layer run on Linux for the fuzzer and the benchmark.
#pragma once

#include <cstdint>

#include "../core/Status.h"
#include "nvfpd02.h"

#ifdef _WIN32
#include "Win32FileIo.h"
#else
#include "../core/PosixFileIo.h"
#endif

namespace host {

// The value a header's hFile holds when no file is open.
constexpr int32_t kNoFile = -1;

// Opens a book file for reading, or for reading and writing (create: making
// it when missing), sharing reads and writes with other editors. The handle
// value goes to *file; a failure returns the status the caller reports.
pbcore::Status OpenFile(const char* ansiName, bool write, bool create, int32_t* file);
pbcore::Status OpenFile(const PbWChar* name, bool write, bool create, int32_t* file);
void CloseFile(int32_t file);

#ifdef _WIN32
inline Win32FileIo FileIoOf(int32_t file) {
    return Win32FileIo(reinterpret_cast<HANDLE>(static_cast<intptr_t>(file)));
}
#else
inline pbcore::PosixFileIo FileIoOf(int32_t file) {
    return pbcore::PosixFileIo(file);
}
#endif

}  // namespace host
