// Resource identifiers of the test plug-in.
#define IDS_GREETING 100
#define IDS_MODULE_ONLY 101
#define IDS_EMPTY 102
#define IDR_CHOICE 7
#define IDR_NEUTRAL 8
#define IDR_SINGLE 9
