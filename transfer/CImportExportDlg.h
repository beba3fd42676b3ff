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
#include "transfer/core/ImportPipeline.h"
#include "util/ByteBuffer.h"
#include "util/CNvString.h"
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

    // The UTF-8 form of a wide string, its NUL included; empty for null.
    static ByteBuffer WideToUtf8(const wchar_t* text);

    const Counters& GetCounters() const { return m_counters; }
    const CNvString& GetMessageText() const { return m_messageText; }

protected:
    INT_PTR OnInitDialog() override;
    INT_PTR OnCommand(WORD id, WORD code, HWND control) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    DWORD GetHelpContext() const override;

private:
    void FillFields();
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
    // The header row of the export: the ticked fields' names, which the
    // import recognises as the program's own.
    static std::u16string HeaderText(const std::vector<textcore::Field>& fields, const textcore::TextFormat& format);
    textcore::ImportSettings ImportSettings() const;
    // Whether the user ticked "Update entries already in the book".
    bool UpdateChosen() const;
    void OnOk();
    void ShowMessage(UINT caption, const CNvString& text);
    int FindItem(UINT textId) const;

    // The ticked fields in list order, each named by its item text.
    std::vector<textcore::Field> TickedFields(bool import) const;
    textcore::TextFormat Format() const;
    // One entry row of the active list as the export writes it.
    std::u16string RecordText(int row, const std::vector<textcore::Field>& fields,
                              const textcore::TextFormat& format) const;
    // Before an ANSI export: when records hold characters the code page
    // lacks, the user is told how many and which first, and chooses UTF-8
    // instead (true, the UTF-8 flag set) or no export (false).
    bool AcceptAnsiLoss(const std::vector<textcore::Field>& fields, const textcore::TextFormat& format);
    static bool FitsAnsiCodePage(std::u16string_view text);
    void ShowSummary();

    CheckListBox m_fields;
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
    bool m_encodingChosen = false;  // the user set the UTF-8 box since the proposal
    bool m_proposing = false;       // the boxes are being set to a proposal: one preview at its end
    UniqueFont m_boldFont;          // the labels' font at weight 700, made at initialisation
};
