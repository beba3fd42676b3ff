// A seam for tests above the database: while a FailingRecordRead lives, the
// engine library loaded in this process fails every read of one record by
// its id, as it fails a record it cannot read (a damaged frame). Only the
// engine's get is turned, in memory, to a stand-in; the stand-in puts the
// real function's first bytes back for every other call and its jump in
// again after. One at a time, on the thread that calls the engine.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "engine/include/nvfpd02.h"

class FailingRecordRead {
public:
    explicit FailingRecordRead(uint16_t id) {
        HMODULE engine = GetModuleHandleW(L"nvfpd02.dll");
        s_target = engine ? reinterpret_cast<unsigned char*>(GetProcAddress(engine, "WPbGetEntry")) : nullptr;
        if (!s_target || !VirtualProtect(s_target, sizeof s_saved, PAGE_EXECUTE_READWRITE, &m_protection)) {
            s_target = nullptr;
            return;
        }
        s_failing = id;
        std::memcpy(s_saved, s_target, sizeof s_saved);
        Jump();
    }
    ~FailingRecordRead() {
        if (!s_target) return;
        Restore();
        DWORD unused = 0;
        VirtualProtect(s_target, sizeof s_saved, m_protection, &unused);
        s_target = nullptr;
    }
    bool active() const { return s_target != nullptr; }

private:
    static int NVFPD02_CALL StandIn(WPB* header, WPBE* entry, const PbWChar* name, const PbWChar* fax, int id,
                                    int* status) {
        if (static_cast<uint16_t>(id) == s_failing) {
            if (status) *status = PB_STATUS_READ_FAULT;
            return PB_STATUS_READ_FAULT;
        }
        Restore();
        const int result = reinterpret_cast<PFN_WPbGetEntry>(reinterpret_cast<void (*)()>(s_target))(
            header, entry, name, fax, id, status);
        Jump();
        return result;
    }
    static void Jump() {
        unsigned char code[sizeof s_saved] = {};
        const uintptr_t to = reinterpret_cast<uintptr_t>(&StandIn);
#if defined(__x86_64__)
        code[0] = 0x48;  // mov rax, to; jmp rax
        code[1] = 0xB8;
        std::memcpy(code + 2, &to, 8);
        code[10] = 0xFF;
        code[11] = 0xE0;
#else
        code[0] = 0xE9;  // jmp to
        const int32_t relative = static_cast<int32_t>(to - (reinterpret_cast<uintptr_t>(s_target) + 5));
        std::memcpy(code + 1, &relative, 4);
#endif
        Write(code);
    }
    static void Restore() {
        Write(s_saved);
    }
    static void Write(const unsigned char* code) {
        std::memcpy(s_target, code, sizeof s_saved);
        FlushInstructionCache(GetCurrentProcess(), s_target, sizeof s_saved);
    }

    static inline unsigned char* s_target = nullptr;
    static inline unsigned char s_saved[12] = {};
    static inline uint16_t s_failing = 0;
    DWORD m_protection = 0;
};
