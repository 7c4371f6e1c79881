// The desktop client's argument vector, built from the two connection records over defaults
// taken from the X display, and the sibling RDP plug-in's printer arguments.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>

#include "gowned.h"
#include "hostapi.h"
#include "sysroot.h"
#include "tessel_policy.h"
#include "utf16field.h"

LPVOID g_lpPolicy = nullptr;
LPVOID g_lpPolicyRDP = nullptr;

namespace {

constexpr int kMinArgc = 128;
constexpr char kPrinterLibrary[] = "/usr/lib/halvex/doc/plugins/rendal/lib0000b5e2.so";
using PrinterFunction = int (*)(char **);

// Entries filled so far in the desktop client's vector. One per library, as the host expects:
// calls of GetVDMFromPolicy must not overlap.
int g_argc = 0;
// Entries the caller's desktop vector holds, while GetVDMFromPolicy builds it; 0 when the
// builder is called on its own, which then trusts the host's minimum.
int g_capacity = 0;

// Every entry is the caller's heap copy, released with g_free.
void AppendOwned(char **argv, char *owned) { argv[g_argc++] = owned; }
void Append(char **argv, const char *text) { AppendOwned(argv, g_strdup(text)); }

const char *OrNull(const char *text) { return text != nullptr ? text : "(null)"; }
bool HasText(const char *text) { return text != nullptr && *text != '\0'; }

void AppendServer(const VDMCONNECTIONINFO &conn, char **argv) {
    GText server(ReadUtf16Field(conn.wszConnectionName));
    if (server && g_utf8_strlen(server.get(), -1) > 0) {
        Append(argv, "-s");
        Append(argv, server.get());
    }
}

void AppendDisplay(const RDP_DATA &rdp, char **argv) {
    const unsigned depth = rdp.usColorDepth > 16 ? 24u : rdp.usColorDepth;
    Append(argv, "-a");
    AppendOwned(argv, g_strdup_printf("%u", depth));
    if (rdp.usResolution == 1) {
        Append(argv, "-g");
        AppendOwned(argv, g_strdup_printf("%ux%u", rdp.uDesktopWidth, rdp.uDesktopHeight));
    } else if (rdp.usResolution == 2) {
        Append(argv, "--fullscreen");
        if (rdp.bFitViewPort != 0) Append(argv, "--fitfullscreen");
    }
}

void AppendConnection(const VDMCONNECTIONINFO &conn, char **argv) {
    if (conn.bProhibit != 0) Append(argv, "-h");
    if (conn.bSSL != 0) Append(argv, "-l");
    if (conn.wPort != 0) {
        Append(argv, "--port");
        AppendOwned(argv, g_strdup_printf("%d", conn.wPort));
    }
}

void AppendIfText(char **argv, const char *option, const char *text) {
    if (!HasText(text)) return;
    Append(argv, option);
    Append(argv, text);
}

// The typed credentials, or with pass-through those that the host's credential service
// supplies. The log line may be collected by the host, so the password never shows in it.
void AppendCredentials(const VDMCONNECTIONINFO &conn, WORD wScriptSubclass, char **argv) {
    USERINFO info = {ReadUtf16Field(conn.wszUserName), ReadUtf16Field(conn.wszPassword),
                     ReadUtf16Field(conn.wszDomain)};
    if (conn.bAutologon != 0 && conn.bPassthrough != 0) GetUnitsWithCredential(&info, wScriptSubclass);
    const char *password = info.gch2Password == nullptr   ? "(null)"
                           : *info.gch2Password == '\0' ? ""
                                                          : "********";
    g_print("UserInfo after gch2User %s gch2Password %s  gch2Domain %s\n", OrNull(info.gch2User),
            password, OrNull(info.gch2Domain));
    if (conn.bAutologon != 0) {
        AppendIfText(argv, "-u", info.gch2User);
        AppendIfText(argv, "-p", info.gch2Password);
        AppendIfText(argv, "-d", info.gch2Domain);
    }
    g_free(info.gch2User);
    g_free(info.gch2Password);
    g_free(info.gch2Domain);
}

void AppendRedirections(const RDP_DATA &rdp, char **argv) {
    auto redirect = [argv](const char *what) {
        Append(argv, "-r");
        Append(argv, what);
    };
    if ((rdp.arReserved[0] & RDP_RESERVED_VIDEO) != 0) redirect("/mplayer/libClient.so");
    if (rdp.bLocalPorts != 0) redirect("comport:COM1=/dev/ttyS0");
    if (rdp.bLocalDrives != 0) redirect("disk:usbdrives=/media/rdpusb");
    if (rdp.bRedirectSmartCards != 0) redirect("scard");
    static const char *const kSound[] = {"sound:local", "sound:off", "sound:remote"};
    if (rdp.uSoundMode < 3) redirect(kSound[rdp.uSoundMode]);
}

// The defaults where no record is stored: a secure connection, and a full-screen, fitted
// session at the screen's depth with printers, smart cards and the desktop client's logon.
bool FillDefaults(VDMCONNECTIONINFO_POLICY *vdm, VDICONNECTIONINFORDP_POLICY *rdpRecord) {
    vdm->stConn.bSSL = 1;
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        g_print("Can not connect to the X server!\n");
        return false;
    }
    const int screen = DefaultScreen(display);
    RDP_DATA &rdp = rdpRecord->stConn.sRDPData;
    rdp.usResolution = 2;
    rdp.usColorDepth = static_cast<BYTE>(XDefaultDepth(display, screen));
    rdp.uDesktopWidth = static_cast<ULONG>(XDisplayWidth(display, screen));
    rdp.uDesktopHeight = static_cast<ULONG>(XDisplayHeight(display, screen));
    rdp.bDisplayBar = rdp.bLocalPrinters = rdp.bRedirectSmartCards = rdp.bFitViewPort = 1;
    rdp.bAutomaticLogon = rdp.bUseUserInfo52 = 1;
    XCloseDisplay(display);
    return true;
}

