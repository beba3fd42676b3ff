// The transfer jobs both front ends call: the settings after the user's
// changes, the import from bytes to a batch of a book, the export from
// entries to bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExportJob.h"
#include "FieldTable.h"
#include "ImportJob.h"
#include "SettingsRule.h"
#include "TestRules.h"

namespace {

using textcore::Field;

std::vector<unsigned char> Bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Proposal and later changes are given the same names and ticked fields, so a test that compares
// the two sees only the effect of the user's changes.
textcore::Proposal Propose(const std::vector<unsigned char>& bytes, textcore::Decoder& ansi) {
    return textcore::ProposeSettings(bytes.data(), bytes.size(), true, u"in.csv", ansi, textcore::CommandLineNames(),
                                     textcore::FieldsTickedAtStart(true));
}

// A changed encoding or delimiter looks for the header row again; a header
// row the user set has the last word; nothing changed keeps the proposal.
TEST(SettingsRule, ChangedDelimiterLooksForTheHeaderAgain) {
    textcore::Utf8Decoder ansi;
    struct Case {
        const char* what;
        std::string file;
        textcore::SettingsChanges changes;
        bool header;
        textcore::Target firstColumn;
    };
    // A member left unset means the user did not touch that setting. `same` does set the
    // delimiter, but to the comma the proposal already found, and that has to count as no change.
    textcore::SettingsChanges tab, tabWithHeader, semicolon, same;
    tab.field = u"\t";
    tabWithHeader.field = u"\t";
    tabWithHeader.headerRow = true;
    semicolon.field = u";";
    same.field = u",";
    // Under a tab the first line is the single cell "name,fax", which matches no field name, so
    // the header is lost and the column falls back to Name. When the user insists on a header,
    // that same unmatched heading makes the column Skip. Under a semicolon "name;fax,x" splits
    // into "name" and "fax,x", and the first cell is enough to find a header.
    const Case cases[] = {
        {"the header lost under a tab", "name,fax\r\nAnn,1\r\n", tab, false, textcore::Target::Name},
        {"a header set by the user stays", "name,fax\r\nAnn,1\r\n", tabWithHeader, true, textcore::Target::Skip},
        {"a header found under the delimiter chosen", "name;fax,x\r\nAnn;1,y\r\n", semicolon, true,
         textcore::Target::Name},
        {"the proposal's own delimiter keeps it", "name,fax\r\nAnn,1\r\n", same, true, textcore::Target::Name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> bytes = Bytes(c.file);
        const textcore::Proposal proposal = Propose(bytes, ansi);
        // Every case relies on a comma as the starting point; with another proposal `same` would
        // be a real change and the cases would prove something else.
        ASSERT_EQ(u",", proposal.settings.format.field);
        const textcore::ImportSettings s =
            textcore::SettingsAfterChanges(proposal.settings, &bytes, c.changes, ansi, textcore::CommandLineNames(),
                                           textcore::FieldsTickedAtStart(true));
        EXPECT_EQ(c.header, s.headerRow);
        ASSERT_FALSE(s.columns.empty());
        EXPECT_EQ(c.firstColumn, s.columns[0].target);
    }
}

// A book in memory that works in two stages: Add collects names in `pending`, and only a
// successful CommitBatch moves them to `stored`. The status members are set by the test before the
// run; 0 is success and any other value is returned as the error.
class FakeBook : public textcore::ImportBook {
public:
    int BeginBatch() override { return beginStatus; }
    int Add(const textcore::EntryValues& values) override {
        // Only a failing Add is remembered for Failure(); a failed begin or commit shows in its
        // return value alone.
        if (addStatus != 0) failure = addStatus;
        if (addStatus == 0) pending.push_back(values[0]);
        return addStatus;
    }
    int CommitBatch() override {
        // `pending` is emptied whether or not the commit succeeds, so a failed commit leaves no
        // rows that a later one could store.
        if (commitStatus == 0) stored.insert(stored.end(), pending.begin(), pending.end());
        pending.clear();
        return commitStatus;
    }
    // Rows not committed by now are dropped, so a batch ended without a commit leaves `stored` as
    // it was.
    void EndBatch() override { pending.clear(); }
    int Failure() const override { return failure; }

    int beginStatus = 0, addStatus = 0, commitStatus = 0, failure = 0;
    std::vector<std::u16string> pending, stored;
};

// What the book holds after the job: the rows of a committed import, none
// of a trial, of a vetoed or failed one.
TEST(ImportJob, CommitsOnlyAWholeAcceptedImport) {
    const std::vector<unsigned char> bytes = Bytes("Ann,1\r\nBob,2\r\n");
    struct Case {
        const char* what;
        bool trial, veto;
        int begin, add, commit;
        textcore::ImportOutcome outcome;
        std::vector<std::u16string> stored;
        // The expected counter, which is not always the size of `stored`: a trial and a vetoed
        // import still report 2 rows added, while a failed commit reports 0 although both Adds
        // succeeded.
        int added;
    } cases[] = {
        {"committed", false, false, 0, 0, 0, textcore::ImportOutcome::Done, {u"Ann", u"Bob"}, 2},
        {"a trial", true, false, 0, 0, 0, textcore::ImportOutcome::Done, {}, 2},
        {"vetoed before the commit", false, true, 0, 0, 0, textcore::ImportOutcome::Done, {}, 2},
        {"no batch", false, false, 5, 0, 0, textcore::ImportOutcome::BookFailed, {}, 0},
        {"an add that fails", false, false, 0, 29, 0, textcore::ImportOutcome::BookFailed, {}, 0},
        {"a failed commit", false, false, 0, 0, 29, textcore::ImportOutcome::BookFailed, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBook book;
        book.beginStatus = c.begin;
        book.addStatus = c.add;
        book.commitStatus = c.commit;
        textcore::MemoryByteSource source(bytes.data(), bytes.size());
        textcore::Utf8Decoder ansi;
        textcore::ImportSettings settings;
        settings.columns = textcore::ColumnsOfFields({Field::Name, Field::Fax});
        const textcore::EntryRules rules = TestRules();
        textcore::ImportRun run;
        run.trial = c.trial;
        // The veto is a refusal and no error, so the outcome stays Done. The other cases leave the
        // callback unset.
        if (c.veto) run.commitIf = [](const textcore::ImportCounters&) { return false; };
        const textcore::ImportResult result = textcore::RunImport(source, settings, rules, ansi, book, run);
        EXPECT_EQ(c.outcome, result.outcome);
        EXPECT_EQ(c.stored, book.stored);
        EXPECT_EQ(c.added, result.counters.added);
        // An add that fails stops the import at its row.
        EXPECT_EQ(c.begin ? 0 : c.add ? 1 : 2, result.counters.read);
    }
}

// The system's code page as the export asks it; a UTF-8 one refuses what
// Windows refuses there (the no-best-fit flag), any question at all.
class StandInCodePage : public textcore::AnsiCodePage {
public:
    explicit StandInCodePage(unsigned number) : m_number(number) {}
    unsigned Number() const override { return m_number; }
    // The question is counted before it is answered, so a refused one shows in `asked` too. Other
    // than under UTF-8, characters up to U+00FF are held; U+0100 is the first that is not.
    bool Holds(std::u16string_view text) override {
        ++asked;
        for (char16_t c : text)
            if (c > 0xFF) return false;
        return m_number != textcore::kUtf8CodePage;
    }
    bool Append(std::string& out, std::u16string_view text) override {
        ++asked;
        if (m_number == textcore::kUtf8CodePage) return false;
        // A character the page lacks becomes '?' and the call still succeeds, so the return value
        // does not reveal the loss.
        for (char16_t c : text) out += c > 0xFF ? '?' : static_cast<char>(c);
        return true;
    }
    // Counts calls to Holds and Append together. Number() is left out, since the export may look
    // at the page's number without converting anything.
    int asked = 0;

private:
    unsigned m_number;
};

TEST(ExportJob, AnsiUnderAUtf8CodePageIsUtf8AndAnyOtherAsksTheSystem) {
    textcore::EntryValues zoe, anna;
    // U+00EB fits the one-byte page as EB and is C3 AB in UTF-8. Anna's U+0100 lies just past that
    // page, so it turns into '?' there and is C4 80 in UTF-8.
    zoe[0] = u"Zo\u00eb";
    zoe[1] = u"1";
    anna[0] = u"\u0100nna";
    anna[1] = u"2";
    struct Case {
        unsigned codePage;
        bool utf8;
        // A \x escape takes in every hex digit that follows, so the character after it must not be
        // 0-9 or a-f; here a comma or an 'n' ends it.
        std::string bytes;
        bool fits;  // Anna's record as it stands
        bool asked;
    } cases[] = {
        {1252, false, "name,fax\r\nZo\xeb,1\r\n?nna,2\r\n", false, true},
        {textcore::kUtf8CodePage, false, "name,fax\r\nZo\xc3\xab,1\r\n\xc4\x80nna,2\r\n", true, false},
        {1252, true, "name,fax\r\nZo\xc3\xab,1\r\n\xc4\x80nna,2\r\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + (c.utf8 ? " utf-8" : " ansi"));
        StandInCodePage ansi(c.codePage);
        textcore::ExportSettings settings;
        settings.utf8 = c.utf8;
        settings.headerRow = true;
        settings.fields = {Field::Name, Field::Fax};
        settings.ownNames = textcore::CommandLineNames();
        textcore::ExportJob job(settings, ansi);
        std::string bytes;
        EXPECT_TRUE(job.AppendHeader(bytes));
        EXPECT_TRUE(job.AppendEntry(bytes, zoe));
        // This must return true under page 1252 as well, where the first letter is lost; Fits is
        // what tells the caller about the loss.
        EXPECT_TRUE(job.AppendEntry(bytes, anna));
        EXPECT_EQ(c.bytes, bytes);
        EXPECT_EQ(c.fits, job.Fits(anna));
        // Checked last so that it covers the header, both entries and Fits: with UTF-8 output none
        // of them may put a question to the code page.
        EXPECT_EQ(c.asked, ansi.asked > 0);
    }
}

}  // namespace
