// The main dialog built from the staged description, on a screen whose best depth is 32.
#include <unistd.h>

#include "InitDialog.h"
#include "dialog_fixture.h"
#include "gowned.h"
#include "support.h"
#include "sysroot.h"
#include "utf16field.h"

using namespace setuptest;

namespace {

// Builds the main dialog from the staged description on a 24-bit Xvfb with Composite, where the
// best visual depth is 32. Each test writes records into the isolated store with Store or
// StoreBytes, calls Build, and then compares widget state, read through Shown, Text, Active and
// ComboIndex, with expected "name=value/s" lines. The parameterised suites cover the lock source,
// the logon bytes, full screen, the colour and sound indices, the reserved bits, the persist and
// command-line records, text field capacity, icons, main-loop shutdown and broken descriptions. A
// test that builds more than once calls TearDown itself between builds.
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new GtkEnvironment("1280x1024x24", true));

// The order here is the order of Shown's output, and the expected vectors are compared element by
// element.
const std::vector<const char *> kVdmWidgets = {
    "entry_address", "entryport", "entry_username", "entry_password", "entry_domain",
    "checkbutton_SSL", "checkbutton_autoconn", "checkbutton_prohib", "checkbutton_autologon",
    "checkbutton_deviceinfo", "button_config"};
// These widgets take their sensitivity from their own records, not from the lock of the connection
// records.
const std::vector<const char *> kOwnLockWidgets = {
    "checkbuttonpersist", "checkbuttonadvcmd", "buttonadvcmd", "button_rule", "applybutton1"};
const std::vector<const char *> kRdpWidgets = {
    "rdpusername", "rdppassword", "rdpdomain", "Autologon", "vdmlogon", "comboboxcolors",
    "entrywidth", "entryheight", "checkbuttonfullscreen", "checkbuttonfit", "comboboxentrysound",
    "checkbuttonprinters", "checkbuttonport", "checkbuttonstorage", "checkbuttonsmart",
    "checkbuttonclipboard", "checkbuttonvideo"};

// Expected "name=value/s" lines with every sensitivity turned off.
std::vector<std::string> Locked(std::vector<std::string> lines) {
    // Every line ends in the sensitivity character, so replacing the last one turns
    // "entryport=443/s" into "entryport=443/-".
    for (std::string &line : lines) line.back() = '-';
    return lines;
}

// With no records, the credential entries and the device-info box are insensitive because
// autologon is off, the RDP size comes from the 1280x1024 screen and is insensitive because full
// screen is on, and Apply starts insensitive.
TEST_F(DialogTest, EmptyStoreShowsTheDefaults) {
    ASSERT_NE(nullptr, Build());
    EXPECT_EQ("VDM Client Settings", Title());
    EXPECT_EQ((std::vector<std::string>{
                  "entry_address=/s", "entryport=0/s", "entry_username=/-", "entry_password=/-",
                  "entry_domain=/-", "checkbutton_SSL=on/s", "checkbutton_autoconn=off/s",
                  "checkbutton_prohib=off/s", "checkbutton_autologon=off/s",
                  "checkbutton_deviceinfo=off/-", "button_config=/s"}),
              Shown(kVdmWidgets));
    EXPECT_EQ((std::vector<std::string>{"checkbuttonpersist=off/s", "checkbuttonadvcmd=off/s",
                                        "buttonadvcmd=/s", "button_rule=/s", "applybutton1=/-"}),
              Shown(kOwnLockWidgets));
    EXPECT_EQ((std::vector<std::string>{
                  "rdpusername=/-", "rdppassword=/-", "rdpdomain=/-", "Autologon=on/s",
                  "vdmlogon=on/s", "comboboxcolors=#2/s", "entrywidth=1280/-",
                  "entryheight=1024/-", "checkbuttonfullscreen=on/s", "checkbuttonfit=on/s",
                  "comboboxentrysound=#0/s", "checkbuttonprinters=on/s", "checkbuttonport=off/s",
                  "checkbuttonstorage=off/s", "checkbuttonsmart=on/s",
                  "checkbuttonclipboard=off/s", "checkbuttonvideo=off/s"}),
              Shown(kRdpWidgets));
    // Items are listed in index order, so the default index 2 is "True Color".
    EXPECT_EQ((std::vector<std::string>{"256 Colors", "65535 Colors", "True Color"}),
              ComboItems("comboboxcolors"));
    EXPECT_EQ((std::vector<std::string>{"Bring to the this computer", "Do not play",
                                        "Leave at remote computer"}),
              ComboItems("comboboxentrysound"));
}

