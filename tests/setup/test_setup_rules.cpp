// The credential rule dialog and its preview, built from the staged description under Xvfb.
#include <functional>

#include "InitDialog.h"
#include "callbacks.h"
#include "dialog_fixture.h"
#include "gowned.h"
#include "interface.h"
#include "support.h"
#include "utf16field.h"

using namespace setuptest;

namespace {

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new GtkEnvironment("1280x1024x24", true));

// The trace line, cut before its status, that one write of the rule record leaves; each save of
// the rule dialog is expected to leave exactly this one change.
const char kRuleWrite[] = "write class=1035 subclass=12 size=924 flags=8";

// The editing controls that follow the rule's lock.
const std::vector<const char *> kLockedControls = {
    "buttonrefresh", "entrydomvar", "entrydomvarmerg", "entryuservarsplit", "entryuservarmerg",
    "entrypassword", "checkbuttonpassword"};

// Builds an enabled rule record from five UTF-8 templates and a password flag; every field not set
// here stays zero from the value initialisation.
AUTHEN_SCRIPT_SUBCLASS Rule(const char *userIn, const char *domainIn, const char *userOut,
                            const char *domainOut, const char *passwordOut, DWORD reformat) {
    AUTHEN_SCRIPT_SUBCLASS record{};
    record.header.dwID = AUTHEN_SCRIPT_SUBCLASS_ID;
    // The length counts only the script body, not the header that carries it.
    record.header.dwLength = sizeof(AUTHEN_SCRIPT);
    record.stAuthenScript.bEnable = 1;
    // A distinctive value in a field none of the dialog's controls edits, so comparing a saved
    // record byte by byte shows whether saving carried it through.
    record.stAuthenScript.dwConnectionOnly = 0x01020304;
    record.stAuthenScript.dwReformatPassword = reformat;
    WriteUtf16Field(record.stAuthenScript.wszNameFormatIn, userIn);
    WriteUtf16Field(record.stAuthenScript.wszDomainFormatIn, domainIn);
    WriteUtf16Field(record.stAuthenScript.wszNameFormatOut, userOut);
    WriteUtf16Field(record.stAuthenScript.wszDomainFormatOut, domainOut);
    WriteUtf16Field(record.stAuthenScript.wszPasswordFormatOut, passwordOut);
    return record;
}

// A network credential record laid out by hand: the lengths count each string's terminator.
void StoreCredentials(const std::u16string &user, const std::u16string &password,
                      const std::u16string &domain) {
    // Each part is followed by a UTF-16 terminator; for alice, pw and CORP west the area holds 6 +
    // 3 + 10 = 19 units.
    std::u16string area = user + u'\0' + password + u'\0' + domain + u'\0';
    // Two bytes per UTF-16 unit after the fixed header, so that example needs the offset plus 38
    // bytes, zero except where copied into.
    std::vector<uint8_t> bytes(NETWORK_CRED_TEXT_OFFSET + area.size() * 2, 0);
    const USHORT lengths[3] = {static_cast<USHORT>(user.size() + 1),
                               static_cast<USHORT>(password.size() + 1),
                               static_cast<USHORT>(domain.size() + 1)};
    // Three 16-bit unit counts, terminators included, side by side from byte 34: 6, 3 and 10 for
    // the example.
    memcpy(&bytes[34], lengths, sizeof lengths);
    memcpy(&bytes[NETWORK_CRED_TEXT_OFFSET], area.data(), area.size() * 2);
    StoreBytes(bytes, NETWORK_CRED_CLASS, NETWORK_CRED_SUBCLASS_ID);
}

// Reads the rule back from the device-local store; a failed read is reported but still returns the
// zeroed record, so later field checks fail instead of reading garbage.
AUTHEN_SCRIPT_SUBCLASS StoredRule() {
    AUTHEN_SCRIPT_SUBCLASS record{};
    EXPECT_NE(0u, ReadPolicy(&record, sizeof record, AUTHEN_SCRIPT_CLASS, AUTHEN_SCRIPT_SUBCLASS_ID,
                             kDeviceLocal));
    return record;
}

// "<null>" marks a field that did not decode, keeping it apart from an empty string.
std::string Field(const WCHAR16 *field, size_t capacity) {
    GText text(ReadUtf16Field(field, capacity));
    return text ? text.get() : "<null>";
}

class RuleDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { DialogTestSupport(); }

    // The model as the program loads it, then the rule dialog from a fresh tree.
    GtkWidget *Build() {
        // The model is loaded before the dialog is built, so the controls open with the stored
        // rule or the defaults.
        InitDialogData(nullptr, nullptr);
        xml = glade_xml_new(StagedGlade().c_str(), "dialogrules", nullptr);
        EXPECT_NE(nullptr, xml);
        // Without a tree there is nothing to build; the null return lets each test's ASSERT stop
        // it, and TearDown skips the null pointers.
        if (xml == nullptr) return nullptr;
        dialog = create_dialogrules(xml, TRUE);
        return dialog;
    }

    // The dialog goes before its widget tree is released. The shared command-line text is freed
    // and nulled so the next test starts without it and nothing is freed twice.
    void TearDown() override {
        if (dialog != nullptr) gtk_widget_destroy(dialog);
        if (xml != nullptr) g_object_unref(xml);
        CMDLINE_DATA *cmd = GetstcmdData();
        g_free(cmd->gline);
        cmd->gline = nullptr;
    }

    GtkWidget *W(const char *name) const { return glade_xml_get_widget(xml, name); }
    std::string Text(const char *name) const { return gtk_entry_get_text(GTK_ENTRY(W(name))); }
    void Type(const char *name, const std::string &text) const {
        gtk_entry_set_text(GTK_ENTRY(W(name)), text.c_str());
    }
    bool Sensitive(const char *name) const { return gtk_widget_get_sensitive(W(name)); }
    bool Active(const char *name) const {
        return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(W(name)));
    }
    void SetActive(const char *name, bool active) const {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(W(name)), active);
    }
    std::string Label(const char *name) const { return gtk_label_get_text(GTK_LABEL(W(name))); }

    // Seven preview entries in a fixed order: both user parts, both domain parts, then the rebuilt
    // user, domain and password.
    std::vector<std::string> Preview() const {
        std::vector<std::string> shown;
        for (const char *name : {"entryname1", "entryname2", "entrydom1", "entrydom2",
                                 "entryuserfinal", "entrydomfinal", "entrypasswordfinal"})
            shown.push_back(Text(name));
        return shown;
    }

    // Keeps only write lines, each cut before " status" so result codes stay out of comparisons; a
    // line without a status part is kept whole.
    std::vector<std::string> Writes() const {
        std::vector<std::string> writes;
        for (const std::string &line : host.TraceLines())
            if (line.rfind("write", 0) == 0) writes.push_back(line.substr(0, line.find(" status")));
        return writes;
    }

    static void DialogTestSupport();

    testenv::IsolatedHost host;
    GladeXML *xml = nullptr;
    GtkWidget *dialog = nullptr;
};

// SetUpTestSuite runs again for every suite derived from this fixture, so the static flag adds the
// pixmap directory once per process.
void RuleDialogTest::DialogTestSupport() {
    static bool added = false;
    if (!added) add_pixmap_directory(TESSEL_STAGED_PLUGINS "/tessel");
    added = true;
}

TEST_F(RuleDialogTest, NoStoredRuleOpensWithTheDefaults) {
    ASSERT_NE(nullptr, Build());
    EXPECT_EQ(Text("entryuservarsplit"), "%s");
    EXPECT_EQ(Text("entrydomvar"), "%s");
    EXPECT_EQ(Text("entryuservarmerg"), "%Name1%");
    EXPECT_EQ(Text("entrydomvarmerg"), "%Domain1%");
    EXPECT_EQ(Text("entrypassword"), "");
    EXPECT_FALSE(Active("checkbuttonpassword"));
    for (const char *name : kLockedControls) EXPECT_TRUE(Sensitive(name)) << name;
    // No stored credentials: empty samples and an empty preview.
    EXPECT_EQ(Text("entryuser"), "");
    EXPECT_EQ(Text("entrydomain"), "");
    EXPECT_EQ(Preview(), (std::vector<std::string>{"", "", "", "", "", "", ""}));
    EXPECT_NE(gtk_window_get_icon(GTK_WINDOW(dialog)), nullptr);
    EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(W("imagerule"))), GTK_IMAGE_PIXBUF);
}

