// Owners of the system's handles: each closes, deletes, releases or
// deselects what it holds when it dies, so no path out of a function (an
// early return, an exception) leaks one. Move-only.
#pragma once

#include <windows.h>

#include <utility>

// A kernel handle (thread, event, file) closed with CloseHandle. Both null
// and INVALID_HANDLE_VALUE count as empty.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE release() { return std::exchange(m_handle, nullptr); }
    void reset(HANDLE handle = nullptr) {
        HANDLE old = std::exchange(m_handle, handle);
        if (old && old != INVALID_HANDLE_VALUE) CloseHandle(old);
    }

private:
    HANDLE m_handle = nullptr;
};

// A GDI object (bitmap, font, brush, pen) deleted with DeleteObject. It must
// not be selected into a DC when it dies: keep its DcSelection in a narrower
// scope (or declare the owner first).
template <typename T>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(T object) : m_object(object) {}
    ~GdiObject() { reset(); }
    GdiObject(GdiObject&& other) noexcept : m_object(other.release()) {}
    GdiObject& operator=(GdiObject&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    T get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    T release() { return std::exchange(m_object, nullptr); }
    void reset(T object = nullptr) {
        T old = std::exchange(m_object, object);
        if (old) DeleteObject(old);
    }

private:
    T m_object = nullptr;
};

using UniqueBitmap = GdiObject<HBITMAP>;
using UniqueFont = GdiObject<HFONT>;
using UniqueBrush = GdiObject<HBRUSH>;

// Selects an object into a DC and puts the previous one back when it dies.
class DcSelection {
public:
    DcSelection(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(dc && object ? SelectObject(dc, object) : nullptr) {}
    ~DcSelection() {
        if (m_dc && m_previous) SelectObject(m_dc, m_previous);
    }
    DcSelection(const DcSelection&) = delete;
    DcSelection& operator=(const DcSelection&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// The DC of a window from GetDC, released with ReleaseDC.
class WindowDc {
public:
    explicit WindowDc(HWND window) : m_window(window), m_dc(GetDC(window)) {}
    ~WindowDc() {
        if (m_dc) ReleaseDC(m_window, m_dc);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    HDC get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HWND m_window;
    HDC m_dc;
};

// A memory DC from CreateCompatibleDC, deleted with DeleteDC.
class MemoryDc {
public:
    explicit MemoryDc(HDC reference) : m_dc(CreateCompatibleDC(reference)) {}
    ~MemoryDc() {
        if (m_dc) DeleteDC(m_dc);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;

    HDC get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HDC m_dc;
};

// A module from LoadLibrary, freed with FreeLibrary.
class UniqueModule {
public:
    UniqueModule() = default;
    explicit UniqueModule(HMODULE module) : m_module(module) {}
    ~UniqueModule() { reset(); }
    UniqueModule(UniqueModule&& other) noexcept : m_module(other.release()) {}
    UniqueModule& operator=(UniqueModule&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueModule(const UniqueModule&) = delete;
    UniqueModule& operator=(const UniqueModule&) = delete;

    HMODULE get() const { return m_module; }
    explicit operator bool() const { return m_module != nullptr; }
    HMODULE release() { return std::exchange(m_module, nullptr); }
    void reset(HMODULE module = nullptr) {
        HMODULE old = std::exchange(m_module, module);
        if (old) FreeLibrary(old);
    }

private:
    HMODULE m_module = nullptr;
};
