/*
 * Numbers the two test dialog templates and the controls on them.
 */
#pragma once

#define IDD_BASE_TEST        100
#define IDD_BASE_TEST_RTL    101
#define IDC_BASE_DRAWN       1001
#define IDC_BASE_PLAIN_DRAWN 1002
#define IDC_BASE_THROW       1003
#define IDC_BASE_END         1004
#define IDC_BASE_HELP        1005
