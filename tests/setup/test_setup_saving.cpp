// Saving the main dialog: which records its responses write, in which order, and how each
// widget's value reaches its field.
#include "InitDialog.h"
#include "callbacks.h"
#include "dialog_fixture.h"
#include "gowned.h"
#include "main.h"
#include "utf16field.h"

using namespace setuptest;

namespace {

class SaveTest : public DialogTest {
protected:
    // The dialog root set in Built is cleared before the base fixture's teardown runs.
    void TearDown() override {
        SetDialogRoot(nullptr, FALSE, FALSE);
        DialogTest::TearDown();
    }

public:
    using DialogTest::W;
    // The dialog is shown so the visibility check after a response means something, registered as
    // the root saving reads from, and the trace is cleared so loading's store calls are not
    // counted.
    GtkWidget *Built() {
        GtkWidget *built = Build();
        if (built != nullptr) gtk_widget_show(built);
        SetDialogRoot(xml, vdmEditable, rdpEditable);
        host.ClearTrace();
        return built;
    }
    // The response as a button gives it. OK and Cancel end the main loop, so they run inside
    // one; false when the loop did not end.
    bool Respond(gint response) {
        // Apply, a window-manager close or an unknown code is handled directly by
        // gtk_dialog_response, with no main loop needed.
        if (response != GTK_RESPONSE_OK && response != GTK_RESPONSE_CANCEL) {
            gtk_dialog_response(GTK_DIALOG(dialog), response);
            return true;
        }
        responding_ = response;
        bool timedOut = false;
        // OK and Cancel quit the main loop, so their response is sent from an idle callback once
        // gtk_main runs; sent before the loop, the quit would have nothing to end.
        g_idle_add(EmitResponse, this);
        // A ten-second guard ends the loop if the response never does, turning a hang into a
        // failure.
        const guint guard = g_timeout_add_seconds(10, GiveUp, &timedOut);
        gtk_main();
        // A guard that fired removed itself by returning G_SOURCE_REMOVE, so only an unfired one
        // is removed here.
        if (!timedOut) g_source_remove(guard);
        return !timedOut;
    }
    // The store calls that change something, as the trace shows them.
    std::vector<std::string> Changes() const {
        std::vector<std::string> changes;
        // Each write or delete is cut before " flags=" and marked when it lacks " flags=8 ", so a
        // line that starts like kWrite2 followed by flags=8 and more text compares equal to
        // kWrite2; the trailing space keeps a value such as flags=80 from matching.
        for (const std::string &line : host.TraceLines())
            if (line.starts_with("write") || line.starts_with("delete"))
                changes.push_back(line.substr(0, line.find(" flags=")) +
                                  (line.find(" flags=8 ") != std::string::npos ? "" : " (not flags 8)"));
        return changes;
    }
    void SetText(const char *name, const std::string &text) {
        gtk_entry_set_text(GTK_ENTRY(W(name)), text.c_str());
    }
    void Toggle(const char *name, bool active) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(W(name)), active);
    }
    void Pick(const char *name, gint index) { gtk_combo_box_set_active(GTK_COMBO_BOX(W(name)), index); }

private:
    static gboolean EmitResponse(gpointer self) {
        auto *test = static_cast<SaveTest *>(self);
        gtk_dialog_response(GTK_DIALOG(test->dialog), test->responding_);
        return G_SOURCE_REMOVE;
    }
    static gboolean GiveUp(gpointer timedOut) {
        *static_cast<bool *>(timedOut) = true;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    // The response EmitResponse sends, set by Respond just before the loop starts.
    gint responding_ = 0;
};

// Expected changes, one per subclass of the class 1096 record; subclass 4 is deleted when no tag
// is set.
constexpr char kWrite2[] = "write class=1096 subclass=2 size=888";
constexpr char kWrite3[] = "write class=1096 subclass=3 size=1876";
constexpr char kDelete4[] = "delete class=1096 subclass=4 size=0";
constexpr char kWrite5[] = "write class=1096 subclass=5 size=16";