// Five characters and two: the password starts at byte 52, the domain at byte 58.
TEST_F(RuleDialogTest, StoredCredentialsAreTheSampleAndPreviewedAtOpening) {
    StoreCredentials(u"alice", u"pw", u"CORP west");
    ASSERT_NE(nullptr, Build());
    EXPECT_EQ(Text("entryuser"), "alice");
    EXPECT_EQ(Text("entrydomain"), "CORP west");
    // With the default "%s" formats splitting stops at the first blank, so CORP west gives CORP;
    // the password preview is empty because its template is.
    EXPECT_EQ(Preview(), (std::vector<std::string>{"alice", "", "CORP", "", "alice", "CORP", ""}));
    // The stored password is never shown anywhere.
    for (const char *name : {"entryuser", "entrydomain", "entrypassword", "entrypasswordfinal"})
        EXPECT_EQ(Text(name).find("pw"), std::string::npos) << name;
}

TEST_F(RuleDialogTest, PreviewFollowsTheEntriesOnlyOnRefresh) {
    StoreCredentials(u"john@sales", u"pw", u"corp.example");
    // The user sample splits at @ into john and sales, the domain at the dot into corp and
    // example, giving sales\john and corp-sales; the password stays empty while the rule's flag is
    // 0.
    Store(Rule("%[^@]@%s", "%[^.].%s", "%Name2%\\%Name1%", "%Domain1%-%Name2%", "%Name1%!", 0),
          AUTHEN_SCRIPT_CLASS, AUTHEN_SCRIPT_SUBCLASS_ID);
    ASSERT_NE(nullptr, Build());
    EXPECT_EQ(Preview(), (std::vector<std::string>{"john", "sales", "corp", "example",
                                                   "sales\\john", "corp-sales", ""}));
    Type("entryuservarmerg", "%Name1%.%Domain2%");
    SetActive("checkbuttonpassword", true);
    // Neither typing a template nor switching the password rebuild on refreshes the preview by
    // itself.
    EXPECT_EQ(Text("entryuserfinal"), "sales\\john") << "typing alone refreshed the preview";
    gtk_button_clicked(GTK_BUTTON(W("buttonrefresh")));
    // After the refresh %Name1%.%Domain2% gives john.example, and with the flag on, %Name1%! gives
    // john!.
    EXPECT_EQ(Text("entryuserfinal"), "john.example");
    // The rebuilt password has its own hidden entry; the template stays where OK saves it from.
    EXPECT_EQ(Text("entrypasswordfinal"), "john!");
    EXPECT_EQ(Text("entrypassword"), "%Name1%!");
    EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(W("entrypasswordfinal"))));
    SetActive("checkbuttonshowpassword", true);
    EXPECT_TRUE(gtk_entry_get_visibility(GTK_ENTRY(W("entrypasswordfinal"))));
    SaveDialogDataRule(xml);
    // What is stored is the password template, not the password it produced.
    EXPECT_EQ(Field(StoredRule().stAuthenScript.wszPasswordFormatOut, 64), "%Name1%!");
}

