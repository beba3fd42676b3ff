#include <gtest/gtest.h>

#include "ByteBuffer.h"

TEST(ByteBuffer, BuildsUtf16FilterLists) {
    // Two pairs of zero-terminated texts and a final zero, as the file
    // dialogs want them.
    ByteBuffer b;
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.getLpbyte(), nullptr);
    b.append(CNvString(L"Phone books"));
    b.appendNullChar();
    b.append(CNvString(L"*.xpb"));
    b.appendNullChar();
    b.appendNullChar();
    EXPECT_EQ(b.getDword(), (11u + 1 + 5 + 1 + 1) * 2);
    const wchar_t* text = reinterpret_cast<const wchar_t*>(b.getLpbyte());
    EXPECT_STREQ(text, L"Phone books");
    EXPECT_STREQ(text + 12, L"*.xpb");
    EXPECT_EQ(text[18], L'\0');
    EXPECT_EQ(b.getAsStringValue(), L"Phone books");  // up to the first zero
}

TEST(ByteBuffer, SetCopyAndText) {
    const BYTE bytes[] = {'h', 0, 'i', 0, '!'};  // odd last byte
    ByteBuffer b;
    b.setWithLpbyte(bytes, sizeof bytes);
    EXPECT_EQ(b.getDword(), 5u);
    EXPECT_EQ(b.getAsStringValue(), L"hi");

    ByteBuffer copy(b);
    b.setWithLpbyte(b.getLpbyte() + 2, 2);  // from its own bytes
    EXPECT_EQ(b.getAsStringValue(), L"i");
    EXPECT_EQ(copy.getDword(), 5u);  // the copy is independent

    b.setWithLpbyte(nullptr, 0);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.getAsStringValue(), L"");
    b.resize(4);
    EXPECT_EQ(b.size(), 4u);
}
