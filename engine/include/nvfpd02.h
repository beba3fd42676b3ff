// The phone book engine library nvfpd02.dll: records exchanged with it and
// its exports, the 22 of the original interface, the batch calls, compaction
// and the damage report. This header is the contract between the engine and its one
// caller, the phone book database. Sizes and offsets are fixed for the 32-bit
// build (the shipping build); the 64-bit build keeps the same order with
// pointer-sized pointers and is used only on this side of the boundary with an
// engine built from the same header.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#ifdef NVFPD02_BUILDING
#define NVFPD02_API extern "C" __declspec(dllexport)
#else
#define NVFPD02_API extern "C" __declspec(dllimport)
#endif
#define NVFPD02_CALL __cdecl
#else
#define NVFPD02_API extern "C"
#define NVFPD02_CALL
#endif

// The wide set's character: wchar_t on Windows (UTF-16); a native build of the
// export layer, for fuzzing and benchmarks, uses char16_t so every record
// keeps its Windows layout.
#ifdef _WIN32
typedef wchar_t PbWChar;
#else
typedef char16_t PbWChar;
#endif

// Status codes written through the last argument of every call.
enum : int {
    PB_STATUS_OK = 0,
    PB_STATUS_FULL = 16,         // the book holds 1000 records already
    PB_STATUS_NAME_EXISTS = 18,  // another record has this name (and fax number)
    // Failures; every one leaves the book as it was before the call.
    PB_STATUS_NOT_FOUND = 2,      // no such file, record or membership
    PB_STATUS_READ_ONLY = 5,      // opened read-only, or the file cannot be written
    PB_STATUS_BAD_HANDLE = 6,     // the header holds no open book
    PB_STATUS_OUT_OF_MEMORY = 8,  // memory ran out during the call
    PB_STATUS_WRONG_FORMAT = 11,  // the book needs the other set, or is of a newer version
    PB_STATUS_CORRUPT = 13,       // the file fails its checks
    PB_STATUS_WRITE_FAULT = 29,   // a write or flush failed (disk full, network lost)
    PB_STATUS_READ_FAULT = 30,
    PB_STATUS_BUSY = 33,  // another editor held the book too long
    // A batch's commit: another editor changed the book after the batch began
    // so that one of the batch's changes no longer holds (a name now taken, a
    // record now gone, the book now full). Nothing of the batch was written;
    // begin again to see each change's status on the new state.
    PB_STATUS_CHANGED = 1006,
    PB_STATUS_INVALID_ARGUMENT = 87,
    PB_STATUS_INTERNAL_ERROR = 1359,  // the call failed unexpectedly
};

enum : uint16_t {
    PB_SIGNATURE_NARROW = 0xBB1A,
    PB_SIGNATURE_WIDE = 0x5347,
};

enum : uint8_t {
    PB_KIND_ENTRY = 1,
    PB_KIND_GROUP = 2,
};

// Record limits shared by both sides.
enum : unsigned {
    PB_NAME_UNITS = 32,     // name buffer, terminator included
    PB_FAX_UNITS = 47,      // fax number buffer, terminator included
    PB_FIELD_UNITS = 60,    // every user field buffer, terminator included
    PB_MAX_MEMBERS = 1000,  // member ids a group can hold
    PB_MEMBER_BUFFER_BYTES = 2000,
    PB_MAX_RECORDS = 1000,  // entries and groups together
    PB_USER_FIELDS = 5,     // organisation, (unused), mailbox, phone, e-mail
};

// User field indices.
enum : unsigned {
    PB_FIELD_ORGANISATION = 0,
    PB_FIELD_UNUSED = 1,
    PB_FIELD_MAILBOX = 2,
    PB_FIELD_PHONE = 3,
    PB_FIELD_EMAIL = 4,
};

#pragma pack(push, 4)

