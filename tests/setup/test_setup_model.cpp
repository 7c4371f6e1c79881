// The settings model against store fixtures: defaults, lock states, headers, the persist
// switch and the command-line record.
#include <gtk/gtk.h>

#include "InitDialog.h"
#include "gowned.h"
#include "setup_fixture.h"
#include "utf16field.h"

using namespace setuptest;

namespace {

// Registered at static initialisation and owned by gtest from then on. The 1280x1024 screen set
// here is the same size EmptyStoreGivesEditableDefaults expects for the default desktop width and
// height.
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new GtkEnvironment("1280x1024x24", true));

// Typed views over the model's live buffers. Each accessor calls its getter again on every use, so
// a view always shows what the most recent Load left, never a snapshot.
struct Model {
    // Start at FALSE so that a flag InitDialogData fails to set reads as locked.
    gboolean vdmEditable = FALSE;
    gboolean rdpEditable = FALSE;
    const VDMCONNECTIONINFO_POLICY &vdm() const {
        return *static_cast<const VDMCONNECTIONINFO_POLICY *>(GetPolicyIBData_());
    }
    const VDICONNECTIONINFORDP_POLICY &rdp() const {
        return *static_cast<const VDICONNECTIONINFORDP_POLICY *>(GetPolicyIRData_());
    }
    const AUTHEN_SCRIPT_SUBCLASS &rule() const {
        return *static_cast<const AUTHEN_SCRIPT_SUBCLASS *>(GetISSOData_());
    }
};

// Each test must call this before using the accessors; ReloadingForgetsTheEarlierRun shows that
// every call rebuilds the records from the store.
Model Load() {
    Model model;
    InitDialogData(&model.vdmEditable, &model.rdpEditable);
    return model;
}

template <size_t N>
std::string Text(const WCHAR16 (&field)[N]) {
    // ReadUtf16Field gives a GText that holds the converted text or nothing.
    GText text(ReadUtf16Field(field));
    // A failed conversion becomes a marker string, so assertions compare strings instead of
    // dereferencing null.
    return text ? text.get() : "<unconvertible>";
}

class ModelTest : public ::testing::Test {
protected:
    void TearDown() override {
        CMDLINE_DATA *cmd = GetstcmdData();
        g_free(cmd->gline);
        cmd->gline = nullptr;
    }
    // A fresh isolated store per test; its trace records every read, write and delete in order.
    testenv::IsolatedHost host;
};

