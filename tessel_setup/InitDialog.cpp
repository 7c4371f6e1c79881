#include "InitDialog.h"

#include <gdk/gdk.h>

#include <cstddef>
#include <cstring>

#include "credrule.h"
#include "hostapi.h"
#include "utf16field.h"

int SaveIconIDData = 0;

namespace {

// The command-line record as it lies in the whole-page buffer every reader uses: the fixed
// fields of VDMLXCMD_POLICY followed by all the room the page leaves for the text.
#pragma pack(push, 2)
struct CMDLINE_PAGE {
    GENERAL_SUBCLASS_HEADER header;
    BYTE bEnable;
    BYTE bAddsrt2cmd;
    BYTE bReserved[2];
    DWORD dwlencmd;
    WCHAR16 wszcmd[(POLICY_PAGE_SIZE - 20) / 2];
};
#pragma pack(pop)
static_assert(sizeof(CMDLINE_PAGE) == POLICY_PAGE_SIZE);
static_assert(offsetof(CMDLINE_PAGE, bEnable) == offsetof(VDMLXCMD_POLICY, stData.bEnable));
static_assert(offsetof(CMDLINE_PAGE, bAddsrt2cmd) == offsetof(VDMLXCMD_POLICY, stData.bAddsrt2cmd));
static_assert(offsetof(CMDLINE_PAGE, dwlencmd) == offsetof(VDMLXCMD_POLICY, stData.dwlencmd));
static_assert(offsetof(CMDLINE_PAGE, wszcmd) == offsetof(VDMLXCMD_POLICY, stData.wszcmd));
// Room for the longest text the record can carry and its terminator.
static_assert(sizeof(CMDLINE_PAGE::wszcmd) / sizeof(WCHAR16) == VDMLXCMD_MAX_UNITS + 1);

VDMCONNECTIONINFO_POLICY sIBdataPolicy;
VDICONNECTIONINFORDP_POLICY sVirConn;
AUTHEN_SCRIPT_SUBCLASS stASSOrig;
gboolean gbEnableControl_3 = TRUE;
CMDLINE_PAGE stCMD;
CMDLINE_DATA stcmdData;

// No record, or a record that is not imposed from outside the device.
gboolean IsEditable(DWORD status) { return (status & POLICY_IMPOSED_MASK) == 0; }

// Full screen on the monitor that holds the root window, at the screen's depth (at most 24).
void SetRdpDefaults(RDP_DATA &rdp) {
    const gint depth = gdk_visual_get_best_depth();
    GdkRectangle monitor{};
    if (GdkScreen *screen = gdk_screen_get_default()) {
        const gint number =
            gdk_screen_get_monitor_at_window(screen, gdk_screen_get_root_window(screen));
        gdk_screen_get_monitor_geometry(screen, number, &monitor);
    }
    rdp.usResolution = 2;
    rdp.usColorDepth = static_cast<BYTE>(depth <= 16 ? depth : 24);
    rdp.bDisplayBar = 1;
    rdp.bLocalPrinters = 1;
    rdp.bRedirectSmartCards = 1;
    rdp.bFitViewPort = 1;
    rdp.bAutomaticLogon = 1;
    rdp.bUseUserInfo52 = 1;
    rdp.uDesktopWidth = static_cast<ULONG>(monitor.width);
    rdp.uDesktopHeight = static_cast<ULONG>(monitor.height);
}

}  // namespace

