// Numbers of the language texts (the string table of nvtxtGT.dll). The
// wording is in language/texts.rc. Formatted texts note their arguments; they
// are formats for CNvString::Format (%s is a wide string).
#pragma once

// ---- Program and About box -----------------------------------------------
#define IDS_APP_TITLE       1287   // application title, window class, registry subkey
#define IDS_LANGUAGE_LAYOUT 40586  // "HEB" selects the right-to-left templates
#define IDS_SYSMENU_ABOUT   101    // system menu item that opens the About box
#define IDS_ABOUT_CAPTION   458
#define IDS_ABOUT_PRODUCT   42936
#define IDS_ABOUT_VERSION   253  // followed by a blank and the build version
#define IDS_ABOUT_COPYRIGHT 468  // %s: year range
#define IDS_ABOUT_TRADEMARK 11208

// ---- Common buttons and captions ----------------------------------------
#define IDS_OK          165
#define IDS_CANCEL      166
#define IDS_HELP_BUTTON 203
#define IDS_CLOSE       207  // button of the message dialog and About box
#define IDS_YES         10268
#define IDS_NO          10269
#define IDS_REQUIRED    1076

// ---- Main window ---------------------------------------------------------
#define IDS_SEARCH_INITIAL     648   // initial search box text (empty)
#define IDS_SEARCH_HINT        649   // hint shown in the empty search box
#define IDS_TITLE_READONLY     1002  // title suffix: read-only
#define IDS_TITLE_OLD_FORMAT   1624  // title suffix: older format
#define IDS_TITLE_OLD_READONLY 1625  // title suffix: older format, read-only
#define IDS_TIP_PROPERTIES     40124
#define IDS_TIP_NEW_ENTRY      1249  // also the caption of a new entry
#define IDS_TIP_NEW_GROUP      1278  // also the caption of a new group and the base of generated group names
#define IDS_TIP_DELETE         133
// Names that assistive software reads for controls without a visible label.
#define IDS_NAME_SEARCH    45400  // a search box
#define IDS_NAME_BOOK_LIST 45401  // a list of the book's entries and groups

// ---- Columns -------------------------------------------------------------
#define IDS_COL_NAME         153
#define IDS_COL_FAX          614
#define IDS_COL_ORGANISATION 615
#define IDS_COL_PHONE        616  // also a field of import/export
#define IDS_COL_EMAIL        617  // also a field of import/export
#define IDS_COL_MAILBOX      618

// ---- Menu bar ------------------------------------------------------------
#define IDS_MENU_FILE        619
#define IDS_MENU_NEW         620
#define IDS_MENU_OPEN        621
#define IDS_MENU_SAVE_AS     622
#define IDS_MENU_IMPORT      623
#define IDS_MENU_EXIT        624
#define IDS_MENU_EDIT        625
#define IDS_MENU_PROPERTIES  626
#define IDS_MENU_DELETE      627
#define IDS_MENU_NEW_ENTRY   628
#define IDS_MENU_NEW_GROUP   629
#define IDS_MENU_HELP        630
#define IDS_MENU_HELP_TOPICS 631
#define IDS_MENU_ABOUT       632
#define IDS_MENU_EXPORT      646

// ---- File selection ------------------------------------------------------
#define IDS_FILTER_PHONEBOOKS    102
#define IDS_FILTER_ALL           668
#define IDS_FILTER_CSV           669
#define IDS_FILTER_TXT           670
#define IDS_TITLE_NEW_PHONEBOOK  650
#define IDS_TITLE_OPEN_PHONEBOOK 651
#define IDS_TITLE_SAVE_PHONEBOOK 653
#define IDS_TITLE_IMPORT_FILE    659
#define IDS_TITLE_EXPORT_FILE    1201

