// Policy records shared by every tessel deliverable. The layouts are the stored format: the
// host is 32-bit x86 and this code also builds on 64-bit machines, so only fixed-width types are
// used and every size and offset is checked at compile time.
#ifndef TESSEL_COMMON_CVPOLICYCLIENTDATA_H
#define TESSEL_COMMON_CVPOLICYCLIENTDATA_H

#include <cstddef>
#include <cstdint>

// Windows-style names over fixed-width types, so BYTE, WORD and DWORD stay 1, 2 and 4 bytes in
// both the 32-bit and the 64-bit build, and every size assertion below rests on these widths.
// LPVOID and HWND change width between the builds, and no stored record in this header contains
// one.
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint16_t USHORT;
typedef uint32_t DWORD;
// ULONG is uint32_t, not unsigned long, which has 8 bytes on 64-bit Linux; with unsigned long,
// RDP_DATA.uDesktopHeight would move from 12 to 16 and the assertions would fail.
typedef uint32_t ULONG;
typedef int32_t BOOL;
typedef void *LPVOID;
typedef void *HWND;
// Two bytes, unlike glibc's 4-byte wchar_t, so these fields cannot be handed to the wcs functions.
// A field of N units takes 2N bytes, which is how the string offsets below add up.
typedef uint16_t WCHAR16;  // one UTF-16 code unit, as GLib's gunichar2

// Classes and subclasses that cross deliverables.
enum : DWORD {
    // The store benchmarks write class 1096, subclass 2 to source 8 and read it back with
    // POLICY_READ_ALL, that is TESSEL_CLASS, VDM_SUBCLASS and POLICY_DEVICE_LOCAL.
    TESSEL_CLASS = 1096,
    TESSEL_CLASS_USER_ONLY = 5192,
    INSTALLATION_CLASS = 513,
    AUTHEN_SCRIPT_CLASS = 1035,
    NETWORK_CRED_CLASS = 49154,
    SYSTEM_CLASS = 101,
};

// Subclass numbers are unique only within a class: RDP_SUBCLASS and NETWORK_CRED_SUBCLASS_ID are
// both 3, and PERSIST_SUBCLASS and DISPLAY_SUBCLASS_ID are both 5, so a subclass must be paired
// with its class.
enum : DWORD {
    VDM_SUBCLASS = 2,
    RDP_SUBCLASS = 3,
    CMDLINE_SUBCLASS = 4,
    PERSIST_SUBCLASS = 5,
    AUTHEN_SCRIPT_SUBCLASS_ID = 12,
    NETWORK_CRED_SUBCLASS_ID = 3,
    DISPLAY_SUBCLASS_ID = 5,
    DISPLAY_ADVANCED_SUBCLASS_ID = 25,
    KEYBOARD_SUBCLASS_ID = 8,
};

// Store flags: which sources a read searches, which source a write or delete goes to.
enum : DWORD {
    // Each source is one bit, and the read masks are their unions: POLICY_READ_ALL 15 = 1|2|4|8,
    // POLICY_READ_DEVICE 12 = 4|8, POLICY_READ_USER 3 = 1|2, and POLICY_IMPOSED_MASK is 5.
    // POLICY_WRITE has the value of POLICY_DEVICE_LOCAL, a single source.
    POLICY_USER_IMPOSED = 1,
    POLICY_USER_LOCAL = 2,
    POLICY_DEVICE_IMPOSED = 4,
    POLICY_DEVICE_LOCAL = 8,
    POLICY_IMPOSED_MASK = POLICY_USER_IMPOSED | POLICY_DEVICE_IMPOSED,
    POLICY_READ_ALL = 15,
    POLICY_READ_DEVICE = 12,
    POLICY_READ_USER = 3,
    POLICY_WRITE = 8,
};

// Every record read into a whole-page buffer uses this size.
constexpr DWORD POLICY_PAGE_SIZE = 4096;