// Narrow (old format, ANSI) header. Only the named fields are the caller's;
// the reserved bytes belong to the engine.
struct PB {
    uint16_t signature;  // 0: 0xBB1A after a successful open or create
    uint16_t reserved2;
    uint16_t engineWord4;     // 4: zeroed before create and on close; the find status (below)
    uint16_t engineWord6;     // 6: zeroed before create
    uint16_t userFieldCount;  // 8
    uint8_t engineData[150];  // 10..159: engine state
    int32_t hFile;            // 160: HFILE; -1 when closed
    uint16_t engineWord164;   // 164
    uint16_t reserved166;
    uint32_t engineDword168;  // 168
    uint16_t engineWord172;   // 172
    uint16_t reserved174;
    uint32_t formatMarker;  // 176: nonzero when the file needs the wide set
};

// Wide (current format, UTF-16) header.
struct WPB {
    uint16_t signature;  // 0: 0x5347 after a successful open or create
    uint16_t reserved2;
    uint16_t engineWord4;     // 4: the find status (below)
    uint16_t engineWord6;     // 6
    uint16_t userFieldCount;  // 8
    uint8_t engineData[302];  // 10..311: engine state
    int32_t hFile;            // 312: HANDLE, kept as its 32-bit value; -1 when closed
    uint16_t engineWord316;   // 316
    uint16_t reserved318;
    uint32_t engineDword320;  // 320
    uint16_t engineWord324;   // 324
    uint16_t reserved326;
    uint32_t formatMarker;  // 328: zero when the file needs the narrow set
};

// Narrow entry record. The caller owns every buffer it points to.
struct PBE {
    uint16_t id;               // 0
    uint16_t memberCount;      // 2
    uint8_t unused4[2];        // 4
    uint8_t kind;              // 6: PB_KIND_ENTRY or PB_KIND_GROUP
    uint8_t unused7;           // 7
    char name[PB_NAME_UNITS];  // 8
    char fax[PB_FAX_UNITS];    // 40
    uint8_t pad87;             // 87
    char** fields;             // 88: userFieldCount pointers to 60-byte buffers
    uint16_t* members;         // 92: 2000-byte buffer of member ids
};

// Wide entry record.
struct WPBE {
    uint16_t id;                  // 0
    uint16_t memberCount;         // 2
    uint8_t unused4[2];           // 4
    uint8_t kind;                 // 6
    uint8_t unused7;              // 7
    PbWChar name[PB_NAME_UNITS];  // 8
    PbWChar fax[PB_FAX_UNITS];    // 72
    uint8_t pad166[2];            // 166
    PbWChar** fields;             // 168: pointers to 60-unit buffers
    uint16_t* members;            // 172
};

// One search pattern as handed to FindFirstOrNext2: an array of pointers to
// these holders, ended by a holder whose text is null.
struct SearchPatternHolder {
    void* text;  // char[32] or PbWChar[32], zero-filled
    int32_t refCount;
    uint8_t owner;  // 1
    uint8_t pad[3];
};

#pragma pack(pop)

#ifdef _WIN32
static_assert(sizeof(wchar_t) == 2, "UTF-16 wchar_t expected");
#endif
static_assert(sizeof(PB) == 180, "PB layout");
static_assert(offsetof(PB, userFieldCount) == 8, "PB layout");
static_assert(offsetof(PB, hFile) == 160, "PB layout");
static_assert(offsetof(PB, engineWord164) == 164, "PB layout");
static_assert(offsetof(PB, engineDword168) == 168, "PB layout");
static_assert(offsetof(PB, engineWord172) == 172, "PB layout");
static_assert(offsetof(PB, formatMarker) == 176, "PB layout");
static_assert(sizeof(WPB) == 332, "WPB layout");
static_assert(offsetof(WPB, hFile) == 312, "WPB layout");
static_assert(offsetof(WPB, engineWord316) == 316, "WPB layout");
static_assert(offsetof(WPB, engineDword320) == 320, "WPB layout");
static_assert(offsetof(WPB, engineWord324) == 324, "WPB layout");
static_assert(offsetof(WPB, formatMarker) == 328, "WPB layout");
static_assert(offsetof(PBE, kind) == 6 && offsetof(PBE, name) == 8 && offsetof(PBE, fax) == 40, "PBE layout");
static_assert(offsetof(PBE, fields) == 88, "PBE layout");
static_assert(offsetof(WPBE, name) == 8 && offsetof(WPBE, fax) == 72, "WPBE layout");
static_assert(offsetof(WPBE, fields) == 168, "WPBE layout");
#if defined(_WIN32) && !defined(_WIN64)
// The 32-bit layouts of the records that carry pointers.
static_assert(sizeof(PBE) == 96 && offsetof(PBE, members) == 92, "PBE 32-bit layout");
static_assert(sizeof(WPBE) == 176 && offsetof(WPBE, members) == 172, "WPBE 32-bit layout");
static_assert(sizeof(SearchPatternHolder) == 12, "pattern holder 32-bit layout");
#endif