// Which records are imposed, what the tag check box and text are, and what a response writes.
struct OrderCase {
    const char *name;
    std::vector<DWORD> imposed;  // subclasses of class 1096
    bool tag;
    gint response;
    std::vector<std::string> changes;
};
void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

class SaveOrderTest : public SaveTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(SaveOrderTest, WritesEveryEditableRecordInOrder) {
    const OrderCase &c = GetParam();
    // A record stored in an imposed scope makes the dialog treat that subclass as locked; the RDP
    // record is imposed on the user, the others on the device.
    for (DWORD subclass : c.imposed) {
        switch (subclass) {
        case VDM_SUBCLASS: Store(VDMCONNECTIONINFO_POLICY{}, TESSEL_CLASS, subclass, kDeviceImposed); break;
        case RDP_SUBCLASS: Store(VDICONNECTIONINFORDP_POLICY{}, TESSEL_CLASS, subclass, kUserImposed); break;
        case CMDLINE_SUBCLASS: StoreBytes(CommandRecord(1, u"t"), TESSEL_CLASS, subclass, kDeviceImposed); break;
        case PERSIST_SUBCLASS: Store(ENABLER_SUBCLASS{}, TESSEL_CLASS, subclass, kDeviceImposed); break;
        }
    }
    ASSERT_NE(nullptr, Built());
    // The tag case turns the advanced command check box on and gives the shared command line the
    // text abc, which OK and Cancel are expected to release.
    if (c.tag) {
        Toggle("checkbuttonadvcmd", true);
        g_free(GetstcmdData()->gline);
        GetstcmdData()->gline = g_strdup("abc");
    }
    // Apply is forced sensitive so the check below shows that every response leaves it
    // insensitive.
    gtk_widget_set_sensitive(W("applybutton1"), TRUE);
    ASSERT_TRUE(Respond(c.response));
    EXPECT_EQ(c.changes, Changes());
    EXPECT_FALSE(Sensitive("applybutton1"));
    // Only OK and Cancel close the dialog (out of sight) and release the command line.
    EXPECT_EQ(c.response != GTK_RESPONSE_OK && c.response != GTK_RESPONSE_CANCEL, gtk_widget_get_visible(W("dialogsetup")) != FALSE);
    if (c.response == GTK_RESPONSE_OK || c.response == GTK_RESPONSE_CANCEL) {
        EXPECT_EQ(nullptr, GetstcmdData()->gline);
    } else if (c.tag) {
        EXPECT_STREQ("abc", GetstcmdData()->gline);
    }
}