// Opens every stored subclass record. Each wrapper below puts it at offset 0, so the data starts
// at byte 12, and the nested offset assertions count from the record's start.
struct GENERAL_SUBCLASS_HEADER {
    DWORD dwID;
    DWORD dwCS;
    DWORD dwLength;
};
static_assert(sizeof(GENERAL_SUBCLASS_HEADER) == 12);
static_assert(offsetof(GENERAL_SUBCLASS_HEADER, dwCS) == 4);
static_assert(offsetof(GENERAL_SUBCLASS_HEADER, dwLength) == 8);

// --- connection records -------------------------------------------------------------------

struct VDMCONNECTIONINFO {
    // The four flag bytes fill 0 to 3, and wPort with the two bytes after it fills 16 to 19, so
    // there is no padding and Reserved starts at 20. Its 80 bytes bring the strings to 100;
    // 64-unit strings take 128 bytes and 130-unit strings 260, giving 100, 228, 488, 616 and the
    // end at 876.
    BYTE bEnable;
    BYTE bPassthrough;
    BYTE bAutologon;
    BYTE bProhibit;
    DWORD dwReserved;
    DWORD dwIconID;
    DWORD dwConnectionType;
    WORD wPort;
    BYTE bSSL;
    BYTE bAutoStart;
    DWORD Reserved[20];
    WCHAR16 wszConnectionName[64];
    WCHAR16 wszUserName[130];
    WCHAR16 wszPassword[64];
    WCHAR16 wszDomain[130];
};
static_assert(sizeof(VDMCONNECTIONINFO) == 876);
static_assert(offsetof(VDMCONNECTIONINFO, bPassthrough) == 1);
static_assert(offsetof(VDMCONNECTIONINFO, bAutologon) == 2);
static_assert(offsetof(VDMCONNECTIONINFO, bProhibit) == 3);
static_assert(offsetof(VDMCONNECTIONINFO, dwReserved) == 4);
static_assert(offsetof(VDMCONNECTIONINFO, dwIconID) == 8);
static_assert(offsetof(VDMCONNECTIONINFO, dwConnectionType) == 12);
static_assert(offsetof(VDMCONNECTIONINFO, wPort) == 16);
static_assert(offsetof(VDMCONNECTIONINFO, bSSL) == 18);
static_assert(offsetof(VDMCONNECTIONINFO, bAutoStart) == 19);
static_assert(offsetof(VDMCONNECTIONINFO, Reserved) == 20);
static_assert(offsetof(VDMCONNECTIONINFO, wszConnectionName) == 100);
static_assert(offsetof(VDMCONNECTIONINFO, wszUserName) == 228);
static_assert(offsetof(VDMCONNECTIONINFO, wszPassword) == 488);
static_assert(offsetof(VDMCONNECTIONINFO, wszDomain) == 616);

// Header plus connection: 12 + 876 = 888, with no padding between them.
struct VDMCONNECTIONINFO_POLICY {
    GENERAL_SUBCLASS_HEADER header;
    VDMCONNECTIONINFO stConn;
};
static_assert(sizeof(VDMCONNECTIONINFO_POLICY) == 888);
static_assert(offsetof(VDMCONNECTIONINFO_POLICY, stConn) == 12);

