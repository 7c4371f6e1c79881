// Prints the RDP defaults the settings model takes from the screen it finds on $DISPLAY, so
// that one test can look at several screens (GTK opens one display per process).
#include <gtk/gtk.h>

#include <cstdio>

#include "InitDialog.h"

int main(int argc, char *argv[]) {
    if (!gtk_init_check(&argc, &argv)) return 2;
    gboolean vdm = FALSE, rdp = FALSE;
    InitDialogData(&vdm, &rdp);
    const auto *record = static_cast<const VDICONNECTIONINFORDP_POLICY *>(GetPolicyIRData_());
    const RDP_DATA &data = record->stConn.sRDPData;
    printf("best=%d depth=%d size=%ux%u\n", gdk_visual_get_best_depth(), data.usColorDepth,
           data.uDesktopWidth, data.uDesktopHeight);
    return 0;
}
