/*
 * Checks the file, module, printer and memory pool helpers against the running system: an empty or
 * unknown name has to come back as false or a null handle. The pool tests return blocks together
 * with their size and look at the address the next request gets, so they depend on the exact order
 * of their calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>

#include "FixedBlockSizeMemoryPool.h"
#include "OperatingSystem.h"
#include "Printer.h"

TEST(OperatingSystem, FileExistsOnlyForFiles) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    wchar_t dir[MAX_PATH];
    // GetTempPathW gives the path of a directory, so the check on it below shows that only a file
    // counts.
    GetTempPathW(MAX_PATH, dir);
    EXPECT_TRUE(OperatingSystem::FileExists(exe));
    EXPECT_FALSE(OperatingSystem::FileExists(dir));
    EXPECT_FALSE(OperatingSystem::FileExists(L"C:\\no\\such\\file.xpb"));
    EXPECT_FALSE(OperatingSystem::FileExists(L""));
}

TEST(OperatingSystem, LoadsSystemModulesByName) {
    HMODULE theme = OperatingSystem::LoadModule(L"UxTheme.dll", false);
    ASSERT_NE(theme, nullptr);
    EXPECT_NE(GetProcAddress(theme, "OpenThemeData"), nullptr);
    OperatingSystem::UnloadModule(theme);
    EXPECT_EQ(OperatingSystem::LoadModule(L"C:\\no\\such\\nvfpd02.dll", false), nullptr);
    EXPECT_EQ(OperatingSystem::LoadModule(L"", false), nullptr);
    OperatingSystem::UnloadModule(nullptr);  // ignored
}

TEST(Printer, UnknownPrinterGivesNoHandle) {
    Printer printer;
    EXPECT_FALSE(printer.CreateHandle(L"No Such Fax Printer 4711"));
    EXPECT_EQ(printer.GetPrinterHandle(false), nullptr);
    EXPECT_FALSE(printer.CreateHandle(L"  "));
}

TEST(FixedBlockSizeMemoryPool, ReusesReturnedBlocks) {
    void* a = FixedBlockSizeMemoryPool::AllocateFromPool(12);
    void* b = FixedBlockSizeMemoryPool::AllocateFromPool(12);
    EXPECT_NE(a, b);
    memset(a, 0xAB, 12);
    memset(b, 0xCD, 12);
    FixedBlockSizeMemoryPool::ReturnToPool(a, 12);
    // b is still in use and a was just returned, so a request for 10 bytes gets a again although
    // it was first handed out for 12.
    EXPECT_EQ(FixedBlockSizeMemoryPool::AllocateFromPool(10), a);  // same size class
    FixedBlockSizeMemoryPool::ReturnToPool(a, 10);
    FixedBlockSizeMemoryPool::ReturnToPool(b, 12);
    void* big = FixedBlockSizeMemoryPool::AllocateFromPool(4096);  // straight from the heap
    memset(big, 0, 4096);
    FixedBlockSizeMemoryPool::ReturnToPool(big, 4096);
    FixedBlockSizeMemoryPool::ReturnToPool(nullptr, 12);
}

TEST(FixedBlockSizeMemoryPool, SharedPointersAcrossThreads) {
    // Records made on one thread and released on another: the block joins
    // the releasing thread's pool and nothing is freed twice.
    std::vector<std::shared_ptr<int>> made;
    std::thread maker([&] {
        for (int i = 0; i < 1000; ++i) made.push_back(std::allocate_shared<int>(PoolAllocator<int>(), i));
    });
    // The join comes before the vector is read, so the two threads never touch it at the same
    // time.
    maker.join();
    // All 1000 pointers are still held here, so a block handed out twice would leave fewer than
    // 1000 addresses in the set.
    std::set<int*> distinct;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(*made[i], i);
        distinct.insert(made[i].get());
    }
    EXPECT_EQ(distinct.size(), 1000u);
    made.clear();
    auto again = std::allocate_shared<int>(PoolAllocator<int>(), 7);
    EXPECT_EQ(*again, 7);
}