TEST_F(RuleDialogTest, RefusedFormatIsExplainedNextToItsEntry) {
    StoreCredentials(u"john smith", u"pw", u"CORP");
    ASSERT_NE(nullptr, Build());
    EXPECT_EQ(Label("labeluservarsplitmsg"), "");
    // Each refused format leaves its reason under the user split entry and clears both user parts;
    // the last, valid case clears the message again.
    struct Case {
        const char *format;
        const char *message;
    } cases[] = {
        {"%d", "Use only %s, %[...], %c, %*... and %%"},
        {"%s %s %s", "At most two parts (two conversions without *)"},
        {"%[abc", "A %[ set lacks its closing ]"},
        {"%s%", "A % lacks its conversion"},
        {"%s %s", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        Type("entryuservarsplit", c.format);
        gtk_button_clicked(GTK_BUTTON(W("buttonrefresh")));
        EXPECT_EQ(Label("labeluservarsplitmsg"), c.message);
        EXPECT_EQ(Label("labeldomvarmsg"), "");
        if (*c.message != '\0') {
            EXPECT_EQ(Text("entryname1"), "");
            EXPECT_EQ(Text("entryname2"), "");
        }
    }
    EXPECT_EQ(Text("entryname2"), "smith");
}

TEST_F(RuleDialogTest, DeviceNameComesFromTheRegistry) {
    // A Name value under the Ident key of the isolated host's registry tree is what %NETBIOS_NAME%
    // expands to.
    const std::string key = host.store() + "/registry/80000002/Ident";
    ASSERT_EQ(0, g_mkdir_with_parents(key.c_str(), 0700));
    testenv::WriteFile(key + "/Name", "THIN-07");
    ASSERT_NE(nullptr, Build());
    Type("entryuservarmerg", "<%NETBIOS_NAME%>");
    gtk_button_clicked(GTK_BUTTON(W("buttonrefresh")));
    EXPECT_EQ(Text("entryuserfinal"), "<THIN-07>");
}

TEST_F(RuleDialogTest, LockedRuleIsShownInsensitiveAndStillWrittenAsLoaded) {
    // Imposed on the device with password flag 7, the rule locks every control in kLockedControls
    // and turns the password check box on.
    Store(Rule("%s", "%s", "%Name1%", "%Domain1%", "pw", 7), AUTHEN_SCRIPT_CLASS,
          AUTHEN_SCRIPT_SUBCLASS_ID, kDeviceImposed);
    ASSERT_NE(nullptr, Build());
    for (const char *name : kLockedControls) EXPECT_FALSE(Sensitive(name)) << name;
    EXPECT_TRUE(Active("checkbuttonpassword"));
    host.ClearTrace();
    SaveDialogDataRule(xml);
    EXPECT_EQ(Writes(), std::vector<std::string>{kRuleWrite});
    const AUTHEN_SCRIPT_SUBCLASS saved = StoredRule();
    // Saving still writes the loaded rule, with the non-zero flag stored as 1 and the password
    // template unchanged.
    EXPECT_EQ(saved.stAuthenScript.dwReformatPassword, 1u);
    EXPECT_EQ(Field(saved.stAuthenScript.wszPasswordFormatOut, 64), "pw");
}

TEST_F(RuleDialogTest, OkWithoutChangesRewritesTheLoadedTexts) {
    const AUTHEN_SCRIPT_SUBCLASS stored =
        Rule("%[^@]@%s", "%s", "%Name2%", "%Domain1%", "%Name1%%MAC_ADDRESS%", 7);
    Store(stored, AUTHEN_SCRIPT_CLASS, AUTHEN_SCRIPT_SUBCLASS_ID);
    ASSERT_NE(nullptr, Build());
    host.ClearTrace();
    SaveDialogDataRule(xml);
    EXPECT_EQ(Writes(), std::vector<std::string>{kRuleWrite});
    AUTHEN_SCRIPT_SUBCLASS expected = stored;
    expected.stAuthenScript.dwReformatPassword = 1;  // a flag is stored as exactly 1 or 0
    const AUTHEN_SCRIPT_SUBCLASS saved = StoredRule();
    // The whole record is compared, so any byte changed besides the normalised flag, the
    // connection marker included, fails the check.
    EXPECT_EQ(0, memcmp(&saved, &expected, sizeof saved)) << "fields the dialog does not show changed";
}

// The dialog as the main dialog's button opens it: a modal run that a timeout answers.
struct Answer {
    // Optional edit run on the shown dialog's widget tree before it is answered; null skips it.
    std::function<void(GladeXML *)> edit;
    gint response;
    bool answered = false;
};

// Looks for a visible top-level window named dialogrules; only the list is freed, not the windows
// in it.
GtkWidget *ShownRuleDialog() {
    GList *windows = gtk_window_list_toplevels();
    GtkWidget *found = nullptr;
    for (GList *l = windows; l != nullptr && found == nullptr; l = l->next) {
        GtkWidget *window = GTK_WIDGET(l->data);
        if (g_strcmp0(gtk_widget_get_name(window), "dialogrules") == 0 &&
            gtk_widget_get_visible(window))
            found = window;
    }
    g_list_free(windows);
    return found;
}

gboolean AnswerRuleDialog(gpointer data) {
    auto *answer = static_cast<Answer *>(data);
    GtkWidget *window = ShownRuleDialog();
    // The dialog is not up yet, so TRUE keeps the 20 ms timeout polling until it is.
    if (window == nullptr) return TRUE;
    if (answer->edit) answer->edit(glade_get_widget_tree(window));
    answer->answered = true;
    // The response ends the modal run, so the click handler that opened the dialog returns; FALSE
    // removes this source.
    gtk_dialog_response(GTK_DIALOG(window), answer->response);
    return FALSE;
}

class RuleButtonTest : public RuleDialogTest {
protected:
    bool Open(Answer &answer) {
        InitDialogData(nullptr, nullptr);
        host.ClearTrace();
        // The answering timeout must exist before the click, since the handler blocks in the modal
        // run until a response arrives.
        const guint source = g_timeout_add(20, AnswerRuleDialog, &answer);
        std::string path = StagedGlade();
        on_button_rule_clicked(nullptr, path.data());
        // A source that answered removed itself; only one that never found the dialog is still
        // live and must go before answer leaves scope.
        if (!answer.answered) g_source_remove(source);
        return answer.answered;
    }
};

TEST_F(RuleButtonTest, CancelWritesNothingAndKeepsTheModel) {
    Answer cancel{[](GladeXML *tree) {
                      gtk_entry_set_text(GTK_ENTRY(glade_xml_get_widget(tree, "entryuservarmerg")), "x");
                  },
                  GTK_RESPONSE_CANCEL};
    ASSERT_TRUE(Open(cancel));
    EXPECT_EQ(Writes(), std::vector<std::string>{});
    // Cancelling discards the edit: the model keeps the default %Name1%, not the typed x.
    const auto *model = static_cast<const AUTHEN_SCRIPT_SUBCLASS *>(GetISSOData_());
    EXPECT_EQ(Field(model->stAuthenScript.wszNameFormatOut, 128), "%Name1%");
    Answer close{nullptr, GTK_RESPONSE_DELETE_EVENT};
    ASSERT_TRUE(Open(close));
    EXPECT_EQ(Writes(), std::vector<std::string>{});
}

TEST_F(RuleButtonTest, OkStoresATooLongTemplateCutToItsField) {
    // The output template holds 128 UTF-16 units, so 130 typed characters are stored as 127 plus a
    // terminator.
    const std::string typed(130, 'T');
    Answer ok{[&](GladeXML *tree) {
                  gtk_entry_set_text(GTK_ENTRY(glade_xml_get_widget(tree, "entryuservarmerg")),
                                     typed.c_str());
              },
              GTK_RESPONSE_OK};
    ASSERT_TRUE(Open(ok));
    EXPECT_EQ(Writes(), std::vector<std::string>{kRuleWrite});
    const AUTHEN_SCRIPT_SUBCLASS saved = StoredRule();
    EXPECT_EQ(Field(saved.stAuthenScript.wszNameFormatOut, 128), std::string(127, 'T'));
    EXPECT_EQ(saved.stAuthenScript.wszNameFormatOut[127], 0);
    // The model keeps what was saved, so the next opening shows it.
    const auto *model = static_cast<const AUTHEN_SCRIPT_SUBCLASS *>(GetISSOData_());
    EXPECT_EQ(0, memcmp(model, &saved, sizeof saved));
}

TEST_F(RuleButtonTest, UnloadableDescriptionOpensNothing) {
    LogCapture log;
    std::string missing = host.store() + "/none.glade";
    // No dialog can run from an unloadable description, so nothing blocks and no answering timeout
    // is needed.
    on_button_rule_clicked(nullptr, missing.data());
    EXPECT_TRUE(log.Contains("cannot load the dialog \"dialogrules\"")) << log.Joined();
    EXPECT_EQ(Writes(), std::vector<std::string>{});
}

}  // namespace

