/*
 * Checks the text helpers used at startup: finding the value of one option, turning a whole
 * command line into StartupOptions, dropping the program name, cutting a path to its folder and
 * recognising the mirrored layout name. Most cases are rows of input and expected result run
 * through one loop. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "Startup.h"
#include "util/MirroredLayout.h"
#include "resource.h"

namespace {
// Turns wide text into UTF-8 bytes that can be streamed into a failure message.
std::string Narrow(const wchar_t* text) {
    std::vector<char> bytes = CNvString(text).GetAsMultiByte(CP_UTF8);
    return std::string(bytes.begin(), bytes.end());
}

// An empty value expects the parser to find nothing; a missing value and an empty pair of quotes
// look the same.
struct OptionCase {
    const wchar_t* option;
    const wchar_t* line;
    const wchar_t* value;
};

void ExpectValues(const std::vector<OptionCase>& cases) {
    for (const OptionCase& c : cases) {
        // The rows share this one check, so the message names the option and the line to tell
        // which row failed. EXPECT lets the remaining rows run.
        EXPECT_EQ(ParseCommandLineOption(c.option, c.line), CNvString(c.value))
            << "option " << Narrow(c.option) << " in: " << Narrow(c.line);
    }
}
}  // namespace

TEST(ParseCommandLineOption, ValueIsTheNextQuotedText) {
    ExpectValues({
        {L"-f", L"-f \"C:\\books\\team.xpb\"", L"C:\\books\\team.xpb"},
        {L"-f", L"-f \"C:\\my books\\team one.xpb\"", L"C:\\my books\\team one.xpb"},  // blanks inside
        {L"-f", L"-f \"   C:\\books\\team.xpb  \"", L"C:\\books\\team.xpb"},           // trimmed
        {L"-f", L"-fxyz \"C:\\a.xpb\"", L"C:\\a.xpb"},  // whatever stands before the quote is skipped
        {L"-f", L"-f", L""},
        {L"-f", L"-f   ", L""},
        {L"-f", L"-f \"C:\\books\\team.xpb", L""},    // unterminated
        {L"-f", L"-F \"C:\\books\\team.xpb\"", L""},  // case-sensitive
        {L"-f", L"", L""},
        {L"-f", L"-f \"\"", L""},
        {L"-t", L"-t -f \"C:\\a.xpb\"", L"C:\\a.xpb"},  // -t takes the value of -f
        {L"-t", L"-f \"C:\\a.xpb\" -t \"0\"", L"0"},
        {L"-n", L"-f \"C:\\my-notes\\a.xpb\"", L""},  // -n inside the path, then only the closing quote
        {L"-n", L"-f \"C:\\a.xpb\" -n \"Norvo Fax\"", L"Norvo Fax"},
        {L"-^", L"-f \"C:\\a.xpb\" -^ \"1\"", L"1"},
        {L"-h", L"-f \"a.xpb\" -h \"C:\\help\\NvPhoneBook.chm\"", L"C:\\help\\NvPhoneBook.chm"},
    });
}

// Wine started from a Unix shell drops the quotes of a value without blanks,
// and users type "-t 1": such a value is the word after its option.
TEST(ParseCommandLineOption, AnUnquotedValueIsTheNextWord) {
    // A word right after the option wins over quoted text further on, so -f gives book.xpb and not
    // the help file. A following option is not taken as a word: "-t -f book.xpb" gives nothing for
    // -t, but with the path in quotes, -t still gets that path.
    ExpectValues({
        {L"-f", L"-f C:\\books\\team.xpb", L"C:\\books\\team.xpb"},
        {L"-f", L"-f\tbook.xpb -t 1", L"book.xpb"},
        {L"-t", L"-f book.xpb -t 1", L"1"},
        {L"-t", L"-f book.xpb   -t   0  ", L"0"},
        {L"-h", L"-f \"C:\\my books\\a.xpb\" -h C:\\help.chm", L"C:\\help.chm"},
        {L"-f", L"-f book.xpb -h \"C:\\help.chm\"", L"book.xpb"},  // not the next quoted text
        // Read as before: a quoted value, an option that is part of a word,
        // an option followed by another option.
        {L"-f", L"-f \"quoted\" other", L"quoted"},
        {L"-f", L"-fxyz \"C:\\a.xpb\"", L"C:\\a.xpb"},
        {L"-n", L"-f \"C:\\my -notes\\a.xpb\"", L""},
        {L"-n", L"-f C:\\my-notes\\a.xpb", L""},
        {L"-t", L"-t -f book.xpb", L""},
        {L"-t", L"-t -f \"C:\\a.xpb\"", L"C:\\a.xpb"},
    });

    StartupOptions typed = ParseStartupOptions(L"-f C:\\b\\team.xpb -t 1 -^ 1 -h C:\\help.chm");
    EXPECT_EQ(typed.phonebookPath, L"C:\\b\\team.xpb");
    EXPECT_TRUE(typed.fixedFile);
    EXPECT_TRUE(typed.readOnly);
    EXPECT_TRUE(typed.printerName.IsEmpty());
    EXPECT_EQ(typed.helpFilePath, L"C:\\help.chm");
}

TEST(ParseStartupOptions, OtherOptionsCountOnlyWithAPhoneBook) {
    // Without -f even well-formed values are dropped, so each member stays empty or false.
    StartupOptions none = ParseStartupOptions(L"-t \"1\" -h \"C:\\help.chm\" -n \"Fax\" -^ \"1\"");
    EXPECT_TRUE(none.phonebookPath.IsEmpty());
    EXPECT_FALSE(none.fixedFile);
    EXPECT_FALSE(none.readOnly);
    EXPECT_TRUE(none.printerName.IsEmpty());
    EXPECT_TRUE(none.helpFilePath.IsEmpty());

    // The flags depend on whether a value is present, not on what it says: "0" turns fixedFile on
    // and "x" turns readOnly on.
    StartupOptions all =
        ParseStartupOptions(L"-f \"C:\\b\\team.xpb\" -t \"0\" -^ \"x\" -n \"Norvo Fax\" -h \"C:\\help.chm\"");
    EXPECT_EQ(all.phonebookPath, L"C:\\b\\team.xpb");
    EXPECT_TRUE(all.fixedFile);
    EXPECT_TRUE(all.readOnly);
    EXPECT_EQ(all.printerName, L"Norvo Fax");
    EXPECT_EQ(all.helpFilePath, L"C:\\help.chm");

    // Here -t has no value of its own and picks up the quoted path, which is not empty, so
    // fixedFile is set. There is no -^, so readOnly stays false.
    StartupOptions tFirst = ParseStartupOptions(L"-t -f \"C:\\b\\team.xpb\"");
    EXPECT_EQ(tFirst.phonebookPath, L"C:\\b\\team.xpb");
    EXPECT_TRUE(tFirst.fixedFile);
    EXPECT_FALSE(tFirst.readOnly);

    StartupOptions blankFlag = ParseStartupOptions(L"-f \"a.xpb\" -^ \"  \"");
    EXPECT_FALSE(blankFlag.readOnly);  // a blank value is trimmed to nothing
}

TEST(CommandLineArguments, DropsTheProgramName) {
    struct Case {
        const wchar_t* full;
        const wchar_t* args;
    };
    // A quoted program name ends at its closing quote, so the blank in "Program Files" does not
    // split it; an unquoted one ends at the first blank, and the blanks after it go too. A quote
    // that never closes leaves no arguments.
    const Case cases[] = {
        {L"\"C:\\Program Files\\Norvo\\NvPhoneBook.exe\" -f \"a.xpb\"", L"-f \"a.xpb\""},
        {L"NvPhoneBook.exe   -f \"a.xpb\"", L"-f \"a.xpb\""},
        {L"NvPhoneBook.exe", L""},
        {L"\"C:\\unterminated", L""},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandLineArguments(c.full), CNvString(c.args));
    // A null command line is accepted and gives the same result as an empty one.
    EXPECT_EQ(CommandLineArguments(nullptr), L"");
}

TEST(GetModuleDirectory, UpToTheLastBackslash) {
    // The backslash stays on the result, so a file name can be appended directly. A bare file name
    // has no folder and gives an empty text.
    EXPECT_EQ(GetModuleDirectory(L"C:\\Program Files\\Norvo\\NvPhoneBook.exe"), L"C:\\Program Files\\Norvo\\");
    EXPECT_EQ(GetModuleDirectory(L"NvPhoneBook.exe"), L"");
    EXPECT_EQ(GetModuleDirectory(L"C:\\"), L"C:\\");
    CNvString self = GetModuleFilePath(nullptr);
    // The 14 characters are the backslash and "app_tests.exe", so this check depends on the name
    // of the test program.
    EXPECT_EQ(self.Right(14), L"\\app_tests.exe");
}

TEST(IsMirroredLayoutName, HebrewInAnyCaseIsMirrored) {
    struct Case {
        const wchar_t* layout;
        bool mirrored;
    };
    // The whole name must match apart from case: "HEBR" and " HEB" show that neither a prefix nor
    // a name with a leading blank counts.
    const Case cases[] = {
        {L"HEB", true}, {L"heb", true},   {L"hEb", true},   {L"ENU", false},
        {L"", false},   {L"HEBR", false}, {L" HEB", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsMirroredLayoutName(c.layout), c.mirrored) << CNvString(c.layout).GetLength();
}
