/*
 * Keeps the pattern buffers and the holders that point to them. m_texts owns the buffers, while
 * m_holders owns the holders and ends with one whose text is null. Adding a pattern puts its
 * holder before that last one, and GetCount leaves the last one out.
 */
#include "storage/core/SearchPatternList.h"

#include <algorithm>
#include <cstring>

namespace {

const size_t kPatternUnits = 32;
const size_t kPatternLength = kPatternUnits - 1;

SearchPatternHolder* NewHolder(void* text) {
    auto* holder = new SearchPatternHolder();
    holder->text = text;
    holder->refCount = 1;
    holder->owner = 1;
    return holder;
}

}  // namespace

SearchPatternList::SearchPatternList() {
    m_holders.push_back(NewHolder(nullptr));
}

SearchPatternList::~SearchPatternList() {
    for (SearchPatternHolder* holder : m_holders) delete holder;
}

void SearchPatternList::Empty() {
    for (size_t i = 0; i + 1 < m_holders.size(); ++i) delete m_holders[i];
    // Keeps the last element, so the list can be filled again at once.
    m_holders.erase(m_holders.begin(), m_holders.end() - 1);
    m_texts.clear();
}

void SearchPatternList::Add(void* text) {
    // Inserting may move the array, so call Get after the last pattern is added.
    m_holders.insert(m_holders.end() - 1, NewHolder(text));
}

void SearchPatternList::AddNarrow(std::string_view bytes) {
    // A 32-unit buffer is at least 32 bytes: both kinds share one storage.
    std::unique_ptr<PbWChar[]> text(new PbWChar[kPatternUnits]());
    // Longer input is cut at 31 bytes, which leaves a terminating zero.
    std::memcpy(text.get(), bytes.data(), std::min(bytes.size(), kPatternLength));
    Add(text.get());
    m_texts.push_back(std::move(text));
}

void SearchPatternList::AddWide(const PbWChar* units, size_t count) {
    std::unique_ptr<PbWChar[]> text(new PbWChar[kPatternUnits]());
    std::memcpy(text.get(), units, sizeof(PbWChar) * std::min(count, kPatternLength));
    Add(text.get());
    m_texts.push_back(std::move(text));
}

const char* SearchPatternList::GetNarrow(size_t index) const {
    // The list does not record a text's kind; read it with the getter that matches how it was
    // added.
    return index < GetCount() ? static_cast<const char*>(m_holders[index]->text) : nullptr;
}

const PbWChar* SearchPatternList::GetWide(size_t index) const {
    return index < GetCount() ? static_cast<const PbWChar*>(m_holders[index]->text) : nullptr;
}
