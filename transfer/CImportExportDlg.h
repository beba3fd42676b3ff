#pragma once
#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/BitmapButtonUIControl.h"
#include "controls/TransparentBitmap.h"
#include "transfer/CheckListBox.h"
#include "transfer/core/DelimitedText.h"
#include "transfer/core/ExportJob.h"
#include "transfer/core/ImportPipeline.h"
#include "util/ByteBuffer.h"
#include "util/CNvString.h"
#include "util/Accessibility.h"
#include "util/DialogBase.h"
#include "util/Handles.h"

class CPhonebook;

// The dialog in which the user sets up a transfer between the open phone
// book and a delimited text file, and the writer and reader behind its OK:
// ExportToFile and ImportFromFile. Ends with IDOK when a transfer ran and
// IDCANCEL when the user gave up; a transfer that fails leaves it open with
// every setting as it was.
class CImportExportDlg : public DialogBase {
public:
    enum TransferMode { kNoMode = 0, kImport = 1, kExport = 2 };

    struct Counters {
        int read = 0;
        int added = 0;
        int invalid = 0;
        int duplicates = 0;
        int refused = 0;
        int noFax = 0;                    // left out: no fax number
        int undecodable = 0;              // of the invalid: bytes that are no text in the encoding
        std::size_t stoppedAtRecord = 0;  // 0 unless a record stopped the reading
        int updated = 0;                  // entries already in the book that took a row's values
        int ambiguous = 0;                // rows left out: several entries could be theirs
    };

    CImportExportDlg();
    ~CImportExportDlg() override;
    CImportExportDlg(const CImportExportDlg&) = delete;
    CImportExportDlg& operator=(const CImportExportDlg&) = delete;

    void SetPhonebook(CPhonebook* model);
    void SetMode(TransferMode mode);

    // Writes every entry row of the model's active list. True when the file
    // is in place; on false the reason has been shown and an existing file
    // is as it was.
    bool ExportToFile(CNvString path);
    // Adds the records of the file to the book, all or none. False when the
    // file cannot be opened or read to its end, or the book not changed (the
    // reason has been shown); the summary has been shown when not every
    // record was added or updated an entry.
    bool ImportFromFile(CNvString path);

    const Counters& GetCounters() const { return m_counters; }
    const CNvString& GetMessageText() const { return m_messageText; }

protected:
    INT_PTR OnInitDialog() override;
    INT_PTR OnCommand(WORD id, WORD code, HWND control) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    DWORD GetHelpContext() const override;

private:
    void FillFields();
    // A field list item is known by its value, not its text.
    static uint32_t ValueOf(textcore::Field field);
    textcore::Field ItemField(int index) const;
    int FindField(textcore::Field field) const;
    void EnableMoveButtons();
    void MoveSelectedField(int step);
    void OnDelimiterChoice(bool record);
    void OnCustomDelimiter(int editId);
    void OnBrowse();
    CNvString FileName() const;
    static std::vector<std::u16string> OwnFieldNames();
    void ProposeFor(const CNvString& path);
    // Whether the boxes show the proposal for this file: it was looked at
    // under this name and could be read. A name that could not be opened
    // is looked at again (the file may have appeared since).
    bool LookedAt(const CNvString& path) const;
    // The header-row box changed: the columns follow it (see ImportSettings)
    // and the fields list shows what they feed.
    void OnHeaderRow();
    // Ticks the fields that the columns of a header row feed.
    void TickFieldsOf(const std::vector<textcore::Column>& columns);
    void SetBoxesToProposal(const CNvString& path);
    void EnableDelimitedSettings();
    // The import's preview: columns at initialisation; rows anew whenever a
    // setting or the file changes, read from the file and judged as OK
    // then stores them.
    void SetUpPreview();
    void RefreshPreview();
    void ClearPreview();
    static CNvString VerdictText(const textcore::ImportRow& row);
    // The six values of an entry row of the active list, as the list shows them.
    textcore::EntryValues RowValues(int row) const;
    textcore::ImportSettings ImportSettings(bool header) const;
    // Whether the user ticked "Update entries already in the book".
    bool UpdateChosen() const;
    void FollowHeaderRow();
    // The encoding and delimiters the header row was last looked for under.
    std::u16string HeaderKey() const;
    // The export's settings from the boxes; its header row names the
    // ticked fields as the import recognises the program's own.
    textcore::ExportSettings ExportSettings(bool vcard) const;
    void OnOk();
    void ShowMessage(UINT caption, const CNvString& text);

    // The ticked fields in list order.
    std::vector<textcore::Field> TickedFields() const;
    textcore::TextFormat Format() const;
    // Before an ANSI export: when records hold characters the code page
    // lacks, the user is told how many and which first, and chooses UTF-8
    // instead (true, the UTF-8 flag set) or no export (false).
    bool AcceptAnsiLoss(textcore::ExportJob& job);
    void ShowSummary();

    CheckListBox m_fields;
    // Each preview row as a screen reader reads it: the record's name, its
    // verdict as the value.
    ListViewAccessibleItems m_previewItems{1, 0};
    BitmapButtonUIControl m_browseButton;
    BitmapButtonUIControl m_upButton;
    BitmapButtonUIControl m_downButton;
    CNvString m_messageText;
    CNvString m_messageCaption;
    CNvString m_messageButtonText;
    Counters m_counters;
    TransparentBitmap m_picture;
    TransferMode m_mode = kNoMode;
    CNvString m_recordDelimiter;
    CNvString m_fieldDelimiter;
    CPhonebook* m_model = nullptr;
    bool m_currentFormat = true;
    bool m_utf8 = true;
    std::unique_ptr<textcore::Proposal> m_proposal;  // for the file last chosen
    std::vector<unsigned char> m_proposedBytes;      // the start of that file, which the proposal read
    CNvString m_proposedPath;
    std::u16string m_headerKey;
    bool m_encodingChosen = false;  // the user set the UTF-8 box since the proposal
    bool m_proposing = false;       // the boxes are being set to a proposal: one preview at its end
    UniqueFont m_boldFont;          // the labels' font at weight 700, made at initialisation
};
