#pragma once

// Manifests: the one the system reads when it starts the process
#define IDR_PROCESS_MANIFEST 1

// Icons
#define IDI_CLOCK 101

// Menus
#define IDM_CLOCK_POPUP 116

// Bitmaps
#define IDB_BUTTON_RAISED 120
#define IDB_BUTTON_PRESSED 121

// Commands
#define IDC_CHOOSE_BACKGROUND 40001
#define IDC_TOGGLE_CLOCK_TYPE 40002
#define IDC_TOGGLE_TOP_MOST 40003
#define IDC_EXIT 40004
// No menu item carries 40005 or 40006 and nothing sends them; they do nothing.
#define IDC_UNUSED_40005 40005
#define IDC_UNUSED_40006 40006
#define IDC_TOGGLE_TITLE_BAR 40007
#define IDC_CHOOSE_FONT 40008
#define IDC_TOGGLE_HOURLY 40009
#define IDC_TOGGLE_QUIET_NIGHTS 40010