// Both connection records filled in, stored editable or imposed.
struct StoredCase {
    const char *name;
    // One of the Source bit values, passed to Store for both records.
    DWORD source;
    // Whether every VDM and RDP widget is expected to stay sensitive.
    bool editable;
};
void PrintTo(const StoredCase &c, std::ostream *os) { *os << c.name; }


class StoredRecordsTest : public DialogTest, public ::testing::WithParamInterface<StoredCase> {};

// Both records are stored with the case's source. Local sources (2, 8) leave every value editable,
// while imposed sources (1, 4) lock every VDM and RDP widget and change the title; the own-lock
// widgets do not change in either case.
TEST_P(StoredRecordsTest, ShowEveryValueAndLock) {
    const StoredCase &c = GetParam();
    VDMCONNECTIONINFO_POLICY vdm{};
    VDMCONNECTIONINFO &conn = vdm.stConn;
    WriteUtf16Field(conn.wszConnectionName, "vdm.example.com");
    WriteUtf16Field(conn.wszUserName, "alice");
    WriteUtf16Field(conn.wszPassword, "s3cret");
    WriteUtf16Field(conn.wszDomain, "CORP");
    conn.wPort = 443;
    // The chained assignment sets all four bytes to 1.
    conn.bSSL = conn.bAutoStart = conn.bProhibit = conn.bAutologon = 1;
    conn.dwIconID = 7;
    Store(vdm, TESSEL_CLASS, VDM_SUBCLASS, c.source);
    VDICONNECTIONINFORDP_POLICY rdpRecord{};
    RDP_DATA &rdp = rdpRecord.stConn.sRDPData;
    WriteUtf16Field(rdp.wszUserName, "bob");
    WriteUtf16Field(rdp.wszPassword, "pw");
    WriteUtf16Field(rdp.wszDomain, "RDP");
    // Resolution 1 is not full screen, so the size entries stay sensitive and the fit box is
    // insensitive, as ScreenTest also shows.
    rdp.usResolution = 1;
    // Depth 16 selects index 1, "65535 Colors".
    rdp.usColorDepth = 16;
    rdp.uDesktopWidth = 1024;
    rdp.uDesktopHeight = 768;
    // Mode 2 is used directly as the sound combo's index.
    rdp.uSoundMode = 2;
    rdp.bLocalDrives = rdp.bLocalPorts = rdp.bAutomaticLogon = 1;
    // 6 sets the bits with values 2 and 4, which turn on the clipboard and video boxes, as
    // ReservedBitsTest shows bit by bit.
    rdp.arReserved[0] = 6;
    Store(rdpRecord, TESSEL_CLASS, RDP_SUBCLASS, c.source);

    ASSERT_NE(nullptr, Build());
    // An imposed record adds a suffix to the title; an editable one keeps the plain title.
    EXPECT_EQ(c.editable ? "VDM Client Settings" : "VDM Client Settings Settings (Corvane Connection)",
              Title());
    // The VDM record's icon ID is copied into SaveIconIDData while the dialog is built.
    EXPECT_EQ(7, SaveIconIDData);
    const std::vector<std::string> vdmShown = {
        "entry_address=vdm.example.com/s", "entryport=443/s", "entry_username=alice/s",
        "entry_password=s3cret/s", "entry_domain=CORP/s", "checkbutton_SSL=on/s",
        "checkbutton_autoconn=on/s", "checkbutton_prohib=on/s", "checkbutton_autologon=on/s",
        "checkbutton_deviceinfo=off/s", "button_config=/s"};
    EXPECT_EQ(c.editable ? vdmShown : Locked(vdmShown), Shown(kVdmWidgets));
    const std::vector<std::string> rdpShown = {
        "rdpusername=bob/s", "rdppassword=pw/s", "rdpdomain=RDP/s", "Autologon=on/s",
        "vdmlogon=off/s", "comboboxcolors=#1/s", "entrywidth=1024/s", "entryheight=768/s",
        "checkbuttonfullscreen=off/s", "checkbuttonfit=off/-", "comboboxentrysound=#2/s",
        "checkbuttonprinters=off/s", "checkbuttonport=on/s", "checkbuttonstorage=on/s",
        "checkbuttonsmart=off/s", "checkbuttonclipboard=on/s", "checkbuttonvideo=on/s"};
    EXPECT_EQ(c.editable ? rdpShown : Locked(rdpShown), Shown(kRdpWidgets));
    // The persist and command widgets have locks of their own.
    EXPECT_EQ((std::vector<std::string>{"checkbuttonpersist=off/s", "checkbuttonadvcmd=off/s",
                                        "buttonadvcmd=/s", "button_rule=/s", "applybutton1=/-"}),
              Shown(kOwnLockWidgets));
}

