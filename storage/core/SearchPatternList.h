// SearchPatternList: the search patterns handed to the engine's find
// function, as a contiguous array of holder pointers whose last holder has no
// text. The list always ends with that terminating holder, so even a list
// that was never filled can be handed to the engine.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/include/nvfpd02.h"

class SearchPatternList {
public:
    SearchPatternList();
    ~SearchPatternList();
    SearchPatternList(const SearchPatternList&) = delete;
    SearchPatternList& operator=(const SearchPatternList&) = delete;

    // Leaves the terminating holder alone.
    void Empty();
    // A narrow pattern: a zero-filled 32-byte buffer with at most 31 bytes
    // (the caller cuts the text on a whole character of its code page).
    void AddNarrow(std::string_view bytes);
    // A wide pattern: a zero-filled 32-unit buffer with at most 31 units.
    void AddWide(const PbWChar* units, size_t count);

    size_t GetCount() const { return m_holders.size() - 1; }
    const char* GetNarrow(size_t index) const;
    const PbWChar* GetWide(size_t index) const;

    // The address of the first element, as the engine takes it.
    PbSearchPatternList Get() { return m_holders.data(); }

private:
    void Add(void* text);

    // Pattern texts: a narrow text is 32 bytes, a wide one 32 units.
    std::vector<std::unique_ptr<PbWChar[]>> m_texts;
    std::vector<SearchPatternHolder*> m_holders;
};
