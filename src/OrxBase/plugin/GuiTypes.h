// Stand-ins for the GUI framework's types that the plug-in interface passes
// between a host application and its plug-ins: a menu handle, a window object
// and the command handler information of command routing. The library never
// looks inside them; host and plug-in agree on what they point at.
#pragma once

#include "OrxBase/base/Version.h"

namespace ORXBASE_NAMESPACE {

// The target of a menu handle; opaque.
struct MenuHandleTarget;

// A menu of the host's user interface, or null for none.
using HMENU = MenuHandleTarget*;

// A window object of the host's user interface (a status bar, a frame);
// opaque.
class CWnd;

// What command routing passes along when it asks for a command's handler
// rather than its execution; opaque.
struct AFX_CMDHANDLERINFO;

}  // namespace ORXBASE_NAMESPACE