// Eight flag bytes, four 32-bit values at 8 to 23 and sixteen more bytes at 24 to 39 put the
// strings at 40. At two bytes a unit they start at 40, 168, 296, 556, 684, 944, 1204 and 1724, and
// the 4 bytes of arReserved end the record at 1852, a multiple of 4, so no tail padding is added.
struct RDP_DATA {
    BYTE usResolution;
    BYTE usColorDepth;
    BYTE bDisplayBar;
    BYTE uSoundMode;
    BYTE uWinKeysMode;
    BYTE bLocalDrives;
    BYTE bLocalPorts;
    BYTE bLocalPrinters;
    ULONG uBandwidth;
    ULONG uDesktopHeight;
    ULONG uDesktopWidth;
    ULONG uIconID;
    BYTE bUseBackground;
    BYTE bShowWhileDrag;
    BYTE bMenuAnimation;
    BYTE bUseThemes;
    BYTE bCacheBitmaps;
    BYTE bReserved1;
    BYTE bAutoReconnection;
    BYTE bPutOnDesktop;
    BYTE bRedirectSmartCards;
    BYTE bCompression;
    BYTE bDontWarnUser;
    BYTE bFitViewPort;
    BYTE bAutomaticLogon;
    BYTE bUseUserInfo52;
    BYTE bNotEdit;
    BYTE bReserved;
    WCHAR16 wszConnectionName[64];
    WCHAR16 wszComputerName[64];
    WCHAR16 wszUserName[130];
    WCHAR16 wszPassword[64];
    WCHAR16 wszDomain[130];
    WCHAR16 wszStartProgram[130];
    WCHAR16 wszStartDir[260];
    WCHAR16 wszNotes[62];
    BYTE arReserved[4];
};
static_assert(sizeof(RDP_DATA) == 1852);
static_assert(offsetof(RDP_DATA, usColorDepth) == 1);
static_assert(offsetof(RDP_DATA, bDisplayBar) == 2);
static_assert(offsetof(RDP_DATA, uSoundMode) == 3);
static_assert(offsetof(RDP_DATA, uWinKeysMode) == 4);
static_assert(offsetof(RDP_DATA, bLocalDrives) == 5);
static_assert(offsetof(RDP_DATA, bLocalPorts) == 6);
static_assert(offsetof(RDP_DATA, bLocalPrinters) == 7);
static_assert(offsetof(RDP_DATA, uBandwidth) == 8);
static_assert(offsetof(RDP_DATA, uDesktopHeight) == 12);
static_assert(offsetof(RDP_DATA, uDesktopWidth) == 16);
static_assert(offsetof(RDP_DATA, uIconID) == 20);
static_assert(offsetof(RDP_DATA, bUseBackground) == 24);
static_assert(offsetof(RDP_DATA, bReserved1) == 29);
static_assert(offsetof(RDP_DATA, bRedirectSmartCards) == 32);
static_assert(offsetof(RDP_DATA, bFitViewPort) == 35);
static_assert(offsetof(RDP_DATA, bAutomaticLogon) == 36);
static_assert(offsetof(RDP_DATA, bUseUserInfo52) == 37);
static_assert(offsetof(RDP_DATA, bNotEdit) == 38);
static_assert(offsetof(RDP_DATA, bReserved) == 39);
static_assert(offsetof(RDP_DATA, wszConnectionName) == 40);
static_assert(offsetof(RDP_DATA, wszComputerName) == 168);
static_assert(offsetof(RDP_DATA, wszUserName) == 296);
static_assert(offsetof(RDP_DATA, wszPassword) == 556);
static_assert(offsetof(RDP_DATA, wszDomain) == 684);
static_assert(offsetof(RDP_DATA, wszStartProgram) == 944);
static_assert(offsetof(RDP_DATA, wszStartDir) == 1204);
static_assert(offsetof(RDP_DATA, wszNotes) == 1724);
static_assert(offsetof(RDP_DATA, arReserved) == 1848);

// Bits of RDP_DATA.arReserved[0].
enum : BYTE {
    // The bits are tested with & on arReserved[0]: a byte of 6 has both set, a byte of 2 only
    // RDP_RESERVED_CLIPBOARD.
    RDP_RESERVED_CLIPBOARD = 2,
    RDP_RESERVED_VIDEO = 4,
};

// A 12-byte prefix before the RDP settings: bEnable and bReserve1 fill 0 to 3, the DWORD 4 to 7
// and the two WORDs 8 to 11. sRDPData therefore lands on 12, and the whole is 12 + 1852 = 1864.
struct VDICONNECTIONINFORDP {
    BYTE bEnable;
    BYTE bReserve1[3];
    DWORD dwReserved;
    WORD wConnectionDataSize;
    WORD wReserved;
    RDP_DATA sRDPData;
};
static_assert(sizeof(VDICONNECTIONINFORDP) == 1864);
static_assert(offsetof(VDICONNECTIONINFORDP, dwReserved) == 4);
static_assert(offsetof(VDICONNECTIONINFORDP, wConnectionDataSize) == 8);
static_assert(offsetof(VDICONNECTIONINFORDP, wReserved) == 10);
static_assert(offsetof(VDICONNECTIONINFORDP, sRDPData) == 12);

