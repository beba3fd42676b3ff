// Printer: an open handle to a named printer (winspool), closed when the
// object dies.
#pragma once

#include <windows.h>

#include "CNvString.h"

class Printer {
public:
    Printer() = default;
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // Opens the named printer (closing any earlier one); false when no such
    // printer exists or it cannot be opened.
    bool CreateHandle(const CNvString& printerName);
    // The open handle or null. With detach true the caller takes the handle
    // over and must close it with ClosePrinter; with false it stays owned.
    HANDLE GetPrinterHandle(bool detach);

private:
    HANDLE m_handle = nullptr;
};
