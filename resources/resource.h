// Resource and command numbers of the phone book program, one name per
// number. Shared by the program's .rc fragments and its code; language text
// numbers are in texts.h (included below).
//
// Each area adds its own block; keep the numbers unique per resource type.
#pragma once

#include "texts.h"

// ---- Program-wide resources ---------------------------------------------
#define IDR_MANIFEST     1    // RT_MANIFEST: common controls 6, DPI awareness
#define IDI_APP          212  // program icon (16, 32, 48 pixels)
#define IDR_MAIN_MENU    151  // menu bar placeholder of the main window
#define IDR_ACCELERATORS 151  // accelerator table of the main window

// ---- Main window (templates 103 and its right-to-left twin 32796) -------
#define IDD_MAIN_WINDOW     103
#define IDD_MAIN_WINDOW_RTL 32796
#define IDC_SEARCH_BOX      1027
#define IDC_PHONEBOOK_LIST  1045
#define IDC_BTN_PROPERTIES  1397
#define IDC_BTN_NEW_ENTRY   1398
#define IDC_BTN_NEW_GROUP   1399
#define IDC_BTN_DELETE      1400

// ---- Main window commands (menu, accelerators, tool buttons) -------------
#define IDM_SYS_ABOUT       16  // system menu item
#define IDM_FILE_NEW        32771
#define IDM_FILE_EXPORT     32772
#define IDM_FILE_OPEN       32773
#define IDM_FILE_SAVE_AS    32774
#define IDM_FILE_IMPORT     32777
#define IDM_FILE_EXIT       32778
#define IDM_EDIT_PROPERTIES 32779
#define IDM_EDIT_DELETE     32780
#define IDM_EDIT_NEW_ENTRY  32781
#define IDM_EDIT_NEW_GROUP  32782
#define IDM_HELP_CONTENTS   32783
#define IDM_HELP_ABOUT      32784
#define IDM_EDIT_UNDO       32785
#define IDM_EDIT_REDO       32786
// Placeholder pop-ups of menu 151, removed by the first rebuild.
#define IDM_PLACEHOLDER_FILE 32792
#define IDM_PLACEHOLDER_EDIT 32793
#define IDM_PLACEHOLDER_HELP 32794

// ---- About box (template 100 and its right-to-left twin 32795) ----------
#define IDD_ABOUT           100
#define IDD_ABOUT_RTL       32795
#define IDC_ABOUT_PRODUCT   135
#define IDC_ABOUT_VERSION   1286
#define IDC_ABOUT_LEGAL     1288
#define IDC_ABOUT_PICTURE   1289
#define IDC_ABOUT_TRADEMARK 1395

// ---- Busy dialog (templates 173/174 and twins 32804/32805) ---------------
#define IDD_ACTIVITY_MESSAGE     173  // message line above the bar
#define IDD_ACTIVITY             174  // bar only
#define IDD_ACTIVITY_MESSAGE_RTL 32804
#define IDD_ACTIVITY_RTL         32805
#define IDC_ACTIVITY_PROGRESS    1228
#define IDC_ACTIVITY_MESSAGE     1229

// ---- Convert question (template 245 and twin 32798) ----------------------
#define IDD_CONVERT_PHONEBOOK     245
#define IDD_CONVERT_PHONEBOOK_RTL 32798
#define IDC_CONVERT_YES           6  // answers IDYES
#define IDC_CONVERT_NO            7  // answers IDNO
#define IDC_HELP_BUTTON           9  // help tool button of every dialog
#define IDC_CONVERT_SECOND_TEXT   1402
#define IDC_CONVERT_FIRST_TEXT    1403
#define IDC_CONVERT_PICTURE       1404

// ---- Pictures: tool buttons (16 x 16; previous/next 14 x 10) -------------
#define IDB_BTN_UP                  180  // import/export: move field up
#define IDB_BTN_UP_DISABLED         182
#define IDB_BTN_DOWN                174  // import/export: move field down
#define IDB_BTN_DOWN_DISABLED       183
#define IDB_BTN_PREVIOUS            188
#define IDB_BTN_NEXT                189
#define IDB_BTN_BROWSE              224  // import/export: choose the file
#define IDB_BTN_BROWSE_DISABLED     226
#define IDB_BTN_ADD_MEMBER          230  // add-members dialog
#define IDB_BTN_ADD_MEMBER_DISABLED 231
#define IDB_BTN_PROPERTIES          232
#define IDB_BTN_DELETE              233
#define IDB_BTN_NEW_GROUP           234
#define IDB_BTN_ADD                 236  // group dialog add, main window new entry
#define IDB_BTN_PROPERTIES_DISABLED 237
#define IDB_BTN_ADD_DISABLED        238
#define IDB_BTN_REMOVE_DISABLED     239
#define IDB_BTN_REMOVE              240
#define IDB_BTN_DELETE_DISABLED     241
#define IDB_BTN_NEW_GROUP_DISABLED  242
#define IDB_BTN_HELP                248

// ---- Pictures: decorative (38 x 38), check glyphs, About background -------
#define IDB_ENTRY_PICTURE         200  // entry dialog caption picture
#define IDB_GROUP_PICTURE         201  // group dialogs
#define IDB_IMPORT_EXPORT_PICTURE 208  // import/export before its mode is set
#define IDB_CHECK_GLYPHS          229  // three check box glyphs side by side
#define IDB_CONVERT_PICTURE       247
#define IDB_IMPORT_PICTURE        250
#define IDB_EXPORT_PICTURE        252
#define IDB_MEMBERS_PICTURE       253  // add-members dialog
#define IDB_ABOUT_BACKGROUND      255