struct VDICONNECTIONINFORDP_POLICY {
    GENERAL_SUBCLASS_HEADER header;
    VDICONNECTIONINFORDP stConn;
};
static_assert(sizeof(VDICONNECTIONINFORDP_POLICY) == 1876);
static_assert(offsetof(VDICONNECTIONINFORDP_POLICY, stConn) == 12);
// Stored-record offsets are the RDP_DATA offsets plus 24, the header's 12 and the prefix's 12:
// wszUserName 296 + 24 = 320, wszPassword 556 + 24 = 580.
static_assert(offsetof(VDICONNECTIONINFORDP_POLICY, stConn.sRDPData.wszUserName) == 320);
static_assert(offsetof(VDICONNECTIONINFORDP_POLICY, stConn.sRDPData.wszPassword) == 580);
static_assert(offsetof(VDICONNECTIONINFORDP_POLICY, stConn.sRDPData.wszDomain) == 708);

// --- credential rule -----------------------------------------------------------------------

struct AUTHEN_SCRIPT {
    // Sixteen fixed bytes, then UTF-16 fields of 64, 64, 128, 128 and 64 units starting at 16,
    // 144, 272, 528 and 784, for 912 bytes.
    BYTE bEnable;
    BYTE bReserved[3];
    DWORD dwConnectionOnly;
    DWORD dwReformatPassword;
    DWORD dwReserved;
    WCHAR16 wszNameFormatIn[64];
    WCHAR16 wszDomainFormatIn[64];
    WCHAR16 wszNameFormatOut[128];
    WCHAR16 wszDomainFormatOut[128];
    WCHAR16 wszPasswordFormatOut[64];
};
static_assert(sizeof(AUTHEN_SCRIPT) == 912);
static_assert(offsetof(AUTHEN_SCRIPT, dwConnectionOnly) == 4);
static_assert(offsetof(AUTHEN_SCRIPT, dwReformatPassword) == 8);
static_assert(offsetof(AUTHEN_SCRIPT, dwReserved) == 12);
static_assert(offsetof(AUTHEN_SCRIPT, wszNameFormatIn) == 16);
static_assert(offsetof(AUTHEN_SCRIPT, wszDomainFormatIn) == 144);
static_assert(offsetof(AUTHEN_SCRIPT, wszNameFormatOut) == 272);
static_assert(offsetof(AUTHEN_SCRIPT, wszDomainFormatOut) == 528);
static_assert(offsetof(AUTHEN_SCRIPT, wszPasswordFormatOut) == 784);

// Each AUTHEN_SCRIPT offset moves by the 12-byte header: 8 becomes 20, 784 becomes 796, and the
// total is 924.
struct AUTHEN_SCRIPT_SUBCLASS {
    GENERAL_SUBCLASS_HEADER header;
    AUTHEN_SCRIPT stAuthenScript;
};
static_assert(sizeof(AUTHEN_SCRIPT_SUBCLASS) == 924);
static_assert(offsetof(AUTHEN_SCRIPT_SUBCLASS, stAuthenScript.dwReformatPassword) == 20);
static_assert(offsetof(AUTHEN_SCRIPT_SUBCLASS, stAuthenScript.wszNameFormatIn) == 28);
static_assert(offsetof(AUTHEN_SCRIPT_SUBCLASS, stAuthenScript.wszDomainFormatIn) == 156);
static_assert(offsetof(AUTHEN_SCRIPT_SUBCLASS, stAuthenScript.wszNameFormatOut) == 284);
static_assert(offsetof(AUTHEN_SCRIPT_SUBCLASS, stAuthenScript.wszDomainFormatOut) == 540);
static_assert(offsetof(AUTHEN_SCRIPT_SUBCLASS, stAuthenScript.wszPasswordFormatOut) == 796);

// --- small records ------------------------------------------------------------------------

