/*
 * Opens a named printer through spooler functions bound at run time and holds at most one handle,
 * closed on reopening or destruction unless detached.
 */
#include "Printer.h"

#include "SystemFunction.h"

#include <winspool.h>

namespace {

// The spooler is loaded only when a printer is named.
void Close(HANDLE printer) {
    static const auto closePrinter = SystemFunction<decltype(&ClosePrinter)>(L"winspool.drv", "ClosePrinter");
    if (closePrinter) closePrinter(printer);
}

}  // namespace

Printer::~Printer() {
    if (m_handle) Close(m_handle);
}

bool Printer::CreateHandle(const CNvString& printerName) {
    // The earlier printer goes first, so a blank name or a failed open leaves the object empty.
    if (m_handle) {
        Close(m_handle);
        m_handle = nullptr;
    }
    if (printerName.IsBlank()) return false;
    static const auto openPrinter = SystemFunction<decltype(&OpenPrinterW)>(L"winspool.drv", "OpenPrinterW");
    if (!openPrinter) return false;
    HANDLE handle = nullptr;
    CNvString name(printerName);  // OpenPrinterW takes a writable string
    if (!openPrinter(name.GetBuffer(0), &handle, nullptr)) return false;
    m_handle = handle;
    return true;
}

HANDLE Printer::GetPrinterHandle(bool detach) {
    HANDLE handle = m_handle;
    // Once forgotten here, the handle is not closed by the destructor.
    if (detach) m_handle = nullptr;
    return handle;
}