void InitDialogData(gboolean *gbEnableControl_1, gboolean *gbEnableControl_2) {
    memset(&sIBdataPolicy, 0, sizeof sIBdataPolicy);
    gbEnableControl_3 = TRUE;
    memset(&sVirConn, 0, sizeof sVirConn);
    memset(&stASSOrig, 0, sizeof stASSOrig);
    SetDefaultRule(stASSOrig.stAuthenScript);
    sIBdataPolicy.stConn.bSSL = 1;
    SetRdpDefaults(sVirConn.stConn.sRDPData);

    const DWORD vdmStatus =
        ReadPolicy(&sIBdataPolicy, sizeof sIBdataPolicy, TESSEL_CLASS, VDM_SUBCLASS, POLICY_READ_ALL);
    if (vdmStatus == 0) sIBdataPolicy.stConn.bEnable = 1;
    const gboolean vdmEditable = IsEditable(vdmStatus);

    const DWORD rdpStatus =
        ReadPolicy(&sVirConn, sizeof sVirConn, TESSEL_CLASS, RDP_SUBCLASS, POLICY_READ_ALL);
    if (rdpStatus == 0) sVirConn.stConn.bEnable = 1;
    const gboolean rdpEditable = IsEditable(rdpStatus);

    const DWORD ruleStatus = ReadPolicy(&stASSOrig, sizeof stASSOrig, AUTHEN_SCRIPT_CLASS,
                                        AUTHEN_SCRIPT_SUBCLASS_ID, POLICY_READ_ALL);
    gbEnableControl_3 = IsEditable(ruleStatus);

    // An editable record always goes back enabled and with a correct header; a locked one
    // stays exactly as read.
    if (vdmEditable) {
        sIBdataPolicy.header.dwID = VDM_SUBCLASS;
        sIBdataPolicy.header.dwLength = sizeof(VDMCONNECTIONINFO);
        sIBdataPolicy.stConn.bEnable = 1;
    }
    if (rdpEditable) {
        sVirConn.header.dwID = RDP_SUBCLASS;
        sVirConn.header.dwLength = sizeof(VDICONNECTIONINFORDP);
        sVirConn.stConn.bEnable = 1;
        sVirConn.stConn.wConnectionDataSize = sizeof(RDP_DATA);
    }
    if (gbEnableControl_3) {
        stASSOrig.header.dwID = AUTHEN_SCRIPT_SUBCLASS_ID;
        stASSOrig.header.dwLength = sizeof(AUTHEN_SCRIPT);
    }
    if (gbEnableControl_1 != nullptr) *gbEnableControl_1 = vdmEditable;
    if (gbEnableControl_2 != nullptr) *gbEnableControl_2 = rdpEditable;
}

gboolean GetPolicypersitent(gboolean *gbEnableControl) {
    ENABLER_SUBCLASS record{};
    const DWORD status =
        ReadPolicy(&record, sizeof record, TESSEL_CLASS, PERSIST_SUBCLASS, POLICY_READ_ALL);
    if (gbEnableControl != nullptr) *gbEnableControl = IsEditable(status);
    return record.stEnabler.bEnable != 0;
}

CMDLINE_DATA *GetPolicycmdline() {
    memset(&stCMD, 0, sizeof stCMD);
    stcmdData.gline = nullptr;
    const DWORD status =
        ReadPolicy(&stCMD, sizeof stCMD, TESSEL_CLASS, CMDLINE_SUBCLASS, POLICY_READ_ALL);
    stcmdData.bEnableControl = IsEditable(status);
    if (stCMD.bEnable != 0) {
        // A text with no NUL inside the page is cut at the page's end.
        stcmdData.gline = ReadUtf16Field(stCMD.wszcmd);
        stcmdData.bEnable = TRUE;
    } else {
        stcmdData.bEnable = FALSE;
    }
    stcmdData.len = static_cast<int>(stCMD.dwlencmd);
    return &stcmdData;
}

void SavePolicycmdline(gboolean bEnable, gchar *gline) {
    memset(&stCMD, 0, sizeof stCMD);
    if (!bEnable) {
        DeletePolicy(TESSEL_CLASS, CMDLINE_SUBCLASS, POLICY_WRITE);
        return;
    }
    stCMD.bEnable = 1;
    // At most VDMLXCMD_MAX_UNITS units, never half a surrogate pair, NUL inside the page.
    const int written = WriteUtf16Field(stCMD.wszcmd, gline);
    const DWORD units = written > 0 ? static_cast<DWORD>(written) : 0;
    stCMD.dwlencmd = units + 1;
    WritePolicy(&stCMD, VdmlxcmdRecordSize(units), TESSEL_CLASS, CMDLINE_SUBCLASS, POLICY_WRITE);
}

CMDLINE_DATA *GetstcmdData() { return &stcmdData; }

gboolean IsEnable() { return gbEnableControl_3; }

gpointer GetPolicyIBData_() { return &sIBdataPolicy; }

gpointer GetPolicyIRData_() { return &sVirConn; }

gpointer GetISSOData_() { return &stASSOrig; }

void SaveIconID(int id) { SaveIconIDData = id; }
