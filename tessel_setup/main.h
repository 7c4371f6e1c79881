// Start-up of the setup program and the state it keeps for the whole run.
#ifndef TESSEL_SETUP_MAIN_H
#define TESSEL_SETUP_MAIN_H

#include <glib.h>

// The directory of the message catalogues (moved under $TESSEL_SYSROOT when that is set).
#define PACKAGE_LOCALE_DIR "/usr/lib/halvex/doc/plugins/tessel/"

// The main dialog's GladeXML tree.
gpointer getdialogroot();
// What main keeps of the dialog it builds: its tree and the two records' editable flags. For
// a dialog built without main (tests).
void SetDialogRoot(gpointer tree, gboolean gbEnableControl_1, gboolean gbEnableControl_2);
// Notes that a record of the main dialog was written; with "--reboot" the device restarts
// when the dialog has closed.
void DoReboot();
// Whether the VDM (class 1096 subclass 2) and RDP (subclass 3) records may be edited here.
gboolean GetEnableControlvnc();
gboolean GetEnableControlrdp();

// The whole program: translation, GTK, the description file, the model, the main dialog and
// its loop, and the reboot request. Returns the exit status.
int tessel_setup_main(int argc, char *argv[]);

#endif