INSTANTIATE_TEST_SUITE_P(Sources, StoredRecordsTest,
                         ::testing::Values(StoredCase{"DeviceLocal", kDeviceLocal, true},
                                           StoredCase{"UserLocal", kUserLocal, true},
                                           StoredCase{"DeviceImposed", kDeviceImposed, false},
                                           StoredCase{"UserImposed", kUserImposed, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A max length of 0 is GTK's value for no limit, so the address and port are unlimited. Both
// password entries hide their text.
TEST_F(DialogTest, CredentialEntriesAreLimitedAndPasswordsHidden) {
    ASSERT_NE(nullptr, Build());
    struct Limit {
        const char *name;
        gint maxLength;
        bool visible;
    };
    for (const Limit &l : {Limit{"entry_address", 0, true}, Limit{"entryport", 0, true},
                           Limit{"entry_username", 130, true}, Limit{"entry_password", 64, false},
                           Limit{"entry_domain", 130, true}, Limit{"rdpusername", 130, true},
                           Limit{"rdppassword", 64, false}, Limit{"rdpdomain", 130, true}}) {
        EXPECT_EQ(l.maxLength, gtk_entry_get_max_length(GTK_ENTRY(W(l.name)))) << l.name;
        EXPECT_EQ(l.visible, gtk_entry_get_visibility(GTK_ENTRY(W(l.name))) != FALSE) << l.name;
    }
}

// Which logon widgets may be used, by the record's two logon bytes and its lock.
struct LogonCase {
    // bAutologon on the VDM side, bAutomaticLogon on the RDP side.
    BYTE logon;
    BYTE fromElsewhere;  // bPassthrough, or bUseUserInfo52 on the RDP side
    DWORD source;
    // Whether the three credential entries are expected to be sensitive.
    bool entries;  // the three credential entries
    bool second;   // "checkbutton_deviceinfo" / "vdmlogon"
};
void PrintTo(const LogonCase &c, std::ostream *os) {
    *os << "logon " << int(c.logon) << ", other " << int(c.fromElsewhere) << ", status " << c.source;
}


class LogonTest : public DialogTest, public ::testing::WithParamInterface<LogonCase> {};

// Stores a VDM record with only the two logon bytes set and the case's source, then checks
// sensitivity and check state of the logon widgets.
TEST_P(LogonTest, VdmSide) {
    const LogonCase &c = GetParam();
    VDMCONNECTIONINFO_POLICY vdm{};
    vdm.stConn.bAutologon = c.logon;
    vdm.stConn.bPassthrough = c.fromElsewhere;
    Store(vdm, TESSEL_CLASS, VDM_SUBCLASS, c.source);
    ASSERT_NE(nullptr, Build());
    for (const char *entry : {"entry_username", "entry_password", "entry_domain"})
        EXPECT_EQ(c.entries, Sensitive(entry)) << entry;
    EXPECT_EQ(c.second, Sensitive("checkbutton_deviceinfo"));
    // Each box shows its stored byte as "on" for any nonzero value, so 2 also ticks the box.
    EXPECT_EQ(c.logon != 0, Active("checkbutton_autologon"));
    EXPECT_EQ(c.fromElsewhere != 0, Active("checkbutton_deviceinfo"));
}

// Runs the same cases against the RDP record's two logon bytes and its widgets.
TEST_P(LogonTest, RdpSide) {
    const LogonCase &c = GetParam();
    VDICONNECTIONINFORDP_POLICY rdp{};
    rdp.stConn.sRDPData.bAutomaticLogon = c.logon;
    rdp.stConn.sRDPData.bUseUserInfo52 = c.fromElsewhere;
    Store(rdp, TESSEL_CLASS, RDP_SUBCLASS, c.source);
    ASSERT_NE(nullptr, Build());
    for (const char *entry : {"rdpusername", "rdppassword", "rdpdomain"})
        EXPECT_EQ(c.entries, Sensitive(entry)) << entry;
    EXPECT_EQ(c.second, Sensitive("vdmlogon"));
    EXPECT_EQ(c.logon != 0, Active("Autologon"));
    EXPECT_EQ(c.fromElsewhere != 0, Active("vdmlogon"));
}

// The entries are sensitive only when logon is on, the other byte is not exactly 1, and the record
// is local. The second box is sensitive only when logon is on and the record is local.
INSTANTIATE_TEST_SUITE_P(
    Combinations, LogonTest,
    ::testing::Values(LogonCase{0, 0, kDeviceLocal, false, false},
                      LogonCase{0, 1, kDeviceLocal, false, false},
                      LogonCase{1, 0, kDeviceLocal, true, true},
                      LogonCase{1, 1, kDeviceLocal, false, true},
                      // Only the value 1 means "from elsewhere" for the entries.
                      LogonCase{1, 2, kDeviceLocal, true, true},
                      LogonCase{1, 0, kDeviceImposed, false, false},
                      LogonCase{1, 1, kUserImposed, false, false}),
    [](const auto &info) {
        // The generated name reads, for example, "logon1_other2_status8".
        const LogonCase &c = info.param;
        return "logon" + std::to_string(c.logon) + "_other" + std::to_string(c.fromElsewhere) +
               "_status" + std::to_string(c.source);
    });

struct ScreenCase {
    // usResolution as stored; only 2 counts as full screen in the cases below.
    BYTE resolution;
    DWORD source;
    const char *shown;  // full screen, fit, width, height
};
void PrintTo(const ScreenCase &c, std::ostream *os) {
    *os << "resolution " << int(c.resolution) << ", status " << c.source;
}


class ScreenTest : public DialogTest, public ::testing::WithParamInterface<ScreenCase> {};

// Full screen is on only for resolution 2. Then the size entries are insensitive and the fit box
// sensitive; otherwise it is the reverse. An imposed record makes all four insensitive. The fit
// box shows the stored 1 in every case.
TEST_P(ScreenTest, FullScreenDecidesSizeAndFit) {
    const ScreenCase &c = GetParam();
    VDICONNECTIONINFORDP_POLICY rdp{};
    rdp.stConn.sRDPData.usResolution = c.resolution;
    rdp.stConn.sRDPData.bFitViewPort = 1;
    // The largest 32-bit value must be shown as its full unsigned number, "4294967295".
    rdp.stConn.sRDPData.uDesktopWidth = 4294967295u;
    rdp.stConn.sRDPData.uDesktopHeight = 600;
    Store(rdp, TESSEL_CLASS, RDP_SUBCLASS, c.source);
    ASSERT_NE(nullptr, Build());
    std::string shown;
    for (const std::string &line :
         Shown({"checkbuttonfullscreen", "checkbuttonfit", "entrywidth", "entryheight"}))
        shown += line + " ";
    EXPECT_EQ(c.shown, shown);
}

// Resolutions 0 and 1 give the same widgets, so any value other than 2 counts as windowed.
INSTANTIATE_TEST_SUITE_P(
    Resolutions, ScreenTest,
    ::testing::Values(
        ScreenCase{2, kDeviceLocal,
                   "checkbuttonfullscreen=on/s checkbuttonfit=on/s entrywidth=4294967295/- entryheight=600/- "},
        ScreenCase{1, kDeviceLocal,
                   "checkbuttonfullscreen=off/s checkbuttonfit=on/- entrywidth=4294967295/s entryheight=600/s "},
        ScreenCase{0, kDeviceLocal,
                   "checkbuttonfullscreen=off/s checkbuttonfit=on/- entrywidth=4294967295/s entryheight=600/s "},
        ScreenCase{2, kDeviceImposed,
                   "checkbuttonfullscreen=on/- checkbuttonfit=on/- entrywidth=4294967295/- entryheight=600/- "},
        ScreenCase{1, kDeviceImposed,
                   "checkbuttonfullscreen=off/- checkbuttonfit=on/- entrywidth=4294967295/- entryheight=600/- "}),
    [](const auto &info) {
        return "resolution" + std::to_string(info.param.resolution) + "_status" +
               std::to_string(info.param.source);
    });

// One RDP byte and the item it selects: colour depth or sound mode.
struct IndexCase {
    BYTE stored;
    // Expected active index, or -1 for no selection.
    int index;
};
void PrintTo(const IndexCase &c, std::ostream *os) { *os << int(c.stored) << " -> " << c.index; }


class ColourIndexTest : public DialogTest, public ::testing::WithParamInterface<IndexCase> {};

// Build's standard output is captured because the model prints the stored depth while filling the
// page; the test checks that line as well as the selected index.
TEST_P(ColourIndexTest, StoredDepthSelectsItsItem) {
    VDICONNECTIONINFORDP_POLICY rdp{};
    rdp.stConn.sRDPData.usColorDepth = GetParam().stored;
    Store(rdp, TESSEL_CLASS, RDP_SUBCLASS);
    ::testing::internal::CaptureStdout();
    ASSERT_NE(nullptr, Build());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(GetParam().index, ComboIndex("comboboxcolors"));
    // The combo keeps exactly its three items whatever the depth, so an unknown depth adds no
    // item.
    EXPECT_EQ(3u, ComboItems("comboboxcolors").size());
    EXPECT_NE(std::string::npos,
              out.find("Page 3 pRDPData->usColorDepth = " + std::to_string(GetParam().stored) + "\n"))
        << out;
}

// In these cases 0 and 7 select nothing, 8 and 15 select index 0, 16 selects 1, and 24, 32 and 255
// select 2.
INSTANTIATE_TEST_SUITE_P(Depths, ColourIndexTest,
                         ::testing::Values(IndexCase{0, -1}, IndexCase{7, -1}, IndexCase{8, 0},
                                           IndexCase{15, 0}, IndexCase{16, 1}, IndexCase{24, 2},
                                           IndexCase{32, 2}, IndexCase{255, 2}),
                         [](const auto &info) { return "depth" + std::to_string(info.param.stored); });

class SoundTest : public DialogTest, public ::testing::WithParamInterface<IndexCase> {};

// The stored mode is the combo index itself; modes with no item (3, 255) give -1 rather than being
// mapped onto another item.
TEST_P(SoundTest, StoredModeIsTheActiveIndex) {
    VDICONNECTIONINFORDP_POLICY rdp{};
    rdp.stConn.sRDPData.uSoundMode = GetParam().stored;
    Store(rdp, TESSEL_CLASS, RDP_SUBCLASS);
    ASSERT_NE(nullptr, Build());
    EXPECT_EQ(GetParam().index, ComboIndex("comboboxentrysound"));
    EXPECT_EQ(3u, ComboItems("comboboxentrysound").size());
}

// A mode with no item selects nothing rather than some other mode.
INSTANTIATE_TEST_SUITE_P(Modes, SoundTest,
                         ::testing::Values(IndexCase{0, 0}, IndexCase{1, 1}, IndexCase{2, 2},
                                           IndexCase{3, -1}, IndexCase{255, -1}),
                         [](const auto &info) { return "mode" + std::to_string(info.param.stored); });

// Three builds in one test, each with a freshly stored record. The calls to TearDown between them
// free the dialog and the command line; gtest's own TearDown afterwards finds every pointer null.
TEST_F(DialogTest, PortIsShownAsItsNumber) {
    // 0 and 65535 are the bounds of a WORD, and 3389 is a value between them.
    for (WORD port : {0, 3389, 65535}) {
        VDMCONNECTIONINFO_POLICY vdm{};
        vdm.stConn.wPort = port;
        Store(vdm, TESSEL_CLASS, VDM_SUBCLASS);
        ASSERT_NE(nullptr, Build());
        EXPECT_EQ(std::to_string(port), Text("entryport"));
        TearDown();
    }
}

struct ReservedCase {
    BYTE stored;
    // Expected state of the clipboard box, set by the bit with value 2.
    bool clipboard;
    // Expected state of the video box, set by the bit with value 4.
    bool video;
};
void PrintTo(const ReservedCase &c, std::ostream *os) { *os << int(c.stored); }


class ReservedBitsTest : public DialogTest, public ::testing::WithParamInterface<ReservedCase> {};

// Only bits 2 and 4 count: 0xF9 sets every other bit and shows both boxes off, while 0xFF shows
// both on.
TEST_P(ReservedBitsTest, ClipboardAndVideoBits) {
    VDICONNECTIONINFORDP_POLICY rdp{};
    rdp.stConn.sRDPData.arReserved[0] = GetParam().stored;
    Store(rdp, TESSEL_CLASS, RDP_SUBCLASS);
    ASSERT_NE(nullptr, Build());
    EXPECT_EQ(GetParam().clipboard, Active("checkbuttonclipboard"));
    EXPECT_EQ(GetParam().video, Active("checkbuttonvideo"));
}

INSTANTIATE_TEST_SUITE_P(Bytes, ReservedBitsTest,
                         ::testing::Values(ReservedCase{0, false, false}, ReservedCase{2, true, false},
                                           ReservedCase{4, false, true}, ReservedCase{6, true, true},
                                           ReservedCase{0xF9, false, false},
                                           ReservedCase{0xFF, true, true}),
                         [](const auto &info) { return "byte" + std::to_string(info.param.stored); });

// The persist and command-line widgets, by their records.
struct OwnLockCase {
    const char *name;
    DWORD persistSource;  // 0: no record
    BYTE persist;
    DWORD commandSource;  // 0: no record
    BYTE commandEnable;
    std::vector<std::string> shown;
    // The text expected in the command-line record's gline, or null when it must stay empty.
    const char *gline;
};
void PrintTo(const OwnLockCase &c, std::ostream *os) { *os << c.name; }


class OwnLockTest : public DialogTest, public ::testing::WithParamInterface<OwnLockCase> {};

// The persist record is a fixed struct; the command-line record has variable length, so it is
// stored as bytes built by CommandRecord.
TEST_P(OwnLockTest, PersistAndCommandFollowTheirRecords) {
    const OwnLockCase &c = GetParam();
    if (c.persistSource != 0) {
        ENABLER_SUBCLASS persist{};
        persist.stEnabler.bEnable = c.persist;
        Store(persist, TESSEL_CLASS, PERSIST_SUBCLASS, c.persistSource);
    }
    if (c.commandSource != 0)
        StoreBytes(CommandRecord(c.commandEnable, u"asset-17"), TESSEL_CLASS, CMDLINE_SUBCLASS,
                   c.commandSource);
    ASSERT_NE(nullptr, Build());
    EXPECT_EQ(c.shown, Shown({"checkbuttonpersist", "checkbuttonadvcmd", "buttonadvcmd"}));
    const CMDLINE_DATA *cmd = GetstcmdData();
    // EXPECT_STREQ treats two null pointers as equal, so the cases without a command line expect
    // null.
    EXPECT_STREQ(c.gline, cmd->gline);
}

// The last case shows that each record locks only its own widgets: an imposed persist record
// leaves the local command-line widgets sensitive.
INSTANTIATE_TEST_SUITE_P(
    Records, OwnLockTest,
    ::testing::Values(
        OwnLockCase{"None", 0, 0, 0, 0,
                    {"checkbuttonpersist=off/s", "checkbuttonadvcmd=off/s", "buttonadvcmd=/s"},
                    nullptr},
        OwnLockCase{"LocalOn", kDeviceLocal, 1, kDeviceLocal, 1,
                    {"checkbuttonpersist=on/s", "checkbuttonadvcmd=on/s", "buttonadvcmd=/s"},
                    "asset-17"},
        // The button follows the lock, not the unticked check box.
        OwnLockCase{"LocalOff", kDeviceLocal, 0, kDeviceLocal, 0,
                    {"checkbuttonpersist=off/s", "checkbuttonadvcmd=off/s", "buttonadvcmd=/s"},
                    nullptr},
        OwnLockCase{"ImposedOn", kDeviceImposed, 1, kUserImposed, 1,
                    {"checkbuttonpersist=on/-", "checkbuttonadvcmd=on/-", "buttonadvcmd=/-"},
                    "asset-17"},
        OwnLockCase{"PersistImposedCommandLocal", kUserImposed, 0, kDeviceLocal, 1,
                    {"checkbuttonpersist=off/-", "checkbuttonadvcmd=on/s", "buttonadvcmd=/s"},
                    "asset-17"}),
    [](const auto &info) { return std::string(info.param.name); });

// Text fields with no terminator are read only up to their capacity, text outside the Basic
// Multilingual Plane converts intact, and text that cannot be converted shows as empty.
TEST_F(DialogTest, TextFieldsAreReadWithinTheirCapacity) {
    VDMCONNECTIONINFO_POLICY vdm{};
    // No NUL anywhere in the address: shown cut at its 64 units, not run on into the user name.
    FillUnits(vdm.stConn.wszConnectionName, 64, u'a');
    // The user name follows the address in the record and must appear only in its own entry.
    WriteUtf16Field(vdm.stConn.wszUserName, "must-not-show");
    vdm.stConn.bAutologon = 1;
    // The last character needs a surrogate pair in UTF-16 and must arrive in UTF-8 unchanged.
    WriteUtf16Field(vdm.stConn.wszDomain, "Z\u00fcrich \U0001D11E");
    vdm.stConn.wszPassword[0] = 0xDC00;  // a lone low surrogate does not convert
    Store(vdm, TESSEL_CLASS, VDM_SUBCLASS);
    VDICONNECTIONINFORDP_POLICY rdp{};
    // All 130 units are filled with no terminator, which is the whole capacity of the RDP user
    // name field.
    FillUnits(rdp.stConn.sRDPData.wszUserName, 130, u'b');
    Store(rdp, TESSEL_CLASS, RDP_SUBCLASS);
    ASSERT_NE(nullptr, Build());
    EXPECT_EQ(std::string(64, 'a'), Text("entry_address"));
    EXPECT_EQ("must-not-show", Text("entry_username"));
    EXPECT_EQ("Z\u00fcrich \U0001D11E", Text("entry_domain"));
    // The password that cannot be converted shows as an empty entry rather than as partial text.
    EXPECT_EQ("", Text("entry_password"));
    EXPECT_EQ(std::string(130, 'b'), Text("rdpusername"));
}

// A 16-pixel PNG in place of the installed icon tells the two icon sources apart: the
// search path's ICO gives its largest entry, 48 pixels.
TEST_F(DialogTest, IconsAndPicturesAreFound) {
    // The first round has no installed icon and the second writes one, so both icon sources are
    // tried.
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed icon present" : "installed icon missing");
        const std::string icon = SystemPath("/usr/lib/halvex/doc/plugins/tessel/tessel_icon.ico");
        if (installed)
            testenv::RunCommand("mkdir -p \"$(dirname '" + icon + "')\" && convert -size 16x16 "
                                "xc:red '" + icon + "'");
        LogCapture log;
        ::testing::internal::CaptureStdout();
        ASSERT_NE(nullptr, Build());
        const std::string out = ::testing::internal::GetCapturedStdout();
        GdkPixbuf *windowIcon = gtk_window_get_icon(GTK_WINDOW(dialog));
        ASSERT_NE(nullptr, windowIcon);
        // A width of 16 means the installed file was used; 48 means the icon came from the search
        // path.
        EXPECT_EQ(installed ? 16 : 48, gdk_pixbuf_get_width(windowIcon));
        // A missing installed icon prints a load failure on stdout, and it must do so only in that
        // round.
        EXPECT_EQ(!installed, out.find("Failed to load pixbuf file:  ") != std::string::npos) << out;
        for (const char *image : {"image1", "image2", "image3", "image4"}) {
            // Each of the four images must hold a pixbuf 32 pixels wide, not a stock or empty
            // image.
            ASSERT_EQ(GTK_IMAGE_PIXBUF, gtk_image_get_storage_type(GTK_IMAGE(W(image)))) << image;
            EXPECT_EQ(32, gdk_pixbuf_get_width(gtk_image_get_pixbuf(GTK_IMAGE(W(image))))) << image;
        }
        // No warning says that a pixmap was not found on the search path added in SetUpTestSuite.
        EXPECT_FALSE(log.Contains("Couldn't find pixmap file")) << log.Joined();
        // Tears down before the second round, since the fixture holds only one dialog.
        TearDown();
    }
}

// Returning G_SOURCE_REMOVE makes the idle callback run once.
gboolean DestroyWidget(gpointer widget) {
    gtk_widget_destroy(GTK_WIDGET(widget));
    return G_SOURCE_REMOVE;
}

// Sets the flag and quits the loop, so a loop that destroying the dialog never ended fails the
// test instead of hanging it.
gboolean GiveUp(gpointer timedOut) {
    *static_cast<bool *>(timedOut) = true;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

// The dialog must carry a destroy-event handler that calls gtk_main_quit with the GladeXML as its
// data. Destroying the window inside a running loop must then end gtk_main before the 10-second
// guard fires.
TEST_F(DialogTest, DestroyingTheWindowEndsTheMainLoop) {
    ASSERT_NE(nullptr, Build());
    const auto quit = reinterpret_cast<gpointer>(gtk_main_quit);
    const guint destroyEvent = g_signal_lookup("destroy-event", GTK_TYPE_WIDGET);
    EXPECT_NE(0u, g_signal_handler_find(dialog, static_cast<GSignalMatchType>(
                                                    G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_FUNC |
                                                    G_SIGNAL_MATCH_DATA),
                                        destroyEvent, 0, nullptr, quit, xml));
    bool timedOut = false;
    // The destroy runs from an idle callback so that it happens after gtk_main has started.
    g_idle_add(DestroyWidget, dialog);
    const guint guard = g_timeout_add_seconds(10, GiveUp, &timedOut);
    gtk_main();
    EXPECT_FALSE(timedOut) << "the main loop went on after the dialog was destroyed";
    // A guard that fired has already removed itself, so it is removed here only when it did not
    // fire.
    if (!timedOut) g_source_remove(guard);
    // top was cleared by the weak pointer added in Build, which proves that the window was
    // destroyed.
    EXPECT_EQ(nullptr, top) << "the dialog is still alive";
}

// A description that lacks a widget, or holds one of another kind, builds nothing at all.
struct BrokenCase {
    const char *name;
    // Text to find in the description; the first match at or after the start point is replaced.
    const char *find;
    const char *replace;
    const char *after;  // replace the first `find` behind this text (null: from the start)
    // Expected end of the warning, logged after the file's path and ": ".
    const char *message;
};
void PrintTo(const BrokenCase &c, std::ostream *os) { *os << c.name; }


class BrokenDescriptionTest : public DialogTest, public ::testing::WithParamInterface<BrokenCase> {};

// Copies the staged description with one text replacement into a temporary file of the same name
// and builds from it. Build must return null and log a warning that names the file and the widget.
TEST_P(BrokenDescriptionTest, RefusesWithAWarningNamingTheWidget) {
    const BrokenCase &c = GetParam();
    std::string text = testenv::ReadFile(StagedGlade());
    // The anchor moves the search start into a given widget, so an empty items property is
    // replaced only where it belongs to comboboxcolors.
    const size_t from = c.after ? text.find(c.after) : 0;
    ASSERT_NE(std::string::npos, from);
    const size_t at = text.find(c.find, from);
    ASSERT_NE(std::string::npos, at) << c.find;
    text.replace(at, strlen(c.find), c.replace);
    testenv::TempDir dir;
    const std::string glade = dir / "tessel_setup.glade";
    testenv::WriteFile(glade, text);

    LogCapture log;
    EXPECT_EQ(nullptr, Build(glade));
    // The warning reads "<path>: <message>", where the path is the temporary copy, not the staged
    // file.
    EXPECT_TRUE(log.Contains(glade + ": " + c.message)) << log.Joined();
    // Nothing was filled in or read for the dialog, and nothing shows.
    EXPECT_FALSE(Active("checkbutton_SSL"));
    EXPECT_EQ(0, gtk_tree_model_iter_n_children(
                     gtk_combo_box_get_model(GTK_COMBO_BOX(W("comboboxentrysound"))), nullptr));
    EXPECT_FALSE(gtk_widget_get_visible(W("dialogsetup")));
    // No store access traced during the refused build may carry subclass 5.
    for (const std::string &line : host.TraceLines())
        EXPECT_EQ(std::string::npos, line.find("subclass=5")) << line;
}

// Each mutation breaks one lookup: two rename a widget, one changes the port's class, and one
// empties the colour combo's item list.
INSTANTIATE_TEST_SUITE_P(
    Mutations, BrokenDescriptionTest,
    ::testing::Values(
        BrokenCase{"MissingCheckButton", "id=\"checkbuttonstorage\"", "id=\"checkbuttonstorage2\"",
                   nullptr, "the dialog has no widget \"checkbuttonstorage\""},
        BrokenCase{"MissingApplyButton", "id=\"applybutton1\"", "id=\"applybutton\"", nullptr,
                   "the dialog has no widget \"applybutton1\""},
        BrokenCase{"PortIsALabel", "class=\"GtkEntry\" id=\"entryport\"",
                   "class=\"GtkLabel\" id=\"entryport\"", nullptr,
                   "widget \"entryport\" is not an entry"},
        BrokenCase{"ColoursWithoutTextList", "<property name=\"items\" translatable=\"yes\"></property>",
                   "", "id=\"comboboxcolors\"", "widget \"comboboxcolors\" is not a text combo box"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
