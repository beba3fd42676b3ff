#pragma once
// Host dialog of the control tests.
#define IDD_HOST            4000
#define IDD_HOST_RTL        4001
#define IDC_HOST_EDIT       4010
#define IDC_HOST_OTHER_EDIT 4011
#define IDC_HOST_BUTTON_1   4020  // four tool buttons in a row
#define IDC_HOST_BUTTON_2   4021
#define IDC_HOST_BUTTON_3   4022
#define IDC_HOST_BUTTON_4   4023
#define IDC_HOST_PLACE      4030  // hidden placeholder of a picture
