// Dialog and control numbers of the tests' own template with two lists.
#pragma once

#define IDD_LIST_TEST            30001
#define IDD_LIST_TEST_OWNER_DATA 30002
#define IDC_LIST_MAIN            1045
#define IDC_LIST_OTHER           1262
#define IDC_LIST_MISSING         1999
