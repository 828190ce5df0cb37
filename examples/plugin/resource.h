// The resource symbols of the greeter plug-in: compiled in as its
// "resource.h" resource, so that its Module and its host can look the
// numbers up by name.
#define IDS_GREETER_MENU_TEXT 100
#define IDS_GREETER_HELLO 101
#define ID_GREETER_SAY_HELLO 40001