TEST_F(ModelTest, EmptyStoreGivesEditableDefaults) {
    const Model model = Load();
    EXPECT_TRUE(model.vdmEditable);
    EXPECT_TRUE(model.rdpEditable);
    EXPECT_TRUE(IsEnable());

    const VDMCONNECTIONINFO_POLICY &vdm = model.vdm();
    // Each read asks for 12 bytes more than the dwLength it reports (888 against 876, 1876 against
    // 1864, 924 against 912). wConnectionDataSize 1852 is again 1864 − 12.
    EXPECT_EQ(2u, vdm.header.dwID);
    EXPECT_EQ(876u, vdm.header.dwLength);
    EXPECT_EQ(0u, vdm.header.dwCS);
    EXPECT_EQ(1, vdm.stConn.bEnable);
    EXPECT_EQ(1, vdm.stConn.bSSL);
    EXPECT_EQ(0, vdm.stConn.bAutologon);
    EXPECT_EQ(0, vdm.stConn.wPort);
    EXPECT_EQ("", Text(vdm.stConn.wszConnectionName));

    const VDICONNECTIONINFORDP_POLICY &rdpRecord = model.rdp();
    const RDP_DATA &rdp = rdpRecord.stConn.sRDPData;
    EXPECT_EQ(3u, rdpRecord.header.dwID);
    EXPECT_EQ(1864u, rdpRecord.header.dwLength);
    EXPECT_EQ(1, rdpRecord.stConn.bEnable);
    EXPECT_EQ(1852, rdpRecord.stConn.wConnectionDataSize);
    EXPECT_EQ(2, rdp.usResolution);
    EXPECT_EQ(24, rdp.usColorDepth) << "a 32-bit best depth is capped at 24";
    EXPECT_EQ(1280u, rdp.uDesktopWidth);
    EXPECT_EQ(1024u, rdp.uDesktopHeight);
    for (BYTE flag : {rdp.bDisplayBar, rdp.bLocalPrinters, rdp.bRedirectSmartCards, rdp.bFitViewPort,
                      rdp.bAutomaticLogon, rdp.bUseUserInfo52})
        EXPECT_EQ(1, flag);
    for (BYTE flag : {rdp.uSoundMode, rdp.bLocalDrives, rdp.bLocalPorts, rdp.arReserved[0]})
        EXPECT_EQ(0, flag);

    const AUTHEN_SCRIPT_SUBCLASS &rule = model.rule();
    EXPECT_EQ(12u, rule.header.dwID);
    EXPECT_EQ(912u, rule.header.dwLength);
    EXPECT_EQ("%s", Text(rule.stAuthenScript.wszNameFormatIn));
    EXPECT_EQ("%s", Text(rule.stAuthenScript.wszDomainFormatIn));
    EXPECT_EQ("%Name1%", Text(rule.stAuthenScript.wszNameFormatOut));
    EXPECT_EQ("%Domain1%", Text(rule.stAuthenScript.wszDomainFormatOut));
    EXPECT_EQ("", Text(rule.stAuthenScript.wszPasswordFormatOut));
    EXPECT_EQ(0u, rule.stAuthenScript.dwReformatPassword);

    // The return value is the switch itself, off without a record. Editability comes back through
    // the pointer.
    gboolean persistEditable = FALSE;
    EXPECT_FALSE(GetPolicypersitent(&persistEditable));
    EXPECT_TRUE(persistEditable);

    const CMDLINE_DATA *cmd = GetPolicycmdline();
    EXPECT_EQ(cmd, GetstcmdData());
    EXPECT_FALSE(cmd->bEnable);
    EXPECT_TRUE(cmd->bEnableControl);
    EXPECT_EQ(0, cmd->len);
    EXPECT_EQ(nullptr, cmd->gline);

    // The exact order matters: Load reads subclasses 2, 3 and then the rule in class 1035, and the
    // two calls above add 5 and 4, in that order.
    EXPECT_EQ((std::vector<std::string>{
                  "read class=1096 subclass=2 size=888 flags=15 status=0",
                  "read class=1096 subclass=3 size=1876 flags=15 status=0",
                  "read class=1035 subclass=12 size=924 flags=15 status=0",
                  "read class=1096 subclass=5 size=16 flags=15 status=0",
                  "read class=1096 subclass=4 size=4096 flags=15 status=0",
              }),
              host.TraceLines());
}

// A stored record with bEnable 0, an odd checksum word and fields of its own, from each source.
struct LockCase {
    // The store status that Store files the fixture records under.
    DWORD source;
    // Whether records from that source leave the controls editable; the instantiation expects
    // FALSE for both imposed sources.
    bool editable;
};
void PrintTo(const LockCase &c, std::ostream *os) { *os << "status " << c.source; }


class LockTest : public ModelTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockTest, ConnectionRecordsFollowTheirSource) {
    const LockCase c = GetParam();
    // Zero-initialised, so bEnable is 0. Every other value differs from the defaults, so any field
    // replaced by a default shows.
    VDMCONNECTIONINFO_POLICY vdm{};
    vdm.header.dwCS = 0x77;
    vdm.stConn.bSSL = 0;
    vdm.stConn.wPort = 4443;
    vdm.stConn.dwIconID = 9;
    WriteUtf16Field(vdm.stConn.wszConnectionName, "broker.example");
    Store(vdm, TESSEL_CLASS, VDM_SUBCLASS, c.source);
    VDICONNECTIONINFORDP_POLICY rdp{};
    rdp.header.dwCS = 0x55;
    rdp.stConn.sRDPData.usResolution = 1;
    rdp.stConn.sRDPData.usColorDepth = 16;
    rdp.stConn.sRDPData.uDesktopWidth = 800;
    rdp.stConn.sRDPData.arReserved[0] = 0x81;
    Store(rdp, TESSEL_CLASS, RDP_SUBCLASS, c.source);

