// Builds the vectors again and again as the host does, releasing every entry, so that a leak
// checker run over it sees whatever a build leaves behind.
#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "tessel_policy.h"

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? atoi(argv[1]) : 10;
    int built = 0;
    for (int round = 0; round < rounds; ++round) {
        char *vdm[128] = {};
        char *rdp[128] = {};
        vdm[0] = g_strdup("vdm-client");
        int rdpCount = 0;
        if (GetVDMFromPolicy(128, vdm, rdp, &rdpCount) > 0 && rdpCount > 0) ++built;
        for (char *entry : vdm) g_free(entry);
        for (char *entry : rdp) g_free(entry);
    }
    printf("built %d of %d\n", built, rounds);
    return built == rounds ? 0 : 1;
}