namespace {

// The rule dialog as a person reaches it: from the main dialog's button, previewing at once.
class RuleFromMainDialogTest : public DialogTest {};

TEST_F(RuleFromMainDialogTest, ButtonOpensThePreviewedRuleDialog) {
    // Split at @ the sample gives john and sales, so %Name2%-%Name1% previews as sales-john as
    // soon as the dialog opens.
    StoreCredentials(u"john@sales", u"pw", u"corp.example");
    Store(Rule("%[^@]@%s", "%s", "%Name2%-%Name1%", "%Domain1%", "", 0), AUTHEN_SCRIPT_CLASS,
          AUTHEN_SCRIPT_SUBCLASS_ID);
    ASSERT_NE(nullptr, Build());
    std::string previewed;
    Answer look{[&](GladeXML *tree) {
                    previewed = gtk_entry_get_text(GTK_ENTRY(glade_xml_get_widget(tree, "entryuserfinal")));
                },
                GTK_RESPONSE_OK};
    host.ClearTrace();
    const guint source = g_timeout_add(20, AnswerRuleDialog, &look);
    gtk_button_clicked(GTK_BUTTON(W("button_rule")));
    if (!look.answered) g_source_remove(source);
    ASSERT_TRUE(look.answered) << "the rule dialog did not open";
    EXPECT_EQ(previewed, "sales-john");
    // The rule is written at once, on its own: the main dialog still has nothing to apply.
    bool written = false;
    for (const std::string &line : host.TraceLines())
        written = written || line.rfind(kRuleWrite, 0) == 0;
    EXPECT_TRUE(written);
    // Apply staying insensitive shows the rule write did not mark the main dialog as changed.
    EXPECT_FALSE(Sensitive("applybutton1"));
}

}  // namespace
