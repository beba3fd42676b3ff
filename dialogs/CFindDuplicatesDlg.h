// Edit > Find duplicates: the sets of likely duplicates of the open book
// with the reason for each, the entries of the selected set side by side
// with the values that differ marked, and their merge into one entry. The
// dialog only shows and chooses: the sets, the plan of a merge and the
// merge itself are the book's rules (storage/core/Duplicates.h,
// MergePlan.h, DuplicateMerge.h), which nvpb calls too.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "controls/BitmapButtonUIControl.h"
#include "storage/core/DuplicateMerge.h"
#include "util/DialogBase.h"

class CPhonebook;

class CFindDuplicatesDlg : public DialogBase {
public:
    explicit CFindDuplicatesDlg(CPhonebook* model);
    CFindDuplicatesDlg(const CFindDuplicatesDlg&) = delete;
    CFindDuplicatesDlg& operator=(const CFindDuplicatesDlg&) = delete;

    // How many merges the user made, so the owner knows to show the book
    // afresh.
    int MergesMade() const { return m_merges; }

protected:
    INT_PTR OnInitDialog() override;
    INT_PTR OnCommand(WORD id, WORD code, HWND control) override;
    INT_PTR OnNotify(const NMHDR* header) override;
    DWORD GetHelpContext() const override;

private:
    // The book read afresh and its sets listed; the first selected.
    void ReadBook();
    // The entries of set `index` and the plan of their merge (keeping
    // m_keep, else the most complete).
    void ShowSet(int index);
    // The side-by-side list and the merged column from the plan.
    void ShowPlan();
    // The values to choose from for the field of the selected row.
    void ShowValueChoices();
    void OnKeepChanged();
    void OnValueChanged();
    void OnMerge();
    void UpdateButtons();
    // The differing field shown in the selected row, or -1.
    int SelectedDifference() const;
    const entryrules::Values* ValuesOf(int32_t id) const;

    CPhonebook* m_model;
    storagecore::BookContents m_contents;
    std::vector<entryrules::DuplicateSet> m_sets;
    int m_set = -1;
    std::optional<int32_t> m_keep;
    entryrules::MergePlan m_plan;
    int m_merges = 0;
    BitmapButtonUIControl m_helpButton;
};
