// GDI+ needs the COM object headers that a lean <windows.h> leaves out; include it through here.
#pragma once

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>