// ---- Import/export dialog (156 and twin 32797) ---------------------------
#define IDD_IMPORT_EXPORT          156
#define IDD_IMPORT_EXPORT_RTL      32797
#define IDC_TRANSFER_FILE_LABEL    1208
#define IDC_TRANSFER_FILE          1210
#define IDC_TRANSFER_RECORD_LABEL  1213
#define IDC_TRANSFER_FIELD_LABEL   1215
#define IDC_TRANSFER_RECORD_DELIM  1216
#define IDC_TRANSFER_FIELD_DELIM   1217
#define IDC_TRANSFER_FIELDS_LABEL  1218
#define IDC_TRANSFER_FIELDS        1219  // the field check list
#define IDC_TRANSFER_UP            1221
#define IDC_TRANSFER_DOWN          1222
#define IDC_TRANSFER_BROWSE        1223
#define IDC_TRANSFER_RECORD_CUSTOM 1224
#define IDC_TRANSFER_FIELD_CUSTOM  1225
#define IDC_TRANSFER_HELP          1396
#define IDC_TRANSFER_UTF8          1400
#define IDC_TRANSFER_NOTE          1401
#define IDC_TRANSFER_PICTURE       1405
#define IDC_TRANSFER_HEADER        1408  // export: write a header row
#define IDC_TRANSFER_PREVIEW_LABEL 1409
#define IDC_TRANSFER_PREVIEW       1410  // import: the first records with their verdicts
#define IDC_TRANSFER_UPDATE        1415  // import: update the entries already in the book

// ---- Message dialog of the phone book database (187 and twin 32803) -----
#define IDD_MESSAGE_DIALOG     187
#define IDD_MESSAGE_DIALOG_RTL 32803
#define IDC_MESSAGE_BUTTON     1257
#define IDC_MESSAGE_TEXT       1258
#define IDC_MESSAGE_ICON       1260

// ---- Entry dialog (template 186 and twin 32802) ---------------------------
#define IDD_ENTRY                    186
#define IDD_ENTRY_RTL                32802
#define IDC_ENTRY_NAME               1226
#define IDC_ENTRY_FAX                1227
#define IDC_ENTRY_ORGANISATION       1228
#define IDC_ENTRY_PHONE              1229
#define IDC_ENTRY_EMAIL              1230
#define IDC_ENTRY_MAILBOX            1231
#define IDC_ENTRY_FAX_LABEL          1232
#define IDC_ENTRY_FAX_REQUIRED       1233
#define IDC_ENTRY_NAME_LABEL         1234
#define IDC_ENTRY_NAME_REQUIRED      1235
#define IDC_ENTRY_ORGANISATION_LABEL 1236
#define IDC_ENTRY_PHONE_LABEL        1237
#define IDC_ENTRY_EMAIL_LABEL        1238
#define IDC_ENTRY_MAILBOX_LABEL      1239
#define IDC_ADD_TO_PERSONAL          1038  // shown for a shared phone book only
#define IDC_BTN_PREVIOUS_ENTRY       1248
#define IDC_BTN_NEXT_ENTRY           1250
#define IDC_ENTRY_PICTURE            1317  // hidden: where the caption picture goes

// ---- Notice of a missing required field (template 243 and twin 32801) -----
#define IDD_NOTICE      243
#define IDD_NOTICE_RTL  32801
#define IDC_NOTICE_TEXT 1398
#define IDC_NOTICE_ICON 1399

// ---- Group dialog (template 190 and twin 32799) ---------------------------
#define IDD_GROUP               190
#define IDD_GROUP_RTL           32799
#define IDC_GROUP_NAME_LABEL    1254
#define IDC_GROUP_NAME_REQUIRED 1256
#define IDC_GROUP_NAME          1259
#define IDC_GROUP_MEMBERS_LABEL 1261
#define IDC_GROUP_MEMBERS       1262
#define IDC_GROUP_PROPERTIES    1264
#define IDC_BTN_REMOVE_MEMBER   1018  // group and add-members dialogs
#define IDC_BTN_ADD_MEMBER      1046  // group and add-members dialogs
#define IDC_GROUP_PICTURE       1380  // hidden: where the caption picture goes

// ---- Add group members dialog (template 191 and twin 32800) ---------------
#define IDD_ADD_MEMBERS          191
#define IDD_ADD_MEMBERS_RTL      32800
#define IDC_CANDIDATE_SEARCH     1027
#define IDC_CANDIDATES           1279
#define IDC_NEW_MEMBERS          1280
#define IDC_NEW_MEMBERS_LABEL    1282
#define IDC_CANDIDATE_PROPERTIES 1283
#define IDC_MEMBER_PROPERTIES    1284
#define IDC_CANDIDATES_PICTURE   1406  // hidden: place of picture 253
#define IDC_MEMBERS_PICTURE      1407  // hidden: place of picture 201

// ---- Find duplicates dialog (template 262 and twin 32840) ------------------
#define IDD_DUPLICATES            262
#define IDD_DUPLICATES_RTL        32840
#define IDM_EDIT_FIND_DUPLICATES  32841
#define IDC_DUP_SETS_LABEL        1440
#define IDC_DUP_SETS              1441
#define IDC_DUP_RECORDS_LABEL     1442
#define IDC_DUP_RECORDS           1443
#define IDC_DUP_KEEP_LABEL        1444
#define IDC_DUP_KEEP              1445
#define IDC_DUP_VALUE_LABEL       1446
#define IDC_DUP_VALUE             1447
#define IDC_DUP_STATUS            1448
#define IDC_DUP_MERGE             1449