// ---- Phone book storage messages ----------------------------------------
#define IDS_OPEN_FAILED_CAPTION      1393
#define IDS_OPEN_FAILED              1392  // %s: file name
#define IDS_BOOK_FULL_CAPTION        1046
#define IDS_BOOK_FULL                1048  // %d: the limit (1000)
#define IDS_ENTRY_EXISTS_CAPTION     1270
#define IDS_ENTRY_EXISTS_CAPTION_OLD 10374  // the same for an older-format book
#define IDS_ENTRY_EXISTS             1271   // %s: name, %s: fax number
#define IDS_GROUP_EXISTS_CAPTION     1623
#define IDS_GROUP_EXISTS             1272  // %s: group name
#define IDS_DELETE_ONE_CAPTION       1265
#define IDS_DELETE_MANY_CAPTION      1266
#define IDS_DELETE_GROUP             1267   // %s: group name
#define IDS_DELETE_ENTRY             1268   // %s: name, %s: fax number
#define IDS_DELETE_MANY              1269   // %d: number of items
#define IDS_TARGET_READONLY          41029  // a file to be replaced is read-only
#define IDS_TARGET_EXISTS            41030  // replace an existing file?

// ---- Entry dialog --------------------------------------------------------
#define IDS_ENTRY_CAPTION         1632
#define IDS_LABEL_NAME            1077
#define IDS_LABEL_FAX             1388
#define IDS_LABEL_ORGANISATION    10335
#define IDS_LABEL_PHONE           1080
#define IDS_LABEL_EMAIL           10337
#define IDS_LABEL_MAILBOX         10338
#define IDS_ADD_TO_PERSONAL       1039
#define IDS_TIP_PREVIOUS          1258
#define IDS_TIP_NEXT              1260
#define IDS_MISSING_CAPTION       1089
#define IDS_MISSING_NAME          1090
#define IDS_MISSING_FAX           1092
#define IDS_ALLOWED_FAX_CHARS     1618  // characters allowed in fax numbers
#define IDS_ALLOWED_MAILBOX_CHARS 1619  // characters allowed in mailbox numbers

// ---- Group dialogs -------------------------------------------------------
#define IDS_GROUP_CAPTION         1275
#define IDS_LABEL_GROUP_NAME      1273
#define IDS_LABEL_MEMBERS         1277
#define IDS_MISSING_GROUP_NAME    1045
#define IDS_BTN_PROPERTIES        404
#define IDS_BTN_MEMBER_PROPERTIES 1026
#define IDS_BTN_REMOVE            1028
#define IDS_BTN_ADD_MEMBERS       1279
#define IDS_ADD_MEMBERS_CAPTION   1019
#define IDS_BTN_ADD               1022
#define IDS_TIP_ADD_TO_GROUP      40255