// Records are written in subclass order 2, 3, 4, 5; a set tag writes subclass 4 as a 28-byte
// record instead of deleting it, each locked record drops out, and Cancel, a close or an unknown
// code writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Locks, SaveOrderTest,
    ::testing::Values(
        OrderCase{"ApplyAllEditable", {}, false, GTK_RESPONSE_APPLY, {kWrite2, kWrite3, kDelete4, kWrite5}},
        OrderCase{"OkAllEditableWithTag", {}, true, GTK_RESPONSE_OK,
                  {kWrite2, kWrite3, "write class=1096 subclass=4 size=28", kWrite5}},
        OrderCase{"ApplyVdmLocked", {VDM_SUBCLASS}, false, GTK_RESPONSE_APPLY, {kWrite3, kDelete4, kWrite5}},
        OrderCase{"ApplyRdpAndTagLocked", {RDP_SUBCLASS, CMDLINE_SUBCLASS}, true, GTK_RESPONSE_APPLY,
                  {kWrite2, kWrite5}},
        OrderCase{"OkAllFourLocked", {VDM_SUBCLASS, RDP_SUBCLASS, CMDLINE_SUBCLASS, PERSIST_SUBCLASS},
                  false, GTK_RESPONSE_OK, {}},
        OrderCase{"Cancel", {}, true, GTK_RESPONSE_CANCEL, {}},
        OrderCase{"WindowManagerClose", {}, true, GTK_RESPONSE_DELETE_EVENT, {}},
        OrderCase{"UnknownResponse", {}, false, 42, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The persist switch is locked by another writer after the dialog was built: saving asks the
// store again and leaves it alone.
TEST_F(SaveTest, PersistLockedMeanwhileIsNotWritten) {
    ASSERT_NE(nullptr, Built());
    // Imposed after the dialog loaded its locks, the persist record is still left alone, so saving
    // asks the store again instead of trusting what it read at load.
    Store(ENABLER_SUBCLASS{}, TESSEL_CLASS, PERSIST_SUBCLASS, kUserImposed);
    host.ClearTrace();
    ASSERT_TRUE(Respond(GTK_RESPONSE_APPLY));
    EXPECT_EQ((std::vector<std::string>{kWrite2, kWrite3, kDelete4}), Changes());
}

TEST_F(SaveTest, CancelAfterApplyWritesNothingMoreAndFreesTheTag) {
    ASSERT_NE(nullptr, Built());
    Toggle("checkbuttonadvcmd", true);
    g_free(GetstcmdData()->gline);
    GetstcmdData()->gline = g_strdup("abc");
    ASSERT_TRUE(Respond(GTK_RESPONSE_APPLY));
    // With nothing locked and the tag set, Apply writes or deletes all four records.
    EXPECT_EQ(4u, Changes().size());
    host.ClearTrace();
    SetText("entry_address", "changed.example.com");
    // Cancel after Apply discards the later address edit instead of saving it.
    ASSERT_TRUE(Respond(GTK_RESPONSE_CANCEL));
    EXPECT_EQ(std::vector<std::string>{}, Changes());
    EXPECT_EQ(nullptr, GetstcmdData()->gline);
    EXPECT_FALSE(Sensitive("applybutton1"));
}

// A tree that lacks one of the widgets saving reads is reported by name and saves nothing.
TEST_F(SaveTest, TreeLackingAWidgetSavesNothing) {
    std::string text = testenv::ReadFile(StagedGlade());
    // Renaming the id makes the lookup of checkbuttonvideo fail while the rest of the tree still
    // loads.
    const size_t at = text.find("id=\"checkbuttonvideo\"");
    ASSERT_NE(std::string::npos, at);
    text.replace(at, strlen("id=\"checkbuttonvideo\""), "id=\"checkbuttonvideo2\"");
    testenv::TempDir dir;
    testenv::WriteFile(dir / "tessel_setup.glade", text);
    GladeXML *tree = glade_xml_new((dir / "tessel_setup.glade").c_str(), "dialogsetup", nullptr);
    ASSERT_NE(nullptr, tree);
    InitDialogData(&vdmEditable, &rdpEditable);
    SetDialogRoot(tree, vdmEditable, rdpEditable);
    host.ClearTrace();
    LogCapture log;
    // SaveDialogData returns TRUE even though nothing is written; the log names the widget it
    // could not find.
    EXPECT_TRUE(SaveDialogData(tree));
    EXPECT_TRUE(log.Contains("no widget \"checkbuttonvideo\"")) << log.Joined();
    EXPECT_EQ(std::vector<std::string>{}, Changes());
    gtk_widget_destroy(glade_xml_get_widget(tree, "dialogsetup"));
    g_object_unref(tree);
}

// One widget change, saved with Apply, and the field it must produce.
struct FieldCase {
    const char *name;
    // Plain function pointers, so each case's lambdas must capture nothing.
    void (*edit)(SaveTest &);
    void (*check)(const VDMCONNECTIONINFO &, const RDP_DATA &);
};
void PrintTo(const FieldCase &c, std::ostream *os) { *os << c.name; }

class SaveFieldTest : public SaveTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(SaveFieldTest, StoresTheConvertedValue) {
    // Stored fields the dialog does not show, which saving must carry through.
    VDMCONNECTIONINFO_POLICY vdm{};
    vdm.stConn.dwIconID = 7;
    vdm.stConn.dwConnectionType = 3;
    Store(vdm, TESSEL_CLASS, VDM_SUBCLASS);
    VDICONNECTIONINFORDP_POLICY rdp{};
    rdp.stConn.sRDPData.usResolution = 2;
    rdp.stConn.sRDPData.usColorDepth = 16;
    rdp.stConn.sRDPData.uBandwidth = 3;
    // The first reserved byte starts at 1, so turning video on stores 5 and clipboard on with
    // video off stores 3: the other bits are kept.
    rdp.stConn.sRDPData.arReserved[0] = 1;
    WriteUtf16Field(rdp.stConn.sRDPData.wszNotes, "kept");
    Store(rdp, TESSEL_CLASS, RDP_SUBCLASS);
    ASSERT_NE(nullptr, Built());
    GetParam().edit(*this);
    ASSERT_TRUE(Respond(GTK_RESPONSE_APPLY));
    VDMCONNECTIONINFO_POLICY savedVdm{};
    VDICONNECTIONINFORDP_POLICY savedRdp{};
    ASSERT_EQ(8u, ReadPolicy(&savedVdm, sizeof savedVdm, TESSEL_CLASS, VDM_SUBCLASS, 15));
    ASSERT_EQ(8u, ReadPolicy(&savedRdp, sizeof savedRdp, TESSEL_CLASS, RDP_SUBCLASS, 15));
    EXPECT_EQ(7u, savedVdm.stConn.dwIconID);
    EXPECT_EQ(3u, savedVdm.stConn.dwConnectionType);
    EXPECT_EQ(3, savedRdp.stConn.sRDPData.uBandwidth);
    GText notes(ReadUtf16Field(savedRdp.stConn.sRDPData.wszNotes));
    EXPECT_STREQ("kept", notes.get());
    GetParam().check(savedVdm.stConn, savedRdp.stConn.sRDPData);
}

// "(invalid)" marks a field that did not decode, so it cannot pass for an empty text.
std::string Text(const WCHAR16 *field, size_t capacity) {
    GText text(ReadUtf16Field(field, capacity));
    return text ? text.get() : "(invalid)";
}

// Each case edits widgets of a dialog built over stored records (VDM icon 7; RDP full screen,
// 16-bit colour, first reserved byte 1) and checks the saved fields.
#define EDIT(body) [](SaveTest &t) { body; }
// Both macros wrap their body in a capture-less lambda, which converts to the function pointers
// FieldCase holds; the void casts silence whichever parameter a check leaves unused.
#define CHECK(body) [](const VDMCONNECTIONINFO &v, const RDP_DATA &r) { (void)v; (void)r; body; }

// Worked values: a 64-unit field keeps 63 characters plus a terminator and a 130-unit field 129;
// the port takes leading digits after blanks modulo 65536, so 70000 gives 4464 and https gives 0;
// an empty width gives 0 and +900px gives 900; windowed stores 1, full screen 2; colour indices 0
// and 2 give 8 and 32 and none gives 0; no sound gives 255.
INSTANTIATE_TEST_SUITE_P(
    Widgets, SaveFieldTest,
    ::testing::Values(
        FieldCase{"TextsAsTyped",
                  EDIT(t.SetText("entry_address", "vdm.example.com"); t.SetText("rdpusername", "M\u00fcller");
                       t.SetText("entry_password", "p\u00e4ss")),
                  CHECK(EXPECT_EQ("vdm.example.com", Text(v.wszConnectionName, 64));
                        EXPECT_EQ("M\u00fcller", Text(r.wszUserName, 130));
                        EXPECT_EQ("p\u00e4ss", Text(v.wszPassword, 64)))},
        FieldCase{"LongTextsCutInsideTheirFields",
                  EDIT(t.SetText("entry_address", std::string(70, 'a'));
                       t.SetText("entry_username", std::string(130, 'u'));
                       t.SetText("rdpdomain", std::string(130, 'd'))),
                  CHECK(EXPECT_EQ(std::string(63, 'a'), Text(v.wszConnectionName, 64));
                        EXPECT_EQ(0, v.wszConnectionName[63]);
                        EXPECT_EQ(std::string(129, 'u'), Text(v.wszUserName, 130));
                        EXPECT_EQ(0, v.wszUserName[129]);
                        EXPECT_EQ(std::string(129, 'd'), Text(r.wszDomain, 130)))},
        FieldCase{"PortDigitsBeforeLetters", EDIT(t.SetText("entryport", "8443abc")),
                  CHECK(EXPECT_EQ(8443, v.wPort))},
        FieldCase{"PortLow16Bits", EDIT(t.SetText("entryport", " 70000")), CHECK(EXPECT_EQ(4464, v.wPort))},
        FieldCase{"PortWithoutDigits", EDIT(t.SetText("entryport", "https")), CHECK(EXPECT_EQ(0, v.wPort))},
        FieldCase{"EmptyWidthIsZero",
                  EDIT(t.Toggle("checkbuttonfullscreen", false); t.SetText("entrywidth", "");
                       t.SetText("entryheight", "+900px")),
                  CHECK(EXPECT_EQ(0u, r.uDesktopWidth); EXPECT_EQ(900u, r.uDesktopHeight);
                        EXPECT_EQ(1, r.usResolution))},
        FieldCase{"FullScreenIsTwo", EDIT(t.Toggle("checkbuttonfullscreen", true)),
                  CHECK(EXPECT_EQ(2, r.usResolution))},
        FieldCase{"TrueColorIs32", EDIT(t.Pick("comboboxcolors", 2)), CHECK(EXPECT_EQ(32, r.usColorDepth))},
        FieldCase{"256ColorsIs8", EDIT(t.Pick("comboboxcolors", 0)), CHECK(EXPECT_EQ(8, r.usColorDepth))},
        FieldCase{"NoColourIsZero", EDIT(t.Pick("comboboxcolors", -1)), CHECK(EXPECT_EQ(0, r.usColorDepth))},
        FieldCase{"SoundIndex", EDIT(t.Pick("comboboxentrysound", 2)), CHECK(EXPECT_EQ(2, r.uSoundMode))},
        FieldCase{"NoSoundIs255", EDIT(t.Pick("comboboxentrysound", -1)), CHECK(EXPECT_EQ(255, r.uSoundMode))},
        FieldCase{"VideoOnKeepsOtherBits", EDIT(t.Toggle("checkbuttonvideo", true)),
                  CHECK(EXPECT_EQ(5, r.arReserved[0]))},
        FieldCase{"ClipboardOnVideoOff",
                  EDIT(t.Toggle("checkbuttonclipboard", true); t.Toggle("checkbuttonvideo", false)),
                  CHECK(EXPECT_EQ(3, r.arReserved[0]))},
        FieldCase{"CheckBoxes",
                  EDIT(t.Toggle("checkbutton_SSL", false); t.Toggle("checkbutton_autoconn", true);
                       t.Toggle("checkbutton_prohib", true); t.Toggle("checkbutton_autologon", true);
                       t.Toggle("checkbutton_deviceinfo", true); t.Toggle("Autologon", false);
                       t.Toggle("vdmlogon", false); t.Toggle("checkbuttonfit", false);
                       t.Toggle("checkbuttonprinters", true); t.Toggle("checkbuttonport", true);
                       t.Toggle("checkbuttonstorage", true); t.Toggle("checkbuttonsmart", true)),
                  CHECK(EXPECT_EQ((std::vector<int>{0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1}),
                                  (std::vector<int>{v.bSSL, v.bAutoStart, v.bProhibit, v.bAutologon,
                                                    v.bPassthrough, r.bAutomaticLogon, r.bUseUserInfo52,
                                                    r.bFitViewPort, r.bLocalPrinters, r.bLocalPorts,
                                                    r.bLocalDrives, r.bRedirectSmartCards})))}),
    [](const auto &info) { return std::string(info.param.name); });

#undef EDIT
#undef CHECK

}  // namespace
