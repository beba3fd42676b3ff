// Undo and redo of the editor's changes: the book service keeps each change
// in the book's history; this layer says what is in the way when an undo
// cannot be made.
#include <lmcons.h>

#include "resources/resource.h"
#include "storage/PhonebookDB.h"
#include "util/DialogBase.h"
#include "util/TextResourceLoader.h"

namespace {

// The Windows user, whom the book's history names with each change.
std::u16string WindowsUser() {
    // UNLEN leaves out the terminator, hence the extra unit. When the name cannot be read, the
    // author is an empty string.
    wchar_t name[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    if (!GetUserNameW(name, &size)) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(name));
}

}  // namespace

void PhonebookDB::NameAuthor() {
    m_book.SetAuthor(storagecore::ChangeProgram::Editor, WindowsUser());
}

// Returns -1 when the book keeps no history, and opens no change then. CommitChange and EndChange
// ask InChange themselves, so a caller can run the same sequence either way.
int PhonebookDB::BeginChange(storagecore::ChangeKind kind) {
    if (!m_book.KeepsHistory()) return -1;
    return m_book.BeginChange(kind);
}

int PhonebookDB::CommitChange() {
    return m_book.InChange() ? m_book.CommitChange() : 0;
}

void PhonebookDB::EndChange() {
    if (m_book.InChange()) m_book.EndChange();
}

// Writes the header only when it returns true. While a change is still open the answer is false,
// and a serial of 0 from the history means nothing is left to undo or redo.
bool PhonebookDB::GetNextUndo(bool redo, storagecore::ChangeHeader* header) {
    if (!m_book.IsOpen() || m_book.InChange()) return false;
    storagecore::ChangeHistory history;
    if (m_book.ReadHistory(&history) != 0) return false;
    const uint32_t serial = redo ? history.NextRedo() : history.NextUndo();
    if (serial == 0) return false;
    for (const auto& entry : history.Entries()) {
        // The serial alone is not enough: an entry not marked available is passed over.
        if (entry.available && entry.header.serial == serial) {
            *header = entry.header;
            return true;
        }
    }
    return false;
}

// Returns true only when the book's undo gave status 0. The failures are reported to the user from
// here, so a caller need not add a message.
bool PhonebookDB::UndoChange(uint32_t serial) {
    if (serial == 0) return false;
    storagecore::UndoOutcome outcome;
    const int status = m_book.Undo(serial, false, &outcome);
    if (status == 0) return true;
    const CNvString caption = TextResourceLoader::LoadStringW(IDS_UNDO_CAPTION);
    CNvString message;
    if (status == storagecore::kUndoConflict) {
        const std::u16string& name = outcome.plan.conflict.name;
        message.Format(TextResourceLoader::LoadStringW(IDS_UNDO_CONFLICT),
                       reinterpret_cast<const wchar_t*>(name.c_str()));
    } else if (status == storagecore::kHistoryUnavailable) {
        message.Format(TextResourceLoader::LoadStringW(IDS_UNDO_UNAVAILABLE), m_fileName.GetLpcwstr());
    } else {
        if (!ReportFailure(status)) MessageBeep(MB_ICONWARNING);
        return false;
    }
    // A result of -1 falls back to the system's message box with the same text.
    if (ShowMessage(caption, message, TextResourceLoader::LoadStringW(IDS_CLOSE)) == -1)
        MessageBoxW(MessageOwner(m_owner), message, caption, MB_OK | MB_ICONWARNING);
    return false;
}
