// What the main dialog's handlers do while the user edits: the changed mark, the widgets that
// follow a check button, the tag dialog and the preferences editor.
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "InitDialog.h"
#include "callbacks.h"
#include "dialog_fixture.h"
#include "interface.h"
#include "main.h"
#include "utf16field.h"

using namespace setuptest;

namespace {

// Handlers find their widgets through SetDialogRoot, so Built hands them the tree and the two
// editable flags after building, and TearDown clears that root before the base teardown so no
// handler keeps a tree from a finished test.
class HandlerTest : public DialogTest {
protected:
    GtkWidget *Built() {
        GtkWidget *built = Build();
        SetDialogRoot(xml, vdmEditable, rdpEditable);
        return built;
    }
    void TearDown() override {
        SetDialogRoot(nullptr, FALSE, FALSE);
        DialogTest::TearDown();
    }
    // The apply button's sensitivity is the "changed" mark; clearing it before each edit lets the
    // next check see only that edit's effect.
    void Unchanged() { gtk_widget_set_sensitive(W("applybutton1"), FALSE); }
    void Toggle(const char *name, bool active) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(W(name)), active);
    }
    // "name/s" or "name/-" for each widget.
    std::vector<std::string> Sensitivity(const std::vector<std::string> &names) const {
        // For example {"entrywidth"} with an insensitive entry gives {"entrywidth/-"}, the same
        // form as ToggleCase::expected, so the two vectors compare directly.
        std::vector<std::string> lines;
        for (const std::string &name : names)
            lines.push_back(name + (Sensitive(name.c_str()) ? "/s" : "/-"));
        return lines;
    }
};

// Every change handler: typing a character and deleting it again, toggling twice, or picking
// another item still leaves the dialog marked changed. The handlers do not compare values.
TEST_F(HandlerTest, EveryEditMarksTheDialogChangedEvenWhenUndone) {
    ASSERT_NE(nullptr, Built());
    const char *entries[] = {"entry_address", "entryport", "entry_username", "entry_password",
                             "entry_domain", "rdpusername", "rdppassword", "rdpdomain",
                             "entrywidth", "entryheight"};
    for (const char *name : entries) {
        Unchanged();
        GtkEditable *editable = GTK_EDITABLE(W(name));
        // Inserting moves at past the "x", so deleting from at - 1 to at removes exactly that
        // character and the text ends as it began.
        gint at = gtk_editable_get_position(editable);
        gtk_editable_insert_text(editable, "x", 1, &at);
        gtk_editable_delete_text(editable, at - 1, at);
        EXPECT_TRUE(Sensitive("applybutton1")) << name;
    }
    const char *toggles[] = {"checkbutton_SSL", "checkbutton_autoconn", "checkbutton_prohib",
                             "checkbuttonpersist", "checkbuttonfit", "checkbuttonsmart",
                             "checkbuttonvideo", "checkbuttonprinters", "checkbuttonport",
                             "checkbuttonclipboard", "checkbuttonstorage"};
    for (const char *name : toggles) {
        Unchanged();
        // Two flips return the button to its first state while each one emits "toggled".
        Toggle(name, !Active(name));
        Toggle(name, !Active(name));
        EXPECT_TRUE(Sensitive("applybutton1")) << name;
    }
    for (const char *name : {"comboboxcolors", "comboboxentrysound"}) {
        Unchanged();
        gtk_combo_box_set_active(GTK_COMBO_BOX(W(name)), 1);
        EXPECT_TRUE(Sensitive("applybutton1")) << name;
    }
}

// Sequences of check-button states and the sensitivity they leave; the last toggled button
// decides where two govern the same entries.
struct ToggleCase {
    const char *name;
    std::vector<std::pair<const char *, bool>> steps;
    std::vector<std::string> expected;
};
void PrintTo(const ToggleCase &c, std::ostream *os) { *os << c.name; }