    const Model model = Load();
    EXPECT_EQ(c.editable, model.vdmEditable != FALSE);
    EXPECT_EQ(c.editable, model.rdpEditable != FALSE);
    // The stored values always show; only an editable record is enabled and gets its sizes.
    EXPECT_EQ(c.editable ? 1 : 0, model.vdm().stConn.bEnable);
    // The checksum word is kept as stored, not recomputed on load.
    EXPECT_EQ(0x77u, model.vdm().header.dwCS);
    EXPECT_EQ(0, model.vdm().stConn.bSSL);
    EXPECT_EQ(4443, model.vdm().stConn.wPort);
    EXPECT_EQ(9u, model.vdm().stConn.dwIconID);
    EXPECT_EQ("broker.example", Text(model.vdm().stConn.wszConnectionName));
    EXPECT_EQ(c.editable ? 1 : 0, model.rdp().stConn.bEnable);
    EXPECT_EQ(c.editable ? 1852 : 0, model.rdp().stConn.wConnectionDataSize);
    EXPECT_EQ(0x55u, model.rdp().header.dwCS);
    EXPECT_EQ(1, model.rdp().stConn.sRDPData.usResolution);
    EXPECT_EQ(16, model.rdp().stConn.sRDPData.usColorDepth);
    EXPECT_EQ(800u, model.rdp().stConn.sRDPData.uDesktopWidth);
    EXPECT_EQ(0u, model.rdp().stConn.sRDPData.uDesktopHeight) << "stored, not the default";
    // Even a reserved byte comes back unchanged.
    EXPECT_EQ(0x81, model.rdp().stConn.sRDPData.arReserved[0]);
}

TEST_P(LockTest, RuleFollowsItsSource) {
    const LockCase c = GetParam();
    AUTHEN_SCRIPT_SUBCLASS rule{};
    rule.stAuthenScript.dwReformatPassword = 1;
    WriteUtf16Field(rule.stAuthenScript.wszNameFormatIn, "%[^@]@%s");
    Store(rule, AUTHEN_SCRIPT_CLASS, AUTHEN_SCRIPT_SUBCLASS_ID, c.source);
    const Model model = Load();
    EXPECT_EQ(c.editable, IsEnable() != FALSE);
    EXPECT_EQ("%[^@]@%s", Text(model.rule().stAuthenScript.wszNameFormatIn));
    // An empty stored field is not refilled with the "%Name1%" default.
    EXPECT_EQ("", Text(model.rule().stAuthenScript.wszNameFormatOut)) << "stored, not the default";
    EXPECT_EQ(1u, model.rule().stAuthenScript.dwReformatPassword);
}

TEST_P(LockTest, PersistSwitchFollowsItsSource) {
    const LockCase c = GetParam();
    ENABLER_SUBCLASS persist{};
    persist.stEnabler.bEnable = 7;
    Store(persist, TESSEL_CLASS, PERSIST_SUBCLASS, c.source);
    // Seeded with the opposite of the expected value, so an output the call never writes fails the
    // check.
    gboolean editable = !c.editable;
    EXPECT_TRUE(GetPolicypersitent(&editable)) << "any non-zero byte is on";
    EXPECT_EQ(c.editable, editable != FALSE);
}

TEST_P(LockTest, CommandLineFollowsItsSource) {
    const LockCase c = GetParam();
    // Stored enabled, so bEnable reads true from every source. Only bEnableControl follows the
    // source.
    StoreBytes(CommandRecord(1, u"TAG-1"), TESSEL_CLASS, CMDLINE_SUBCLASS, c.source);
    const CMDLINE_DATA *cmd = GetPolicycmdline();
    EXPECT_TRUE(cmd->bEnable);
    EXPECT_EQ(c.editable, cmd->bEnableControl != FALSE);
    // len counts the terminator: "TAG-1" is 5 units plus 1.
    EXPECT_EQ(6, cmd->len);
    ASSERT_NE(nullptr, cmd->gline);
    EXPECT_STREQ("TAG-1", cmd->gline);
}

// The generator names each case "status" plus its source number.
INSTANTIATE_TEST_SUITE_P(Sources, LockTest,
                         ::testing::Values(LockCase{kUserImposed, false},
                                           LockCase{kDeviceImposed, false},
                                           LockCase{kUserLocal, true},
                                           LockCase{kDeviceLocal, true}),
                         [](const auto &info) { return "status" + std::to_string(info.param.source); });