// The find calls have no status argument, and "done" is set both at the end
// and when the book could not be read (another editor held it too long, a
// read failed). After every find call the header's word at offset 4
// (engineWord4) tells the two apart: 0 when the call wrote a record or
// reached the end, otherwise the status that ended the enumeration.

// The exports. Narrow names are ANSI, wide names UTF-16. Ids travel as 16-bit
// values in 32-bit arguments; every status goes through the last argument.
typedef void* PbSearchPatternList;  // SearchPatternHolder** (first element)

#define NVFPD02_EXPORTS(X)                                                                                          \
    X(PbCreatePhonebook, int, (PB * header, const char* fileName, int* status))                                     \
    X(PbOpenPhonebook, int, (PB * header, const char* fileName, int readOnly, int* status))                         \
    X(PbFreePBE, int, (PB * header, PBE * entry))                                                                   \
    X(PbFindFirstOrNext, int, (PB * header, PBE * entry, PbSearchPatternList patterns, int* cursor))                \
    X(PbFindFirstOrNext2, int, (PB * header, PBE * entry, PbSearchPatternList patterns, int* cursor, int* done))    \
    X(PbAddEntry, int, (PB * header, PBE * entry, int* status))                                                     \
    X(PbGetEntry, int, (PB * header, PBE * entry, const char* name, const char* fax, int id, int* status))          \
    X(PbAddToGroup, int, (PB * header, int groupId, int memberId, int* status))                                     \
    X(PbModifyEntry, int, (PB * header, int id, PBE* entry, int* status))                                           \
    X(PbRemoveEntry, int, (PB * header, int id, int* status))                                                       \
    X(PbRemoveFromGroup, int, (PB * header, int groupId, int memberId, int* status))                                \
    X(WPbCreatePhonebook, int, (WPB * header, const PbWChar* fileName, int* status))                                \
    X(WPbOpenPhonebook, int, (WPB * header, const PbWChar* fileName, int readOnly, int* status))                    \
    X(WPbFreePBE, int, (WPB * header, WPBE * entry))                                                                \
    X(WPbFindFirstOrNext, int, (WPB * header, WPBE * entry, PbSearchPatternList patterns, int* cursor))             \
    X(WPbFindFirstOrNext2, int, (WPB * header, WPBE * entry, PbSearchPatternList patterns, int* cursor, int* done)) \
    X(WPbAddEntry, int, (WPB * header, WPBE * entry, int* status))                                                  \
    X(WPbGetEntry, int, (WPB * header, WPBE * entry, const PbWChar* name, const PbWChar* fax, int id, int* status)) \
    X(WPbAddToGroup, int, (WPB * header, int groupId, int memberId, int* status))                                   \
    X(WPbModifyEntry, int, (WPB * header, int id, WPBE* entry, int* status))                                        \
    X(WPbRemoveEntry, int, (WPB * header, int id, int* status))                                                     \
    X(WPbRemoveFromGroup, int, (WPB * header, int groupId, int memberId, int* status))

// The functions themselves, for code linked with the library: its own source
// and, natively, the fuzzer and the benchmark. The program loads the library
// and takes them by name through the pointer types below.
#if defined(NVFPD02_BUILDING) || !defined(_WIN32)
#define NVFPD02_DECLARE(name, ret, args) NVFPD02_API ret NVFPD02_CALL name args;
NVFPD02_EXPORTS(NVFPD02_DECLARE)
#undef NVFPD02_DECLARE
#endif

