/*
 * Checks a wide string class by value: what formatting, cutting, searching, trimming and comparing
 * return, and what is left in the string afterwards. Much of it is about edges, such as null
 * pointers, negative or oversized positions and buffers too small for the text. The tests share no
 * state and can run in any order. The narrow conversions take their expected bytes from the
 * system, and the window test creates a real edit control, so Windows is required.
 */
#include <gtest/gtest.h>

#include <string>

#include "CNvString.h"

TEST(CNvString, FormatHandlesAnyArgumentLength) {
    std::wstring longText(20000, L'x');
    CNvString s;
    s.Format(L"[%s]", longText.c_str());
    // 20000 letters and two brackets. This is an assertion that stops the test, because index
    // 20001 is read below.
    ASSERT_EQ(s.GetLength(), 20002);
    EXPECT_EQ(s[0], L'[');
    EXPECT_EQ(s[20001], L']');

    // Every argument is longer than any fixed buffer a formatter might use.
    s.Format(L"%s%u%s", longText.c_str(), 4294967295u, longText.c_str());
    // Two runs of 20000 letters and the ten digits of 4294967295.
    EXPECT_EQ(s.GetLength(), 40010);
}

// A width is a minimum: 7 is padded to 007, while 1234 and abcd come out uncut. 3000000000 is
// above the signed 32-bit range and would turn negative if %u were read as signed.
TEST(CNvString, FormatConversions) {
    struct Case {
        CNvString got;
        const wchar_t* want;
    };
    const Case cases[] = {
        {CNvString::Formatted(L"%03d", 7), L"007"},
        {CNvString::Formatted(L"%03d", 1234), L"1234"},
        {CNvString::Formatted(L"%3s|", L"a"), L"  a|"},
        {CNvString::Formatted(L"%3s|", L"abcd"), L"abcd|"},
        {CNvString::Formatted(L"%u of %d", 3000000000u, -5), L"3000000000 of -5"},
        {CNvString::Formatted(L"[%s]", L"Gr\u00fc\u00dfe \u05e9\u05dc\u05d5\u05dd"),
         L"[Gr\u00fc\u00dfe \u05e9\u05dc\u05d5\u05dd]"},
        {CNvString::Formatted(L"%s%u", L"New group", 32767u), L"New group32767"},
        {CNvString::Formatted(L"100%%"), L"100%"},
        {CNvString::Formatted(L"%s", L""), L""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, CNvString(c.want));
}

TEST(CNvString, ConstructionAndConcatenation) {
    CNvString a(L"abc");
    CNvString empty(static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(CNvString(L"abcdef", 3), CNvString(L"abc"));
    EXPECT_EQ(a + L'd' + L"ef" + CNvString(L"g"), CNvString(L"abcdefg"));
    // Here the left operand is a plain character, so the operator cannot be a member of the string
    // class.
    EXPECT_EQ(L'[' + a + L']', CNvString(L"[abc]"));
    EXPECT_EQ(L"x" + a, CNvString(L"xabc"));
    a += L'!';
    a += L"?";
    EXPECT_EQ(a, L"abc!?");
    EXPECT_EQ(a.GetAt(99), L'\0');  // out of range reads nothing
    EXPECT_EQ(a.GetAt(-1), L'\0');
}

TEST(CNvString, SubstringsClampToTheText) {
    CNvString s(L"phone book");
    EXPECT_EQ(s.Left(5), L"phone");
    EXPECT_EQ(s.Left(50), L"phone book");
    EXPECT_EQ(s.Left(-1), L"");
    EXPECT_EQ(s.Right(4), L"book");
    EXPECT_EQ(s.Right(50), L"phone book");
    EXPECT_EQ(s.Mid(6), L"book");
    EXPECT_EQ(s.Mid(6, 2), L"bo");
    EXPECT_EQ(s.Mid(60, 2), L"");
    // A negative start becomes 0 and the count stays 5; taking the three missing positions off the
    // count would give "ph".
    EXPECT_EQ(s.Mid(-3, 5), L"phone");
}

TEST(CNvString, FindAndReverseFind) {
    CNvString s(L"C:\\books\\my-notes\\team.xpb");
    EXPECT_EQ(s.Find(L'\\'), 2);
    // The result counts from the start of the text, not from the position where the search began.
    EXPECT_EQ(s.Find(L'\\', 3), 8);
    EXPECT_EQ(s.Find(L"-n"), 11);
    // The only match starts at 23, one before the start position.
    EXPECT_EQ(s.Find(L"xpb", 24), -1);
    EXPECT_EQ(s.Find(L'q'), -1);
    EXPECT_EQ(s.Find(L'C', 100), -1);
    EXPECT_EQ(s.Find(L"", 0), 0);
    EXPECT_EQ(s.ReverseFind(L'\\'), 17);
    EXPECT_EQ(s.ReverseFind(L'/'), -1);
    EXPECT_EQ(CNvString().Find(L"a"), -1);
}

TEST(CNvString, TrimAndBlank) {
    // Each trim below works on a temporary copy, so every case starts from this same text.
    CNvString s(L" \t name \r\n");
    EXPECT_EQ(CNvString(s).TrimLeft(), L"name \r\n");
    EXPECT_EQ(CNvString(s).TrimRight(), L" \t name");
    EXPECT_EQ(CNvString(s).Trim(), L"name");
    EXPECT_EQ(CNvString(L"[[group]]").TrimLeft(L'['), L"group]]");
    EXPECT_EQ(CNvString(L"   ").Trim(), L"");

    struct Case {
        const wchar_t* text;
        bool blank;
    };
    const Case cases[] = {{L"", true}, {L"  \t\r\n", true}, {L" x ", false}, {L"0", false}};
    for (const Case& c : cases) EXPECT_EQ(CNvString(c.text).IsBlank() != 0, c.blank) << c.text;
}

TEST(CNvString, CaseBeyondAscii) {
    EXPECT_EQ(CNvString(L"\u00c4RGER \u0416\u0418\u0417\u041d\u042c").MakeLower(),
              L"\u00e4rger \u0436\u0438\u0437\u043d\u044c");
    EXPECT_EQ(CNvString(L"M\u00fcller").CompareNoCase(L"M\u00dcLLER"), 0);
    EXPECT_EQ(CNvString(L"heb").CompareNoCase(L"HEB"), 0);
    // By plain character codes 'a' (97) comes after 'B' (66), so this holds only if case is folded
    // before ordering, not just for equality.
    EXPECT_LT(CNvString(L"apple").CompareNoCase(L"BANANA"), 0);
    EXPECT_GT(CNvString(L"b").Compare(L"a"), 0);
    EXPECT_NE(CNvString(L"a").Compare(L"A"), 0);
}

TEST(CNvString, ReplaceAndRemoveCount) {
    CNvString s(L"a  b  c");
    EXPECT_EQ(s.Replace(L"  ", L" "), 2);
    EXPECT_EQ(s, L"a b c");
    CNvString grow(L"aa");
    EXPECT_EQ(grow.Replace(L"a", L"aa"), 2);  // the replacement is not scanned again
    EXPECT_EQ(grow, L"aaaa");
    // An empty search text matches nothing: the count is 0 and the string stays as it was.
    EXPECT_EQ(grow.Replace(L"", L"x"), 0);
    CNvString group(L"[[team]]");
    EXPECT_EQ(group.Remove(L'['), 2);
    EXPECT_EQ(group.Remove(L']'), 2);
    EXPECT_EQ(group, L"team");
}

TEST(CNvString, BufferAccess) {
    CNvString s(L"abc");
    wchar_t* p = s.GetBuffer(10);
    EXPECT_EQ(p[0], L'a');  // keeps the text
    // Writes ten characters and a terminating zero, so GetBuffer(10) must provide room for eleven.
    // ReleaseBuffer without an argument then takes the length from that zero.
    wcscpy(p, L"0123456789");
    s.ReleaseBuffer();
    EXPECT_EQ(s, L"0123456789");

    p = s.GetBufferSetLength(4);
    p[0] = L'x';
    // The buffer holds "x123" at this point; the explicit length keeps the first two characters.
    s.ReleaseBuffer(2);
    EXPECT_EQ(s, L"x1");

    p = s.GetBuffer(5);
    p[0] = L'\0';
    // With -1 the length is measured up to the first zero, which is now at the front.
    s.ReleaseBuffer(-1);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CNvString, NarrowConversionsUseTheAnsiCodePage) {
    // U+00E9 is in every Western ANSI code page; the expected bytes come
    // from the system, so the test follows the machine's code page.
    const wchar_t wide[] = L"Caf\u00e9 & Co";
    char expected[32] = {};
    // The length -1 makes the call convert the terminating zero too, so expected is a complete C
    // string.
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, expected, sizeof expected, nullptr, nullptr);
    ASSERT_GT(n, 0);

    CNvString s(wide);
    std::vector<char> bytes = s.GetAsMultiByte();
    // The vector must hold the text without a terminating zero, or the two strings would differ in
    // length.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(expected));
    EXPECT_EQ(CNvString(expected), CNvString(wide));  // and back

    char small[5];
    // Five bytes leave room for four and the terminator, which the returned count leaves out.
    EXPECT_EQ(s.GetAsMultiByte(small, sizeof small), 4);
    EXPECT_EQ(std::string(small), std::string(expected, 4));  // cut, terminated
    char one[1] = {'x'};
    EXPECT_EQ(s.GetAsMultiByte(one, 1), 0);
    EXPECT_EQ(one[0], '\0');

    // UTF-8 in and out.
    CNvString hebrew = CNvString::FromMultiByte("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 8, CP_UTF8);
    EXPECT_EQ(hebrew, L"\u05e9\u05dc\u05d5\u05dd");
    std::vector<char> utf8 = hebrew.GetAsMultiByte(CP_UTF8);
    EXPECT_EQ(std::string(utf8.begin(), utf8.end()), "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d");
    // Each Hebrew letter takes two bytes in UTF-8. Of the three bytes left beside the terminator,
    // only two can be used.
    char cut[4];
    EXPECT_EQ(hebrew.GetAsMultiByte(cut, sizeof cut, CP_UTF8), 2);  // never half a character
}

TEST(CNvString, WindowText) {
    // A popup style needs no parent, and without WS_VISIBLE the control does not appear on screen.
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    std::wstring longText(5000, L'\u05d0');
    // A limit of 0 sets the control's maximum length; it does not forbid text.
    SendMessageW(edit, EM_LIMITTEXT, 0, 0);
    EXPECT_TRUE(CNvString(longText.c_str()).SetWindowTextW(edit));
    CNvString back;
    EXPECT_EQ(back.GetWindowTextW(edit), 5000);
    EXPECT_EQ(back, CNvString(longText.c_str()));
    DestroyWindow(edit);
    // A null window gives length 0 and also clears the 5000 letters still held from the read
    // before.
    EXPECT_EQ(back.GetWindowTextW(nullptr), 0);
    EXPECT_TRUE(back.IsEmpty());
}