TEST_F(ModelTest, DisabledCommandLineHidesItsText) {
    StoreBytes(CommandRecord(0, u"kept but off"), TESSEL_CLASS, CMDLINE_SUBCLASS);
    const CMDLINE_DATA *cmd = GetPolicycmdline();
    EXPECT_FALSE(cmd->bEnable);
    EXPECT_TRUE(cmd->bEnableControl);
    // A disabled record gives no text, yet len is still 13, the 12 units of "kept but off" plus
    // the terminator.
    EXPECT_EQ(nullptr, cmd->gline);
    EXPECT_EQ(13, cmd->len);
}

// Reading the command line: text beyond the Basic Multilingual Plane, a text that fills the
// whole page with no terminator, and units that are not UTF-16.
struct CommandReadCase {
    const char *name;
    std::u16string stored;
    const char *expected;  // null: no text
};
void PrintTo(const CommandReadCase &c, std::ostream *os) { *os << c.name; }


class CommandReadTest : public ModelTest, public ::testing::WithParamInterface<CommandReadCase> {};

TEST_P(CommandReadTest, ConvertsTheStoredText) {
    const CommandReadCase &c = GetParam();
    std::vector<uint8_t> record = CommandRecord(1, c.stored);
    // Cut to one page so the oversized case has no terminator inside it.
    if (record.size() > POLICY_PAGE_SIZE) record.resize(POLICY_PAGE_SIZE);
    StoreBytes(record, TESSEL_CLASS, CMDLINE_SUBCLASS);
    const CMDLINE_DATA *cmd = GetPolicycmdline();
    EXPECT_TRUE(cmd->bEnable);
    // A null expected value means the conversion must fail and leave no text.
    if (c.expected == nullptr)
        EXPECT_EQ(nullptr, cmd->gline);
    else
        EXPECT_STREQ(c.expected, cmd->gline ? cmd->gline : "<null>");
}

// CommandReadCase keeps only a pointer into this string, so it must outlive the instantiation.
// 2038 is what a 4096-byte page (the size read for subclass 4) holds after the 20 bytes before the
// text: (4096 − 20) / 2.
const std::string kFullPage(2038, 'x');