// Batches: many changes to a book committed as one, at the cost of one
// durable write. An import of a whole file or the copy of a whole book is
// one change this way: after a crash, a power loss or a full disk the book
// holds all of it or nothing of it, and other editors see all or nothing.
//
//   PbBatch batch;
//   WPbBeginBatch(&header, &batch, &status);        // reads the book
//   WPbBatchAddEntry(&header, batch, &entry, &status);  // for each record
//   PbBatchAddToGroup(batch, groupId, entryId, &status);
//   WPbBatchModifyEntry(&header, batch, id, &entry, &status);
//   PbBatchRemoveEntry(batch, id, &status);
//   WPbCommitBatch(&header, batch, &status);        // one frame, one flush
//   PbEndBatch(batch);                              // always, once
//
// - Begin reads the book (a read-write open is needed, else 5) and gives a
//   batch handle; nothing is locked or written until the commit, so other
//   editors go on working meanwhile.
// - Each add and membership is checked at once, exactly as the single call
//   would check it, against the book as read at the beginning plus the
//   batch's earlier changes: 18 for a name already in the book or in the
//   batch, 16 when the book with the batch holds 1000 records (or the group
//   1000 members), 2 or 87 for a member that is not an entry of either, 2
//   for a change or removal of a record that is in neither. A removal drops
//   the entry from every group that holds it, as the single call does. A
//   refused change is not part of the batch; the others are kept. An add
//   writes the record's id into the entry as the single add does.
// - The commit takes the book lock only while it writes: it reads the book
//   again and, when another editor changed it since the batch began, makes
//   the batch's changes again on the newer state. If all still hold they are
//   committed (the batch's records then get the next free ids, which may
//   differ from those its adds reported; look them up by name and fax number
//   when needed), else the commit fails with PB_STATUS_CHANGED. A failed
//   commit (29, 33, 1006, ...) writes nothing: the book is as it was and the
//   batch is kept, so the commit can be tried again. After a successful
//   commit the batch is empty, based on the book as committed.
// - PbEndBatch releases the batch, committed or not; without a commit its
//   changes are dropped. The batch handle serves the set it was begun with,
//   and only on the open it was begun on (else 87): a batch that outlived
//   its open (the book closed, and another book opened under the same
//   handle value, which the system hands out again at once) writes nothing.
// - Costs: the adds cost memory only (a few hundred bytes per record); the
//   commit writes one frame of every added and changed record and flushes
//   once, like a single change.
typedef struct PbBatchState* PbBatch;

#define NVFPD02_BATCH_EXPORTS(X)                                                                 \
    X(PbBeginBatch, int, (PB * header, PbBatch * batch, int* status))                            \
    X(PbBatchAddEntry, int, (PB * header, PbBatch batch, PBE * entry, int* status))              \
    X(PbCommitBatch, int, (PB * header, PbBatch batch, int* status))                             \
    X(WPbBeginBatch, int, (WPB * header, PbBatch * batch, int* status))                          \
    X(WPbBatchAddEntry, int, (WPB * header, PbBatch batch, WPBE * entry, int* status))           \
    X(WPbCommitBatch, int, (WPB * header, PbBatch batch, int* status))                           \
    X(PbBatchAddToGroup, int, (PbBatch batch, int groupId, int memberId, int* status))           \
    X(PbBatchModifyEntry, int, (PB * header, PbBatch batch, int id, PBE* entry, int* status))    \
    X(WPbBatchModifyEntry, int, (WPB * header, PbBatch batch, int id, WPBE* entry, int* status)) \
    X(PbBatchRemoveEntry, int, (PbBatch batch, int id, int* status))                             \
    X(PbEndBatch, int, (PbBatch batch))

