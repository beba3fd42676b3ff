#include "EngineLoader.h"

#include <string>

const EngineApi& Engine() {
    static EngineApi api = [] {
        EngineApi a;
        wchar_t path[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring dir(path, n);
        dir.resize(dir.find_last_of(L'\\') + 1);
        a.module = LoadLibraryW((dir + L"nvfpd02.dll").c_str());
        if (a.module == nullptr) return a;
#define NV_ENGINE_RESOLVE(name, ret, args)                                                           \
    a.name = reinterpret_cast<PFN_##name>(reinterpret_cast<void*>(GetProcAddress(a.module, #name))); \
    if (a.name != nullptr) ++a.resolved;
        NVFPD02_EXPORTS(NV_ENGINE_RESOLVE)
#undef NV_ENGINE_RESOLVE
#define NV_ENGINE_RESOLVE(name, ret, args)                                                           \
    a.name = reinterpret_cast<PFN_##name>(reinterpret_cast<void*>(GetProcAddress(a.module, #name))); \
    if (a.name != nullptr) ++a.batchResolved;
        NVFPD02_BATCH_EXPORTS(NV_ENGINE_RESOLVE)
#undef NV_ENGINE_RESOLVE
#define NV_ENGINE_RESOLVE(name, ret, args)                                                           \
    a.name = reinterpret_cast<PFN_##name>(reinterpret_cast<void*>(GetProcAddress(a.module, #name))); \
    if (a.name != nullptr) ++a.maintenanceResolved;
        NVFPD02_MAINTENANCE_EXPORTS(NV_ENGINE_RESOLVE)
#undef NV_ENGINE_RESOLVE
        return a;
    }();
    return api;
}