// The lone high surrogate 0xD800 with no low half cannot be converted, so no text results.
INSTANTIATE_TEST_SUITE_P(
    Texts, CommandReadTest,
    ::testing::Values(
        CommandReadCase{"NonAscii", u"Z\u00fcrich \u20ac \U0001D11E", "Z\u00fcrich \u20ac \U0001D11E"},
        CommandReadCase{"Empty", u"", ""},
        // 2038 units with the terminator cut off by the page: shown cut at the page's end.
        CommandReadCase{"NoTerminatorInPage", std::u16string(2040, u'x'), kFullPage.c_str()},
        CommandReadCase{"LoneSurrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// Saving the command line: sizes, the cut at 2037 units, surrogate pairs and deleting.
struct CommandSaveCase {
    const char *name;
    gboolean enable;
    std::string text;  // "<null>" passes a null pointer
    DWORD units;       // text units expected in the record
};
void PrintTo(const CommandSaveCase &c, std::ostream *os) { *os << c.name; }


class CommandSaveTest : public ModelTest, public ::testing::WithParamInterface<CommandSaveCase> {};

TEST_P(CommandSaveTest, WritesTheRecord) {
    const CommandSaveCase &c = GetParam();
    // An existing record is stored first so that saving must replace or delete it. Clearing the
    // trace afterwards makes trace.front() the save's own operation.
    StoreBytes(CommandRecord(1, u"old"), TESSEL_CLASS, CMDLINE_SUBCLASS);
    host.ClearTrace();
    std::string text = c.text;
    // The "<null>" marker becomes a real null pointer; any other text is passed as a writable
    // copy.
    SavePolicycmdline(c.enable, text == "<null>" ? nullptr : text.data());

    std::vector<uint8_t> page(POLICY_PAGE_SIZE, 0);
    // The save goes to the device-local store. Reading it back there returns 0 after a delete and
    // non-zero after a write.
    const DWORD status = ReadPolicy(page.data(), POLICY_PAGE_SIZE, TESSEL_CLASS, CMDLINE_SUBCLASS,
                                    kDeviceLocal);
    const std::vector<std::string> trace = host.TraceLines();
    ASSERT_FALSE(trace.empty());
    if (!c.enable) {
        EXPECT_EQ("delete class=1096 subclass=4 size=0 flags=8 status=0 ok", trace.front());
        EXPECT_EQ(0u, status);
        return;
    }
    const DWORD size = VdmlxcmdRecordSize(c.units);
    EXPECT_EQ("write class=1096 subclass=4 size=" + std::to_string(size) + " flags=8 status=0 ok",
              trace.front());
    ASSERT_NE(0u, status);
    // The fixed part is copied into an aligned struct; the text units start at byte 20 of the
    // page.
    VDMLXCMD_POLICY fixed;
    memcpy(&fixed, page.data(), sizeof fixed);
    EXPECT_EQ(1, fixed.stData.bEnable);
    EXPECT_EQ(0, fixed.stData.bAddsrt2cmd);
    // dwlencmd includes the terminator: "abc" gives 4.
    EXPECT_EQ(c.units + 1, fixed.stData.dwlencmd);
    const auto *units = reinterpret_cast<const WCHAR16 *>(page.data() + 20);
    EXPECT_EQ(0, units[c.units]) << "terminator inside the record";
    if (c.units > 0) {
        EXPECT_NE(0, units[c.units - 1]);
    }
    // With 2036 'a' plus a pair the text would need 2038 units, one more than the 2037 allowed.
    // The whole pair is dropped, leaving 2036 and no trailing high surrogate.
    EXPECT_FALSE(c.units > 0 && units[c.units - 1] >= 0xD800 && units[c.units - 1] <= 0xDBFF)
        << "half a surrogate pair stored";
}

// 2037 units plus the terminator make the 2038 units a page holds, so 3000 characters are cut to
// 2037.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandSaveTest,
    ::testing::Values(CommandSaveCase{"ThreeAscii", TRUE, "abc", 3},
                      CommandSaveCase{"NullText", TRUE, "<null>", 0},
                      CommandSaveCase{"EmptyText", TRUE, "", 0},
                      CommandSaveCase{"PairCountsTwoUnits", TRUE, "\U0001D11E", 2},
                      CommandSaveCase{"LongestThatFits", TRUE, std::string(2037, 'a'), 2037},
                      CommandSaveCase{"TooLongIsCut", TRUE, std::string(3000, 'a'), 2037},
                      CommandSaveCase{"PairAtTheCutIsLeftOut", TRUE,
                                      std::string(2036, 'a') + "\U0001D11E", 2036},
                      CommandSaveCase{"DisabledDeletes", FALSE, "abc", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ModelTest, AccessorsHandOutTheModelItself) {
    Load();
    // The accessors return the model's own storage: a write through one pointer shows on the next
    // call.
    auto *vdm = static_cast<VDMCONNECTIONINFO_POLICY *>(GetPolicyIBData_());
    vdm->stConn.wPort = 1234;
    EXPECT_EQ(1234, static_cast<VDMCONNECTIONINFO_POLICY *>(GetPolicyIBData_())->stConn.wPort);
    EXPECT_EQ(GetPolicyIRData_(), GetPolicyIRData_());
    EXPECT_EQ(GetISSOData_(), GetISSOData_());
    // SaveIconID stores its argument in the global SaveIconIDData.
    SaveIconID(42);
    EXPECT_EQ(42, SaveIconIDData);
}

TEST_F(ModelTest, ReloadingForgetsTheEarlierRun) {
    VDMCONNECTIONINFO_POLICY vdm{};
    vdm.stConn.wPort = 99;
    // A device-imposed record locks the connection record.
    Store(vdm, TESSEL_CLASS, VDM_SUBCLASS, kDeviceImposed);
    EXPECT_FALSE(Load().vdmEditable);
    // After the record is deleted, a reload must give editable defaults (port 0, bSSL 1), not the
    // stored 99 or anything left from the earlier run.
    DeletePolicy(TESSEL_CLASS, VDM_SUBCLASS, kDeviceImposed);
    const Model model = Load();
    EXPECT_TRUE(model.vdmEditable);
    EXPECT_EQ(0, model.vdm().stConn.wPort);
    EXPECT_EQ(1, model.vdm().stConn.bSSL);
}

}  // namespace
