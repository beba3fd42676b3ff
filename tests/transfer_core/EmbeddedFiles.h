// Fixture files compiled into the test (see cmake/EmbedFiles.cmake).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

struct EmbeddedFile {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};
extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

// The file of that name; a test of a missing fixture fails on its empty bytes.
inline std::string_view Fixture(std::string_view name) {
    for (std::size_t i = 0; i < kEmbeddedFileCount; ++i)
        if (name == kEmbeddedFiles[i].name)
            return {reinterpret_cast<const char*>(kEmbeddedFiles[i].data), kEmbeddedFiles[i].size};
    return {};
}
