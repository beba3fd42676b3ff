// Numbers of the language texts (string table of nvtxtGT.dll). The wording
// lives in language/texts_enu.rc and the other packs.
#pragma once

#define IDS_APP_TITLE               1287    // application title, registry subkey
#define IDS_LANGUAGE_LAYOUT         40586   // "HEB" selects right-to-left layout

// Convert question
#define IDS_CONVERT_OLD_FORMAT      1621    // first explanation: the book is in the old format
#define IDS_CONVERT_EXPLANATION     1629    // second explanation: what converting does
#define IDS_CONVERT_TITLE           1631    // caption of the question
#define IDS_YES                     10268
#define IDS_NO                      10269