// ---- Import and export ---------------------------------------------------
#define IDS_EXPORT_CAPTION            1020
#define IDS_IMPORT_CAPTION            642
#define IDS_LABEL_FILE_NAME           127  // also starts the replace/read-only questions
#define IDS_LABEL_RECORD_DELIMITER    643
#define IDS_LABEL_FIELD_DELIMITER     657
#define IDS_LABEL_FIELDS              658
#define IDS_UTF8                      1622
#define IDS_TRANSFER_NOTE             1620
#define IDS_DELIM_CR                  41471
#define IDS_DELIM_CRLF                41475
#define IDS_DELIM_FORM_FEED           656
#define IDS_DELIM_CUSTOM_RECORD       41472
#define IDS_DELIM_COMMA               645
#define IDS_DELIM_TAB                 644
#define IDS_DELIM_CUSTOM_FIELD        654
#define IDS_FIELD_NAME                636
#define IDS_FIELD_FIRST_NAME          634
#define IDS_FIELD_LAST_NAME           635
#define IDS_FIELD_FAX                 638
#define IDS_FIELD_ORGANISATION        637
#define IDS_FIELD_MAILBOX             641
#define IDS_TIP_BROWSE                1654
#define IDS_TIP_MOVE_UP               40127
#define IDS_TIP_MOVE_DOWN             40129
#define IDS_NO_FILE_NAME              660
#define IDS_IMPORT_NO_NAME_FIELD      661
#define IDS_IMPORT_NO_FAX_FIELD       662
#define IDS_FILE_ERROR                666
#define IDS_IMPORT_SUMMARY            664    // %d: not imported, %d: records read
#define IDS_IMPORT_INVALID            665    // %d: invalid, %d: not imported
#define IDS_IMPORT_INVALID_AND_DUP    1721   // %d: invalid, %d: not imported
#define IDS_IMPORT_DUPLICATES         667    // %d: duplicates, %d: not imported
#define IDS_IMPORT_REFUSED            1049   // %d: refused, %d: the limit, %d: free places
#define IDS_IMPORT_STOPPED            45310  // %d: the record where reading stopped
#define IDS_EXPORT_NOT_WRITTEN        45311  // %s: file name, %s: the system's reason
#define IDS_IMPORT_NOT_READ           45312  // %s: file name, %s: the system's reason
#define IDS_EXPORT_ANSI_LOSS          45330  // %d: records that would change, %s: the first one's name
#define IDS_IMPORT_NOT_OPENED         45331  // %s: file name, %s: the system's reason
#define IDS_DELIM_LF                  45340
#define IDS_IMPORT_NO_FAX             45341  // %d: contacts without a fax number
#define IDS_FILTER_VCF                45342
#define IDS_PREVIEW_LABEL             45350
#define IDS_PREVIEW_RESULT            45351  // the verdict column's title
#define IDS_PREVIEW_ADDED             45352
#define IDS_PREVIEW_DUPLICATE         45353
#define IDS_PREVIEW_NO_FAX            45354
#define IDS_PREVIEW_INVALID           45355  // %s: why (one of the IDS_PROBLEM_ texts)
#define IDS_PREVIEW_BOOK_FULL         45356
#define IDS_PROBLEM_NO_NAME           45357
#define IDS_PROBLEM_FAX_CHARACTER     45358  // %s: the character refused
#define IDS_PROBLEM_MAILBOX_CHARACTER 45359  // %s: the character refused
#define IDS_PROBLEM_NUL               45360
#define IDS_PROBLEM_NO_DELIMITER      45361
#define IDS_PROBLEM_TOO_LONG          45362
#define IDS_HEADER_ROW                45363
#define IDS_PREVIEW_FAX_BUSINESS      45364  // %s: the verdict; the fax number is the business fax
#define IDS_PREVIEW_FAX_OTHER         45365  // %s: the verdict; ... the other fax
#define IDS_PREVIEW_FAX_HOME          45366  // %s: the verdict; ... the home fax
#define IDS_IMPORT_NO_FAX_ONE         45367  // one contact without a fax number
#define IDS_PROBLEM_UNDECODABLE       45368
#define IDS_IMPORT_UNDECODABLE        45369  // %d: records with bytes that are no text in the encoding
#define IDS_UPDATE_EXISTING           45390  // the import's box
#define IDS_PREVIEW_WILL_CHANGE       45391  // %s: the changes, "fax A -> B, phone -> C"
#define IDS_PREVIEW_UNCHANGED         45392
#define IDS_PREVIEW_AMBIGUOUS         45393  // %d: entries, %s: the name
#define IDS_CHANGE_FIELDS             45394  // the six fields' words in a change, separated by "|"
#define IDS_IMPORT_UPDATED            45395  // %d: entries updated
#define IDS_IMPORT_AMBIGUOUS          45396  // %d: ambiguous records, %d: not imported

