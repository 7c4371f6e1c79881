// Compiled for 32-bit x86 as well as for the build's own target: the record headers' layout
// checks must hold on the host's architecture, not only on the build machine.
#include "CvPolicyClientData.h"
#include "hostapi.h"

static_assert(sizeof(DWORD) == 4 && sizeof(ULONG) == 4 && sizeof(BOOL) == 4);
static_assert(sizeof(WORD) == 2 && sizeof(USHORT) == 2 && sizeof(BYTE) == 1);