struct ENABLER_POLICIES {
    BYTE bEnable;
    BYTE archReserved[3];
};
static_assert(sizeof(ENABLER_POLICIES) == 4);

// A 12-byte header plus the 4-byte enabler, 16 bytes in all; RDP_GLOBAL_SUBCLASS has the same
// shape.
struct ENABLER_SUBCLASS {
    GENERAL_SUBCLASS_HEADER header;
    ENABLER_POLICIES stEnabler;
};
static_assert(sizeof(ENABLER_SUBCLASS) == 16);
static_assert(offsetof(ENABLER_SUBCLASS, stEnabler) == 12);

// The command-line record is variable: its text runs on past the one declared unit. A 2-byte
// packing gives the declared 10 bytes (the text is the only member whose address is taken).
#pragma pack(push, 2)
struct VDMLXCMD {
    BYTE bEnable;
    BYTE bAddsrt2cmd;
    BYTE bReserved[2];
    DWORD dwlencmd;
    WCHAR16 wszcmd[1];
};
struct VDMLXCMD_POLICY {
    GENERAL_SUBCLASS_HEADER header;
    VDMLXCMD stData;
};
#pragma pack(pop)
// Without the packing, the 4-byte alignment of dwlencmd would round the 10 bytes up to 12 and the
// wrapper up to 24. The header still sits at 0 and stData at 12, so the text is at 12 + 8 = 20.
static_assert(sizeof(VDMLXCMD) == 10);
static_assert(offsetof(VDMLXCMD, bAddsrt2cmd) == 1);
static_assert(offsetof(VDMLXCMD, dwlencmd) == 4);
static_assert(offsetof(VDMLXCMD, wszcmd) == 8);
static_assert(sizeof(VDMLXCMD_POLICY) == 22);
static_assert(offsetof(VDMLXCMD_POLICY, stData.wszcmd) == 20);

// Stored size of a command-line record whose text has `units` UTF-16 units.
constexpr DWORD VdmlxcmdRecordSize(DWORD units) { return 22 + 2 * units; }
// Text units (without the NUL) that fit a whole-page buffer.
constexpr DWORD VDMLXCMD_MAX_UNITS = (POLICY_PAGE_SIZE - 22) / 2;
// The 22 in VdmlxcmdRecordSize already counts the declared unit, which holds the NUL: 2 text units
// give 26 bytes, namely 20 before the text, 4 of text and 2 of NUL. (4096 - 22) / 2 is exactly
// 2037, and VdmlxcmdRecordSize(2037) is exactly 4096.
static_assert(VDMLXCMD_MAX_UNITS == 2037);

// 32 + 256 = 288 bytes.
struct DEPLOY_INSTALL_INFO {
    BYTE arContents[32];
    WCHAR16 wszFileName[128];
};
static_assert(sizeof(DEPLOY_INSTALL_INFO) == 288);

