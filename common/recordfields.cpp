/*
 * Builds a constant table that describes each known record by class and subclass: its name, the
 * size written for a new record, and its named fields with offset, kind and byte size. The macros
 * take offsets and sizes from the C structs themselves, so the table follows the layouts in
 * CvPolicyClientData.h. KnownRecords returns the whole table. FindRecordDesc picks an entry by
 * class and subclass, and FindField finds a field within an entry by its full path or by an
 * unambiguous last part.
 */
#include "recordfields.h"

namespace {

// The kind depends on size alone: 1 byte gives U8, 2 bytes give U16, and any other size gives U32.
// Signed and unsigned types of the same width get the same kind, so a signed field must name I32
// itself.
template <typename T>
constexpr FieldKind KindOf() {
    if constexpr (sizeof(T) == 1) return FieldKind::U8;
    if constexpr (sizeof(T) == 2) return FieldKind::U16;
    return FieldKind::U32;
}

// #path turns the member path into the field's name exactly as written, such as "stConn.bSSL". The
// null pointer appears only inside sizeof, which is never evaluated. For an array member, the size
// is the whole array in bytes.
#define TESSEL_FIELD(T, path, kind) \
    FieldDesc { #path, offsetof(T, path), kind, sizeof(static_cast<T *>(nullptr)->path) }
// decltype of the member picks its declared type, and KindOf turns that type's width into the
// field's kind.
#define NUM(T, path) TESSEL_FIELD(T, path, KindOf<decltype(static_cast<T *>(nullptr)->path)>())
#define TEXT(T, path) TESSEL_FIELD(T, path, FieldKind::Text)
#define BYTES(T, path) TESSEL_FIELD(T, path, FieldKind::Bytes)
// The three header fields come first, so the offsets count from the start of the stored record,
// header included.
#define HEADER(T) NUM(T, header.dwID), NUM(T, header.dwCS), NUM(T, header.dwLength)

using Vdm = VDMCONNECTIONINFO_POLICY;
const FieldDesc kVdmFields[] = {
    HEADER(Vdm),
    NUM(Vdm, stConn.bEnable), NUM(Vdm, stConn.bPassthrough), NUM(Vdm, stConn.bAutologon),
    NUM(Vdm, stConn.bProhibit), NUM(Vdm, stConn.dwReserved), NUM(Vdm, stConn.dwIconID),
    NUM(Vdm, stConn.dwConnectionType), NUM(Vdm, stConn.wPort), NUM(Vdm, stConn.bSSL),
    NUM(Vdm, stConn.bAutoStart), BYTES(Vdm, stConn.Reserved),
    TEXT(Vdm, stConn.wszConnectionName), TEXT(Vdm, stConn.wszUserName),
    TEXT(Vdm, stConn.wszPassword), TEXT(Vdm, stConn.wszDomain),
};

using Rdp = VDICONNECTIONINFORDP_POLICY;
// Reserved spans are listed as Bytes, so tools show and set them raw instead of as numbers.
const FieldDesc kRdpFields[] = {
    HEADER(Rdp),
    NUM(Rdp, stConn.bEnable), BYTES(Rdp, stConn.bReserve1), NUM(Rdp, stConn.dwReserved),
    NUM(Rdp, stConn.wConnectionDataSize), NUM(Rdp, stConn.wReserved),
    NUM(Rdp, stConn.sRDPData.usResolution), NUM(Rdp, stConn.sRDPData.usColorDepth),
    NUM(Rdp, stConn.sRDPData.bDisplayBar), NUM(Rdp, stConn.sRDPData.uSoundMode),
    NUM(Rdp, stConn.sRDPData.uWinKeysMode), NUM(Rdp, stConn.sRDPData.bLocalDrives),
    NUM(Rdp, stConn.sRDPData.bLocalPorts), NUM(Rdp, stConn.sRDPData.bLocalPrinters),
    NUM(Rdp, stConn.sRDPData.uBandwidth), NUM(Rdp, stConn.sRDPData.uDesktopHeight),
    NUM(Rdp, stConn.sRDPData.uDesktopWidth), NUM(Rdp, stConn.sRDPData.uIconID),
    NUM(Rdp, stConn.sRDPData.bUseBackground), NUM(Rdp, stConn.sRDPData.bShowWhileDrag),
    NUM(Rdp, stConn.sRDPData.bMenuAnimation), NUM(Rdp, stConn.sRDPData.bUseThemes),
    NUM(Rdp, stConn.sRDPData.bCacheBitmaps), NUM(Rdp, stConn.sRDPData.bReserved1),
    NUM(Rdp, stConn.sRDPData.bAutoReconnection), NUM(Rdp, stConn.sRDPData.bPutOnDesktop),
    NUM(Rdp, stConn.sRDPData.bRedirectSmartCards), NUM(Rdp, stConn.sRDPData.bCompression),
    NUM(Rdp, stConn.sRDPData.bDontWarnUser), NUM(Rdp, stConn.sRDPData.bFitViewPort),
    NUM(Rdp, stConn.sRDPData.bAutomaticLogon), NUM(Rdp, stConn.sRDPData.bUseUserInfo52),
    NUM(Rdp, stConn.sRDPData.bNotEdit), NUM(Rdp, stConn.sRDPData.bReserved),
    TEXT(Rdp, stConn.sRDPData.wszConnectionName), TEXT(Rdp, stConn.sRDPData.wszComputerName),
    TEXT(Rdp, stConn.sRDPData.wszUserName), TEXT(Rdp, stConn.sRDPData.wszPassword),
    TEXT(Rdp, stConn.sRDPData.wszDomain), TEXT(Rdp, stConn.sRDPData.wszStartProgram),
    TEXT(Rdp, stConn.sRDPData.wszStartDir), TEXT(Rdp, stConn.sRDPData.wszNotes),
    BYTES(Rdp, stConn.sRDPData.arReserved),
};

// The text runs to the end of a whole-page record; writers size the record from the text.
const FieldDesc kCmdFields[] = {
    HEADER(VDMLXCMD_POLICY),
    NUM(VDMLXCMD_POLICY, stData.bEnable),
    NUM(VDMLXCMD_POLICY, stData.bAddsrt2cmd),
    NUM(VDMLXCMD_POLICY, stData.dwlencmd),
    FieldDesc{"stData.wszcmd", offsetof(VDMLXCMD_POLICY, stData.wszcmd), FieldKind::Text,
              2 * (VDMLXCMD_MAX_UNITS + 1)},
};

const FieldDesc kEnablerFields[] = {
    HEADER(ENABLER_SUBCLASS),
    NUM(ENABLER_SUBCLASS, stEnabler.bEnable),
    BYTES(ENABLER_SUBCLASS, stEnabler.archReserved),
};

using Inst = INSTALLATION_POLICY_SUBCLASS;
// nRetCode names I32 explicitly because KindOf only yields unsigned kinds.
const FieldDesc kInstallationFields[] = {
    HEADER(Inst),
    NUM(Inst, stConfig.bEnable), NUM(Inst, stConfig.bAddSh2Desktop),
    NUM(Inst, stConfig.bAddSh2StartMenu), NUM(Inst, stConfig.bAddSh2Settings),
    NUM(Inst, stConfig.bCacheOption), NUM(Inst, stConfig.bRunOnlyOnSSLConnection),
    NUM(Inst, stConfig.bAllowLocalOperation), NUM(Inst, stConfig.bAddSh2SystemTray),
    NUM(Inst, stConfig.bRunOn), NUM(Inst, stConfig.bRunOrder),
    NUM(Inst, stConfig.bDownloadOption), NUM(Inst, stConfig.bLock),
    NUM(Inst, stConfig.dwActive), NUM(Inst, stConfig.dwInstallStatus),
    NUM(Inst, stConfig.dwVersionInfo), NUM(Inst, stConfig.dwLicense),
    TESSEL_FIELD(Inst, stConfig.nRetCode, FieldKind::I32), NUM(Inst, stConfig.dwWait),
    NUM(Inst, stConfig.dwType), NUM(Inst, stConfig.dwThreadType),
    NUM(Inst, stConfig.dwSizeInKbytes), BYTES(Inst, stConfig.stInstaller.arContents),
    TEXT(Inst, stConfig.stInstaller.wszFileName), TEXT(Inst, stConfig.wszPluginName),
    TEXT(Inst, stConfig.wszPluginDescription), NUM(Inst, stConfig.dwModuleID),
    TEXT(Inst, stConfig.wszPluginPrefix), TEXT(Inst, stConfig.wszConfigCmdLineArgs),
    TEXT(Inst, stConfig.wszStartExe), TEXT(Inst, stConfig.wszStartCmdLineArgs),
};

using Rule = AUTHEN_SCRIPT_SUBCLASS;
const FieldDesc kRuleFields[] = {
    HEADER(Rule),
    NUM(Rule, stAuthenScript.bEnable), BYTES(Rule, stAuthenScript.bReserved),
    NUM(Rule, stAuthenScript.dwConnectionOnly), NUM(Rule, stAuthenScript.dwReformatPassword),
    NUM(Rule, stAuthenScript.dwReserved), TEXT(Rule, stAuthenScript.wszNameFormatIn),
    TEXT(Rule, stAuthenScript.wszDomainFormatIn), TEXT(Rule, stAuthenScript.wszNameFormatOut),
    TEXT(Rule, stAuthenScript.wszDomainFormatOut),
    TEXT(Rule, stAuthenScript.wszPasswordFormatOut),
};

using Display = DISPLAY_SUBCLASS_DATA;
// This one table serves two subclasses in kRecords, which share one layout.
const FieldDesc kDisplayFields[] = {
    HEADER(Display),
    NUM(Display, bEnable), NUM(Display, dwColorMode), NUM(Display, dwScreenResolution),
    NUM(Display, dwRefreshRate), NUM(Display, dwEnableScreenSaver),
    NUM(Display, dwScreenSaverTime), NUM(Display, dwPasswordProtect),
};

// These offsets are worked out by hand, because an array element's members cannot be named through
// the macros. Entry i starts i * sizeof(KEYBOARD_LANGUAGE) bytes into LanguagesArray. dwLanguageID
// sits at the entry's start and dwLayoutID 4 bytes after it, both as 4-byte U32.
#define LANGUAGE(i)                                                                    \
    FieldDesc{"LanguagesArray[" #i "].dwLanguageID",                                   \
              offsetof(KEYBOARD_SUBCLASS_DATA, LanguagesArray) + (i) * sizeof(KEYBOARD_LANGUAGE), \
              FieldKind::U32, 4},                                                      \
        FieldDesc {                                                                    \
        "LanguagesArray[" #i "].dwLayoutID",                                           \
            offsetof(KEYBOARD_SUBCLASS_DATA, LanguagesArray) + (i) * sizeof(KEYBOARD_LANGUAGE) + 4, \
            FieldKind::U32, 4                                                          \
    }
using Keyboard = KEYBOARD_SUBCLASS_DATA;
// Only this many entries are described. The keyboard record's size in kRecords ends right after
// the last of them, so a record built from nothing holds exactly these.
constexpr size_t kKeyboardShownLanguages = 8;
const FieldDesc kKeyboardFields[] = {
    HEADER(Keyboard),
    NUM(Keyboard, bEnable), NUM(Keyboard, dwCapsSwitch), NUM(Keyboard, dwSwitchInputLocales),
    NUM(Keyboard, dwNumLock), NUM(Keyboard, dwEnableIndicator),
    NUM(Keyboard, dwNumberOfLanguages), NUM(Keyboard, dwDefaultLanguageID),
    LANGUAGE(0), LANGUAGE(1), LANGUAGE(2), LANGUAGE(3),
    LANGUAGE(4), LANGUAGE(5), LANGUAGE(6), LANGUAGE(7),
};

using Cred = NETWORK_CRED_SUBCLASS;
// Only the header and the length fields are described. The strings follow at
// NETWORK_CRED_TEXT_OFFSET, which is also the size given in kRecords, so a record built from
// nothing holds no text.
const FieldDesc kCredFields[] = {
    HEADER(Cred),
    NUM(Cred, stNetCred.bEnabled), BYTES(Cred, stNetCred.guidUser),
    NUM(Cred, stNetCred.stCredInfo.bShowPassword), NUM(Cred, stNetCred.stCredInfo.bUserLast),
    NUM(Cred, stNetCred.stCredInfo.uUserNameLen), NUM(Cred, stNetCred.stCredInfo.uPasswordLen),
    NUM(Cred, stNetCred.stCredInfo.uDomainNameLen),
};

// Taking the array by reference keeps N, so the span covers the whole table with no separate count
// to keep in step.
template <size_t N>
constexpr std::span<const FieldDesc> Fields(const FieldDesc (&fields)[N]) {
    return {fields, N};
}

// Two display subclasses reuse one name and one field table. The installation entry uses
// TESSEL_CLASS as its subclass value.
const RecordDesc kRecords[] = {
    {TESSEL_CLASS, VDM_SUBCLASS, "VDMCONNECTIONINFO_POLICY", sizeof(Vdm), Fields(kVdmFields)},
    {TESSEL_CLASS, RDP_SUBCLASS, "VDICONNECTIONINFORDP_POLICY", sizeof(Rdp), Fields(kRdpFields)},
    {TESSEL_CLASS, CMDLINE_SUBCLASS, "VDMLXCMD_POLICY", sizeof(VDMLXCMD_POLICY), Fields(kCmdFields)},
    {TESSEL_CLASS, PERSIST_SUBCLASS, "ENABLER_SUBCLASS", sizeof(ENABLER_SUBCLASS),
     Fields(kEnablerFields)},
    {INSTALLATION_CLASS, TESSEL_CLASS, "INSTALLATION_POLICY_SUBCLASS", sizeof(Inst),
     Fields(kInstallationFields)},
    {AUTHEN_SCRIPT_CLASS, AUTHEN_SCRIPT_SUBCLASS_ID, "AUTHEN_SCRIPT_SUBCLASS", sizeof(Rule),
     Fields(kRuleFields)},
    {SYSTEM_CLASS, DISPLAY_SUBCLASS_ID, "DISPLAY_SUBCLASS_DATA", sizeof(Display),
     Fields(kDisplayFields)},
    {SYSTEM_CLASS, DISPLAY_ADVANCED_SUBCLASS_ID, "DISPLAY_SUBCLASS_DATA", sizeof(Display),
     Fields(kDisplayFields)},
    {SYSTEM_CLASS, KEYBOARD_SUBCLASS_ID, "KEYBOARD_SUBCLASS_DATA",
     offsetof(Keyboard, LanguagesArray) + kKeyboardShownLanguages * sizeof(KEYBOARD_LANGUAGE),
     Fields(kKeyboardFields)},
    {NETWORK_CRED_CLASS, NETWORK_CRED_SUBCLASS_ID, "NETWORK_CRED_SUBCLASS",
     NETWORK_CRED_TEXT_OFFSET, Fields(kCredFields)},
};

}  // namespace

std::span<const RecordDesc> KnownRecords() { return kRecords; }

// A linear scan that returns the first entry, in table order, that matches both values, or null
// when none does.
const RecordDesc *FindRecordDesc(DWORD dwClass, DWORD dwSubClass) {
    for (const RecordDesc &record : kRecords)
        if (record.dwClass == dwClass && record.dwSubClass == dwSubClass) return &record;
    return nullptr;
}

namespace {

// The text after the last dot, or the whole name when there is none: "stConn.sRDPData.wszDomain"
// gives "wszDomain".
std::string_view LeafName(std::string_view path) {
    const size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

}  // namespace

// An exact path match returns at once, even after leaf matches have been counted. A leaf match is
// only remembered. For example, "dwLanguageID" is the leaf of eight keyboard fields and so finds
// nothing, while "LanguagesArray[3].dwLanguageID" finds one field.
const FieldDesc *FindField(const RecordDesc &record, std::string_view name) {
    const FieldDesc *byLeaf = nullptr;
    int leafMatches = 0;
    for (const FieldDesc &field : record.fields) {
        if (name == field.name) return &field;
        if (LeafName(field.name) == name) {
            byLeaf = &field;
            ++leafMatches;
        }
    }
    // Null both when no leaf matched and when several did.
    return leafMatches == 1 ? byLeaf : nullptr;
}
