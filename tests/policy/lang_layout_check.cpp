// Compiled for 32-bit x86 as well as for the build's own target: the language table's row
// layout must hold on the host's architecture, not only on the build machine.
#include "tessel_policy.h"

static_assert(sizeof(void *) == 4 ? sizeof(G_LANGTYPE) == 96 : sizeof(G_LANGTYPE) == 104);
