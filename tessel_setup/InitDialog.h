// The setup program's in-memory model of the records it edits: the two connection records,
// the credential rule and the advanced command line, each loaded over defaults, with whether
// the store lets this device edit it.
#ifndef TESSEL_SETUP_INITDIALOG_H
#define TESSEL_SETUP_INITDIALOG_H

#include <glib.h>

#include "CvPolicyClientData.h"

// The advanced command-line state the dialog works on.
struct CMDLINE_DATA {
    gboolean bEnable;         // a command line is in force
    gboolean bEnableControl;  // the record may be edited here
    int len;                  // stored dwlencmd, as read
    char *gline;              // UTF-8 command line or null; owned here, released with g_free
};

// The VDM record's icon number, kept from the dialog's construction to its saving.
extern int SaveIconIDData;

// Fills the model from defaults and the store; stores the VDM and RDP editable flags.
void InitDialogData(gboolean *gbEnableControl_1, gboolean *gbEnableControl_2);
// The stored persist switch, read afresh; *gbEnableControl gets whether it may be edited.
gboolean GetPolicypersitent(gboolean *gbEnableControl);
// Loads the command-line record into the command-line state and returns that state.
CMDLINE_DATA *GetPolicycmdline();
// Writes the command-line record when bEnable is true, deletes it otherwise.
void SavePolicycmdline(gboolean bEnable, gchar *gline);
CMDLINE_DATA *GetstcmdData();
// Whether the credential rule may be edited here.
gboolean IsEnable();
// The model records themselves (VDMCONNECTIONINFO_POLICY, VDICONNECTIONINFORDP_POLICY,
// AUTHEN_SCRIPT_SUBCLASS), not copies.
gpointer GetPolicyIBData_();
gpointer GetPolicyIRData_();
gpointer GetISSOData_();
void SaveIconID(int id);

#endif