// The sibling writes from the next free entry and says how many it wrote. Only entries that
// are there and that the vector has room for are counted, so the caller never walks past
// its vector or into entries nobody wrote.
void AppendPrinters(char **argv) {
    const int capacity = g_capacity > 0 ? g_capacity : kMinArgc;
    const int room = capacity - g_argc;
    if (room <= 0) return;
    if (g_capacity > 0) std::fill(argv + g_argc, argv + capacity, nullptr);
    const int claimed = GetPrinters2rdpfromCapExvdm(argv + g_argc);
    int held = 0;
    while (held < std::min(claimed, room) && argv[g_argc + held] != nullptr) ++held;
    if (held != claimed)
        g_log(nullptr, G_LOG_LEVEL_WARNING, "tessel_policy: printer library claimed %d entries, %d counted\n",
              claimed, held);
    g_argc += held;
}

void ReleaseBuffers() {
    g_free(g_lpPolicy);
    g_free(g_lpPolicyRDP);
    g_lpPolicy = g_lpPolicyRDP = nullptr;
}

}  // namespace

int GetVDMFromPolicy(int argc, char **argv, char **argp, int *pargpc) {
    g_lpPolicy = nullptr;
    if (pargpc != nullptr) *pargpc = 0;
    if (argv == nullptr || argc < kMinArgc) return 0;
    g_lpPolicy = g_malloc0(POLICY_PAGE_SIZE);
    g_lpPolicyRDP = g_malloc0(POLICY_PAGE_SIZE);
    if (!FillDefaults(static_cast<VDMCONNECTIONINFO_POLICY *>(g_lpPolicy),
                      static_cast<VDICONNECTIONINFORDP_POLICY *>(g_lpPolicyRDP))) {
        ReleaseBuffers();
        return 0;
    }
    ReadPolicy(g_lpPolicy, POLICY_PAGE_SIZE, TESSEL_CLASS, VDM_SUBCLASS, POLICY_READ_ALL);
    ReadPolicy(g_lpPolicyRDP, POLICY_PAGE_SIZE, TESSEL_CLASS, RDP_SUBCLASS, POLICY_READ_ALL);
    g_capacity = argc;
    const int count = made_argv_vdmdesktop(g_lpPolicy, g_lpPolicyRDP, AUTHEN_SCRIPT_SUBCLASS_ID, argv);
    g_capacity = 0;
    // Without a vector to fill the RDP client gets nothing; the desktop client's vector stands.
    if (argp != nullptr) {
        const int rdpCount = made_argv_rdp(g_lpPolicyRDP, argp);
        if (pargpc != nullptr) *pargpc = rdpCount;
    }
    ReleaseBuffers();
    return count;
}

int made_argv_vdmdesktop(LPVOID lpData, LPVOID lpDataRDP, WORD wScriptSubclass, char **argv) {
    if (lpData == nullptr || lpDataRDP == nullptr || argv == nullptr) return 0;
    const VDMCONNECTIONINFO &conn = static_cast<const VDMCONNECTIONINFO_POLICY *>(lpData)->stConn;
    const RDP_DATA &rdp = static_cast<const VDICONNECTIONINFORDP_POLICY *>(lpDataRDP)->stConn.sRDPData;
    g_print("Start new made_argv_vdmdesktop ==%s\n", OrNull(argv[0]));
    g_argc = 1;
    AppendServer(conn, argv);
    AppendDisplay(rdp, argv);
    AppendConnection(conn, argv);
    AppendCredentials(conn, wScriptSubclass, argv);
    if (conn.bAutoStart != 0) Append(argv, "-q");
    AppendRedirections(rdp, argv);
    if (rdp.bLocalPrinters != 0) AppendPrinters(argv);
    return g_argc;
}

int GetPrinters2rdpfromCapExvdm(char **argv) {
    if (argv == nullptr) return 0;
    void *library = dlopen(SystemPath(kPrinterLibrary).c_str(), RTLD_NOW);
    if (library == nullptr) return 0;
    int count = 0;
    if (auto printers = reinterpret_cast<PrinterFunction>(dlsym(library, "GetPrinters2rdpfromCapEx"))) {
        count = printers(argv);
        g_print("GetPrinters2rdpfromCapExvdm  argc =%d\n", count);
        // A negative count would make the caller lose track of its entries.
        if (count < 0) count = 0;
    }
    dlclose(library);
    return count;
}
