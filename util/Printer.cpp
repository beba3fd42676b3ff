#include "Printer.h"

#include <winspool.h>

Printer::~Printer() {
    if (m_handle) ClosePrinter(m_handle);
}

bool Printer::CreateHandle(const CNvString& printerName) {
    if (m_handle) {
        ClosePrinter(m_handle);
        m_handle = nullptr;
    }
    if (printerName.IsBlank()) return false;
    HANDLE handle = nullptr;
    CNvString name(printerName);  // OpenPrinterW takes a writable string
    if (!OpenPrinterW(name.GetBuffer(0), &handle, nullptr)) return false;
    m_handle = handle;
    return true;
}

HANDLE Printer::GetPrinterHandle(bool detach) {
    HANDLE handle = m_handle;
    if (detach) m_handle = nullptr;
    return handle;
}