#if defined(NVFPD02_BUILDING) || !defined(_WIN32)
#define NVFPD02_DECLARE(name, ret, args) NVFPD02_API ret NVFPD02_CALL name args;
NVFPD02_BATCH_EXPORTS(NVFPD02_DECLARE)
#undef NVFPD02_DECLARE
#endif

// Upkeep of a book file: compaction and the damage report.
//
// Compaction: the book's log (every change appends to it) rewritten as one
// snapshot of the records it holds now, and the file cut behind it.
//
//   WPbCompactPhonebook(&header, &status);
//
// - Needs a read-write open (else 5); takes the book lock as a change does
//   (33 when another editor holds it beyond the retry time).
// - No record, id or membership changes; other editors see the same book
//   before and after. Each step is a commit like a single change: a crash
//   or a failed write leaves the book as it was or compacted, never less.
// - Costs: one or two passes, each writing the snapshot of the whole book
//   and then the meta block and flushing once (a pass that must grow the
//   file writes the zeros of its growth step first); then the file is cut
//   behind the snapshot and flushed once more. Seen as writes (W), flushes
//   (F) and the cut (T): WWFTF, or WWFWWFTF for a log that starts at the
//   front of the data area. A book that is compact already costs one read.
//
// Damage: what the book's file lost to damage, as the engine last read it
// (at the open, and again at every call since).
//
//   PbDamage damage;
//   WPbGetDamage(&header, &damage, 0, NULL, &status);
//   for (i = 0; i < damage.recordsNamed; ++i)
//       WPbGetDamage(&header, NULL, i, &entry, &status);  // entry: a lost record
//
// - A damaged book opens with every record whose bytes are intact (status 0,
//   as any open): a part of the file that fails its checks is read past, and
//   reading goes on with the next part that verifies. This call tells how
//   much that cost: `found` nonzero when any part failed; `framesSkipped`,
//   the parts (frames) that failed their checks; `recordsLost`, the records
//   missing because of them (added there, or changed later by a change that
//   could not be applied without them); `recordsNamed`, how many of those
//   can still be named.
// - With an entry buffer, the index-th named record (0 .. recordsNamed - 1)
//   is written into it as far as it could be read: kind, name, fax number
//   and fields, and its id (0 when the id itself could not be read). An
//   index out of range gives 2.
// - The report stays until the book is written afresh: a compaction (or a
//   change that compacts) writes every intact record into a new snapshot,
//   after which the book reads whole. Ids the lost records used are never
//   given again.
// - Works on a read-only open; 87 when both damage and entry are null.
struct PbDamage {
    uint32_t found;
    uint32_t framesSkipped;
    uint32_t recordsLost;
    uint32_t recordsNamed;
};
static_assert(sizeof(PbDamage) == 16, "PbDamage layout");

#define NVFPD02_MAINTENANCE_EXPORTS(X)                                                       \
    X(PbCompactPhonebook, int, (PB * header, int* status))                                   \
    X(WPbCompactPhonebook, int, (WPB * header, int* status))                                 \
    X(PbGetDamage, int, (PB * header, PbDamage * damage, int index, PBE* lost, int* status)) \
    X(WPbGetDamage, int, (WPB * header, PbDamage * damage, int index, WPBE* lost, int* status))

#if defined(NVFPD02_BUILDING) || !defined(_WIN32)
#define NVFPD02_DECLARE(name, ret, args) NVFPD02_API ret NVFPD02_CALL name args;
NVFPD02_MAINTENANCE_EXPORTS(NVFPD02_DECLARE)
#undef NVFPD02_DECLARE
#endif

// Function pointer types, e.g. PFN_WPbOpenPhonebook.
#define NVFPD02_DECLARE_PFN(name, ret, args) typedef ret(NVFPD02_CALL* PFN_##name) args;
NVFPD02_EXPORTS(NVFPD02_DECLARE_PFN)
NVFPD02_BATCH_EXPORTS(NVFPD02_DECLARE_PFN)
NVFPD02_MAINTENANCE_EXPORTS(NVFPD02_DECLARE_PFN)
#undef NVFPD02_DECLARE_PFN