// Twelve flag bytes, then nine 4-byte values at 12 to 47, put stInstaller at 48. After its 288
// bytes the strings start at 336 and 464, and dwModuleID falls on 976, already 4-aligned; 980,
// 996, 1060 and 1188 follow, ending at 1252.
struct INSTALLATION_POLICY {
    BYTE bEnable;
    BYTE bAddSh2Desktop;
    BYTE bAddSh2StartMenu;
    BYTE bAddSh2Settings;
    BYTE bCacheOption;
    BYTE bRunOnlyOnSSLConnection;
    BYTE bAllowLocalOperation;
    BYTE bAddSh2SystemTray;
    BYTE bRunOn;
    BYTE bRunOrder;
    BYTE bDownloadOption;
    BYTE bLock;
    DWORD dwActive;
    DWORD dwInstallStatus;
    DWORD dwVersionInfo;
    DWORD dwLicense;
    int32_t nRetCode;
    DWORD dwWait;
    DWORD dwType;
    DWORD dwThreadType;
    DWORD dwSizeInKbytes;
    DEPLOY_INSTALL_INFO stInstaller;
    WCHAR16 wszPluginName[64];
    WCHAR16 wszPluginDescription[256];
    DWORD dwModuleID;
    WCHAR16 wszPluginPrefix[8];
    WCHAR16 wszConfigCmdLineArgs[32];
    WCHAR16 wszStartExe[64];
    WCHAR16 wszStartCmdLineArgs[32];
};
static_assert(sizeof(INSTALLATION_POLICY) == 1252);
static_assert(offsetof(INSTALLATION_POLICY, bLock) == 11);
static_assert(offsetof(INSTALLATION_POLICY, dwActive) == 12);
static_assert(offsetof(INSTALLATION_POLICY, nRetCode) == 28);
static_assert(offsetof(INSTALLATION_POLICY, dwSizeInKbytes) == 44);
static_assert(offsetof(INSTALLATION_POLICY, stInstaller) == 48);
static_assert(offsetof(INSTALLATION_POLICY, wszPluginName) == 336);
static_assert(offsetof(INSTALLATION_POLICY, wszPluginDescription) == 464);
static_assert(offsetof(INSTALLATION_POLICY, dwModuleID) == 976);
static_assert(offsetof(INSTALLATION_POLICY, wszPluginPrefix) == 980);
static_assert(offsetof(INSTALLATION_POLICY, wszConfigCmdLineArgs) == 996);
static_assert(offsetof(INSTALLATION_POLICY, wszStartExe) == 1060);
static_assert(offsetof(INSTALLATION_POLICY, wszStartCmdLineArgs) == 1188);

struct INSTALLATION_POLICY_SUBCLASS {
    GENERAL_SUBCLASS_HEADER header;
    INSTALLATION_POLICY stConfig;
};
static_assert(sizeof(INSTALLATION_POLICY_SUBCLASS) == 1264);
static_assert(offsetof(INSTALLATION_POLICY_SUBCLASS, stConfig) == 12);

struct RDP_GLOBAL {
    BYTE bEnable;
    BYTE chHideTimeout;
    BYTE chDiskCach;
    BYTE chBitmapSize;
};
static_assert(sizeof(RDP_GLOBAL) == 4);

struct RDP_GLOBAL_SUBCLASS {
    GENERAL_SUBCLASS_HEADER header;
    RDP_GLOBAL stRDPGlobal;
};
static_assert(sizeof(RDP_GLOBAL_SUBCLASS) == 16);

// --- records of other classes ---------------------------------------------------------------

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
// 4 + 2 + 2 + 8 = 16 bytes without padding. Inside NETWORK_CRED it sits at 4, after the enable
// byte and three reserved bytes, giving the stored offset 16.
static_assert(sizeof(GUID) == 16);

// Network credentials: three NUL-terminated UTF-16 strings back to back in a text area that
// runs on past the one declared unit.
struct SCredentialsInfo {
    BYTE bShowPassword;
    BYTE bUserLast;
    USHORT uUserNameLen;
    USHORT uPasswordLen;
    USHORT uDomainNameLen;
    WCHAR16 wszTempString[1];
};
struct NETWORK_CRED {
    BYTE bEnabled;
    BYTE Reserved[3];
    GUID guidUser;
    SCredentialsInfo stCredInfo;
};
struct NETWORK_CRED_SUBCLASS {
    GENERAL_SUBCLASS_HEADER header;
    NETWORK_CRED stNetCred;
};
// Only offsets are asserted here. sizeof counts just the one declared text unit plus tail padding,
// 44 for NETWORK_CRED_SUBCLASS, and not the strings that follow.
static_assert(offsetof(NETWORK_CRED_SUBCLASS, stNetCred.bEnabled) == 12);
static_assert(offsetof(NETWORK_CRED_SUBCLASS, stNetCred.guidUser) == 16);
static_assert(offsetof(NETWORK_CRED_SUBCLASS, stNetCred.stCredInfo.bShowPassword) == 32);
static_assert(offsetof(NETWORK_CRED_SUBCLASS, stNetCred.stCredInfo.uUserNameLen) == 34);
static_assert(offsetof(NETWORK_CRED_SUBCLASS, stNetCred.stCredInfo.uPasswordLen) == 36);
static_assert(offsetof(NETWORK_CRED_SUBCLASS, stNetCred.stCredInfo.uDomainNameLen) == 38);
static_assert(offsetof(NETWORK_CRED_SUBCLASS, stNetCred.stCredInfo.wszTempString) == 40);
// Must equal the offsetof asserted just above; the two values are separate, so a layout change has
// to update both.
constexpr DWORD NETWORK_CRED_TEXT_OFFSET = 40;