// ---- Undo and redo ------------------------------------------------------------
#define IDS_MENU_UNDO           45370
#define IDS_MENU_REDO           45371
#define IDS_MENU_UNDO_CHANGE    45372  // %s: what the change did (one of IDS_CHANGE_*)
#define IDS_MENU_REDO_CHANGE    45373  // %s: the same
#define IDS_CHANGE_DELETE_ONE   45374  // %s: the record's name
#define IDS_CHANGE_DELETE_MANY  45375  // %u: how many records
#define IDS_CHANGE_NEW_ENTRY    45376  // %s: the entry's name
#define IDS_CHANGE_NEW_GROUP    45377  // %s: the group's name
#define IDS_CHANGE_RECORD       45378  // %s: the record's name
#define IDS_CHANGE_ADD_MEMBERS  45379  // %u: members added, %s: the group's name
#define IDS_CHANGE_IMPORT       45380  // %u: contacts imported
#define IDS_UNDO_CAPTION        45381
#define IDS_UNDO_CONFLICT       45382  // %s: the record's name
#define IDS_UNDO_UNAVAILABLE    45383  // %s: file name
#define IDS_CHANGE_MERGE        45384  // %s: the kept entry's name

// ---- Conversion ----------------------------------------------------------
#define IDS_CONVERT_CAPTION     1631  // also the caption of the target questions
#define IDS_CONVERT_EXPLANATION 1621
#define IDS_CONVERT_DETAILS     1629
#define IDS_CONVERTING          1648  // busy dialog title

// ---- Books replaced or out of reach ----------------------------------------
#define IDS_REPLACE_PHONEBOOK    45301  // %s: file name
#define IDS_BOOK_PROBLEM_CAPTION 45302
#define IDS_BOOK_BUSY            45303  // %s: file name
#define IDS_BOOK_NOT_WRITTEN     45304  // %s: file name
#define IDS_BOOK_NOT_READ        45305  // %s: file name
#define IDS_MAIN_WINDOW_FAILED   45306  // %s: the system's reason
#define IDS_PATH_NOT_NARROW      45307  // %s: file name
#define IDS_BOOK_CHANGED         45308  // %s: file name

// ---- Damaged books -----------------------------------------------------------
#define IDS_DAMAGED_CAPTION       45410
#define IDS_DAMAGED_LOST          45411  // %s: file name, %u: records lost, %s: their names
#define IDS_DAMAGED_NOTHING_LOST  45412  // %s: file name
#define IDS_DAMAGED_OFFER         45413  // %s: the repaired copy's file name
#define IDS_DAMAGED_REPAIRED      45414  // %s: the repaired copy's file name
#define IDS_DAMAGED_NOT_REPAIRED  45415  // %s: the repaired copy's file name
#define IDS_DAMAGED_UNNAMED       45416  // the names of the lost records could not be read

// One clean book: the entry dialog's question and the Find duplicates dialog.
#define IDS_MERGE_NOT_MADE             45470  // %s: file name
#define IDS_SAME_CONTACT_CAPTION       45471
#define IDS_SAME_CONTACT               45472  // %s: name, %s: fax, %s: the other's name, %s: the other's fax
#define IDS_MENU_FIND_DUPLICATES       45473
#define IDS_DUPLICATES_CAPTION         45474
#define IDS_DUPLICATES_SETS_LABEL      45475
#define IDS_DUPLICATES_RECORDS_LABEL   45476
#define IDS_DUPLICATE_SAME_FAX         45477
#define IDS_DUPLICATE_DIFFERENT_FAX    45478
#define IDS_DUPLICATES_MERGE           45479
#define IDS_DUPLICATES_NONE            45480
#define IDS_DUPLICATES_KEEP_LABEL      45481
#define IDS_DUPLICATES_VALUE_LABEL     45482
#define IDS_DUPLICATES_COL_REASON      45483
#define IDS_DUPLICATES_COL_COUNT       45484
#define IDS_DUPLICATES_COL_FIELD       45485
#define IDS_DUPLICATES_COL_MERGED      45486
#define IDS_DUPLICATES_CLOSE           45487
#define IDS_DUPLICATES_MERGED          45488  // %d: entries merged into one
