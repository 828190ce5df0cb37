//{{NO_DEPENDENCIES}}
// The resource identifiers of OrxBase: its string table, its embedded
// resources and the identifiers that the suite's modules share with it.
//
#define IDR_RESOURCE_HEADER 1
#define IDR_VERSION 1
#define IDS_ORXBASE_FIRST 2000
#define IDS_THREAD_SYNC_ERROR 2000
#define IDS_ORXBASE_LAST IDS_THREAD_SYNC_ERROR
#define ID_ORX_COMMAND_FIRST 32768
#define ID_ORX_SCAN_START 32768
#define ID_ORX_SCAN_STOP 32769
#define ID_ORX_SCAN_PAUSE 32770
#define ID_ORX_VIEW_REFRESH 32771
#define ID_ORX_COMMAND_LAST ID_ORX_VIEW_REFRESH
#define IDD_ORX_PROGRESS 200
#define IDC_ORX_PROGRESS_BAR 1000
#define IDC_ORX_PROGRESS_TEXT 1001

// Next default values for new objects
//
#ifdef APSTUDIO_INVOKED
#ifndef APSTUDIO_READONLY_SYMBOLS
#define _APS_NEXT_RESOURCE_VALUE 201
#define _APS_NEXT_COMMAND_VALUE 32772
#define _APS_NEXT_CONTROL_VALUE 1002
#define _APS_NEXT_SYMED_VALUE 2001
#endif
#endif