// Display settings of the system class (subclass 5, and 25 for the advanced settings).
struct DISPLAY_SUBCLASS_DATA {
    // Carries its header directly rather than through a wrapper: 12 bytes of header, 4 of enable
    // and reserved bytes, and six DWORDs at 16 to 39.
    GENERAL_SUBCLASS_HEADER header;
    BYTE bEnable;
    BYTE Reserved[3];
    DWORD dwColorMode;
    DWORD dwScreenResolution;
    DWORD dwRefreshRate;
    DWORD dwEnableScreenSaver;
    DWORD dwScreenSaverTime;
    DWORD dwPasswordProtect;
};
static_assert(sizeof(DISPLAY_SUBCLASS_DATA) == 40);
static_assert(offsetof(DISPLAY_SUBCLASS_DATA, bEnable) == 12);
static_assert(offsetof(DISPLAY_SUBCLASS_DATA, dwColorMode) == 16);
static_assert(offsetof(DISPLAY_SUBCLASS_DATA, dwEnableScreenSaver) == 28);
static_assert(offsetof(DISPLAY_SUBCLASS_DATA, dwScreenSaverTime) == 32);
static_assert(offsetof(DISPLAY_SUBCLASS_DATA, dwPasswordProtect) == 36);

// Keyboard settings of the system class (subclass 8); the language array runs on past the
// one entry declared.
struct KEYBOARD_LANGUAGE {
    DWORD dwLanguageID;
    DWORD dwLayoutID;
};
struct KEYBOARD_SUBCLASS_DATA {
    GENERAL_SUBCLASS_HEADER header;
    BYTE bEnable;
    BYTE Reserved[3];
    DWORD dwCapsSwitch;
    DWORD dwSwitchInputLocales;
    DWORD dwNumLock;
    DWORD dwEnableIndicator;
    // Entries beyond KEYBOARD_MAX_LANGUAGES would lie past the end of a whole-page buffer.
    DWORD dwNumberOfLanguages;
    DWORD dwDefaultLanguageID;
    KEYBOARD_LANGUAGE LanguagesArray[1];
};
static_assert(sizeof(KEYBOARD_LANGUAGE) == 8);
static_assert(offsetof(KEYBOARD_SUBCLASS_DATA, bEnable) == 12);
static_assert(offsetof(KEYBOARD_SUBCLASS_DATA, dwCapsSwitch) == 16);
static_assert(offsetof(KEYBOARD_SUBCLASS_DATA, dwNumberOfLanguages) == 32);
static_assert(offsetof(KEYBOARD_SUBCLASS_DATA, dwDefaultLanguageID) == 36);
static_assert(offsetof(KEYBOARD_SUBCLASS_DATA, LanguagesArray) == 40);
// Language entries that fit a whole-page buffer behind the fixed fields.
constexpr DWORD KEYBOARD_MAX_LANGUAGES =
    (POLICY_PAGE_SIZE - offsetof(KEYBOARD_SUBCLASS_DATA, LanguagesArray)) / sizeof(KEYBOARD_LANGUAGE);
// (4096 - 40) / 8 = 4056 / 8 = 507 with no remainder, so 40 + 507 * 8 fills a page exactly.
static_assert(KEYBOARD_MAX_LANGUAGES == 507);

// Credentials handed between the policy library and the host's credential service: UTF-8
// heap strings (or null) that g_free releases.
struct USERINFO {
    // Holds pointers, so unlike the stored records its size differs between builds, 12 bytes on
    // 32-bit x86 and 24 on 64-bit, and it has no size assertion.
    char *gch2User;
    char *gch2Password;
    char *gch2Domain;
};

#endif