class ToggleTest : public HandlerTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleTest, DependentWidgetsFollowTheLastToggledButton) {
    const ToggleCase &c = GetParam();
    ASSERT_NE(nullptr, Built());
    std::vector<std::string> names;
    // Dropping the two-character suffix turns the expected lines into the list of widgets to read.
    for (const std::string &line : c.expected) names.push_back(line.substr(0, line.size() - 2));
    for (const auto &[button, active] : c.steps) {
        // Set the opposite first, so that every step emits "toggled".
        Toggle(button, !active);
        // Cleared after the preparatory toggle, so the final apply-button check reflects the
        // intended step itself.
        Unchanged();
        Toggle(button, active);
    }
    EXPECT_EQ(c.expected, Sensitivity(names));
    EXPECT_TRUE(Sensitive("applybutton1"));
}

// In the "Wins" cases both buttons end active, and the entries follow whichever was toggled last:
// autologon after deviceinfo leaves them sensitive.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ToggleTest,
    ::testing::Values(
        ToggleCase{"FullScreenOn", {{"checkbuttonfullscreen", true}},
                   {"checkbuttonfit/s", "entrywidth/-", "entryheight/-"}},
        ToggleCase{"FullScreenOff", {{"checkbuttonfullscreen", false}},
                   {"checkbuttonfit/-", "entrywidth/s", "entryheight/s"}},
        ToggleCase{"TagOn", {{"checkbuttonadvcmd", true}}, {"buttonadvcmd/s"}},
        ToggleCase{"TagOff", {{"checkbuttonadvcmd", false}}, {"buttonadvcmd/-"}},
        ToggleCase{"VdmDeviceInfoOn",
                   {{"checkbutton_autologon", true}, {"checkbutton_deviceinfo", true}},
                   {"checkbutton_deviceinfo/s", "entry_username/-", "entry_password/-",
                    "entry_domain/-"}},
        ToggleCase{"VdmAutologonOff",
                   {{"checkbutton_autologon", true}, {"checkbutton_autologon", false}},
                   {"checkbutton_deviceinfo/-", "entry_username/-", "entry_password/-",
                    "entry_domain/-"}},
        ToggleCase{"VdmAutologonOnAfterDeviceInfoWins",
                   {{"checkbutton_deviceinfo", true}, {"checkbutton_autologon", true}},
                   {"checkbutton_deviceinfo/s", "entry_username/s", "entry_password/s",
                    "entry_domain/s"}},
        ToggleCase{"RdpVdmLogonOn", {{"Autologon", true}, {"vdmlogon", true}},
                   {"vdmlogon/s", "rdpusername/-", "rdppassword/-", "rdpdomain/-"}},
        ToggleCase{"RdpAutologonOff", {{"Autologon", false}},
                   {"vdmlogon/-", "rdpusername/-", "rdppassword/-", "rdpdomain/-"}},
        ToggleCase{"RdpAutologonOnAfterVdmLogonWins", {{"vdmlogon", true}, {"Autologon", true}},
                   {"vdmlogon/s", "rdpusername/s", "rdppassword/s", "rdpdomain/s"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Answers the next tag dialog that opens: types `text` (unless null) and gives `response`.
struct Answer {
    const char *text;
    gint response;
    bool seen = false;
    bool entrySensitive = false;
    bool okSensitive = false;
    std::string shownText;
};

// Runs from a timeout while the click handler is still inside the tag dialog; it scans visible
// toplevels for one named "dialogadvcmd", records its state, types the text and sends the
// response.
gboolean AnswerTagDialog(gpointer data) {
    auto *answer = static_cast<Answer *>(data);
    GList *windows = gtk_window_list_toplevels();
    GtkWidget *advcmd = nullptr;
    for (GList *l = windows; l != nullptr; l = l->next)
        if (gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
            g_strcmp0(gtk_widget_get_name(GTK_WIDGET(l->data)), "dialogadvcmd") == 0)
            advcmd = GTK_WIDGET(l->data);
    g_list_free(windows);
    // Not open yet: keep the source so the scan repeats on the next tick.
    if (advcmd == nullptr) return G_SOURCE_CONTINUE;
    GladeXML *tree = glade_get_widget_tree(advcmd);
    GtkWidget *entry = glade_xml_get_widget(tree, "entryadvcmd");
    answer->seen = true;
    answer->entrySensitive = gtk_widget_get_sensitive(entry);
    answer->okSensitive = gtk_widget_get_sensitive(glade_xml_get_widget(tree, "buttonok"));
    answer->shownText = gtk_entry_get_text(GTK_ENTRY(entry));
    // The shown text was read first, so shownText is what the dialog loaded, not what was typed.
    if (answer->text != nullptr) gtk_entry_set_text(GTK_ENTRY(entry), answer->text);
    gtk_dialog_response(GTK_DIALOG(advcmd), answer->response);
    return G_SOURCE_REMOVE;
}

struct TagCase {
    const char *name;
    const char *stored;  // enabled command line in the store, or null for none
    const char *typed;
    gint response;
    // Expected gline afterwards; nullopt means the pointer must stay null, distinct from an empty
    // string.
    std::optional<std::string> gline;  // nullopt: null
};
void PrintTo(const TagCase &c, std::ostream *os) { *os << c.name; }

class TagDialogTest : public HandlerTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(TagDialogTest, KeepsTheTextOnlyOnOk) {
    const TagCase &c = GetParam();
    if (c.stored != nullptr) {
        std::u16string text;
        // Each byte is widened to one char16_t, which holds for the ASCII texts used in these
        // cases.
        for (const char *p = c.stored; *p; ++p) text += static_cast<char16_t>(*p);
        StoreBytes(CommandRecord(1, text), TESSEL_CLASS, CMDLINE_SUBCLASS);
    }
    ASSERT_NE(nullptr, Built());
    Answer answer{c.typed, c.response, false, false, false, {}};
    // The answer is queued before the click because the test expects the click to return only once
    // the dialog has been answered.
    const guint source = g_timeout_add(20, AnswerTagDialog, &answer);
    gtk_button_clicked(GTK_BUTTON(W("buttonadvcmd")));
    // If the dialog never appeared the source is removed, so it cannot fire later with a pointer
    // to this test's stack variable.
    if (!answer.seen) g_source_remove(source);
    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(c.stored ? c.stored : "", answer.shownText);
    EXPECT_TRUE(answer.entrySensitive && answer.okSensitive);
    const char *gline = GetstcmdData()->gline;
    if (c.gline) {
        ASSERT_NE(nullptr, gline);
        EXPECT_EQ(*c.gline, gline);
    } else {
        EXPECT_EQ(nullptr, gline);
    }
    // Opening the dialog marks the main dialog changed, whatever the answer.
    EXPECT_TRUE(Sensitive("applybutton1"));
    // The tag dialog is gone.
    GList *windows = gtk_window_list_toplevels();
    for (GList *l = windows; l != nullptr; l = l->next)
        EXPECT_STRNE("dialogadvcmd", gtk_widget_get_name(GTK_WIDGET(l->data)));
    g_list_free(windows);
}

// Cancel and window close leave gline as stored (null when nothing was stored); only OK replaces
// it, and an empty typed text on OK gives "" rather than null.
INSTANTIATE_TEST_SUITE_P(
    Answers, TagDialogTest,
    ::testing::Values(TagCase{"CancelKeepsNull", nullptr, "typed", GTK_RESPONSE_CANCEL, std::nullopt},
                      TagCase{"CancelKeepsStored", "dept-7", "typed", GTK_RESPONSE_CANCEL, "dept-7"},
                      TagCase{"OkTakesTyped", "dept-7", "lab", GTK_RESPONSE_OK, "lab"},
                      TagCase{"OkEmptyIsEmptyNotNull", "dept-7", "", GTK_RESPONSE_OK, ""},
                      TagCase{"WindowCloseKeeps", "dept-7", "typed", GTK_RESPONSE_DELETE_EVENT,
                              "dept-7"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HandlerTest, LockedTagCannotBeOpenedNorConfirmed) {
    // kDeviceImposed marks the stored command record as locked by the device.
    StoreBytes(CommandRecord(1, u"dept-7"), TESSEL_CLASS, CMDLINE_SUBCLASS, kDeviceImposed);
    ASSERT_NE(nullptr, Built());
    EXPECT_FALSE(Sensitive("buttonadvcmd"));
    EXPECT_FALSE(Sensitive("checkbuttonadvcmd"));
    // Built for a locked record, the tag dialog shows the text but takes no input.
    GladeXML *tree = glade_xml_new(path.c_str(), "dialogadvcmd", nullptr);
    ASSERT_NE(nullptr, tree);
    GtkWidget *advcmd = create_dialogadvcmd(tree, FALSE, GetstcmdData()->gline);
    ASSERT_NE(nullptr, advcmd);
    EXPECT_EQ("dept-7", std::string(gtk_entry_get_text(GTK_ENTRY(glade_xml_get_widget(tree, "entryadvcmd")))));
    EXPECT_FALSE(gtk_widget_get_sensitive(glade_xml_get_widget(tree, "entryadvcmd")));
    EXPECT_FALSE(gtk_widget_get_sensitive(glade_xml_get_widget(tree, "buttonok")));
    // The dialog is destroyed before its tree is released.
    gtk_widget_destroy(advcmd);
    g_object_unref(tree);
}

// A tag dialog that cannot be loaded, or a handler without its tree, is reported and changes
// nothing.
TEST_F(HandlerTest, MissingTreesAreReportedNotFollowed) {
    ASSERT_NE(nullptr, Built());
    // A known value makes any change by the failing handler visible.
    g_free(GetstcmdData()->gline);
    GetstcmdData()->gline = g_strdup("kept");
    LogCapture log;
    // The path passed as user data does not exist, so the tag dialog cannot be loaded.
    on_buttonadvcmd_clicked(nullptr, const_cast<char *>("/nonexistent/tessel_setup.glade"));
    EXPECT_TRUE(log.Contains("cannot load the dialog \"dialogadvcmd\"")) << log.Joined();
    EXPECT_STREQ("kept", GetstcmdData()->gline);
    // With null user data the handler has no tree to work from and must only report it.
    on_checkbuttonfullscreen_toggled(GTK_TOGGLE_BUTTON(W("checkbuttonfullscreen")), nullptr);
    EXPECT_TRUE(log.Contains("widget tree is missing")) << log.Joined();
    // The main dialog's tree has no "dialogadvcmd" widget, so creating the tag dialog from it
    // returns null and logs.
    EXPECT_EQ(nullptr, create_dialogadvcmd(xml, TRUE, nullptr));
    EXPECT_TRUE(log.Contains("no widget \"dialogadvcmd\"")) << log.Joined();
}

// The preferences button runs the editor on the client's preferences in the user's home, waits
// for it, and marks the dialog changed although no widget changed.
TEST_F(HandlerTest, ConfigButtonRunsTheEditorOnThePreferences) {
    ASSERT_NE(nullptr, Built());
    testenv::TempDir dir;
    // The space in the home path checks that the preferences path reaches the editor as one
    // argument; the log ends each argument with '|', so a split path would show as two parts.
    const std::string bin = dir / "bin", home = dir / "home with space", log = dir / "xedit.log";
    ASSERT_EQ(0, mkdir(bin.c_str(), 0755));
    ASSERT_EQ(0, mkdir(home.c_str(), 0755));
    // The fake editor sleeps 0.3 s before writing, so finding the line right after the click
    // proves the dialog waited for it.
    testenv::WriteFile(bin + "/xedit", "#!/bin/sh\nsleep 0.3\nprintf '%s|' \"$@\" >> '" + log + "'\n");
    ASSERT_EQ(0, chmod((bin + "/xedit").c_str(), 0755));
    // PATH is assumed to be set; HOME may be missing and is then restored as empty.
    const std::string savedPath = getenv("PATH"), savedHome = getenv("HOME") ? getenv("HOME") : "";
    // Prepending bin makes the fake xedit win the PATH lookup; both variables are restored right
    // after the click so later tests see the original environment.
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    gtk_button_clicked(GTK_BUTTON(W("button_config")));
    setenv("PATH", savedPath.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
    // Written before the click returned: the dialog waited for the editor.
    EXPECT_EQ(home + "/.vmware/view-preferences|", testenv::ReadFile(log));
    EXPECT_TRUE(Sensitive("applybutton1"));
}

}  // namespace
