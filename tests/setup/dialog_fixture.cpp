/*
 * Builds the main setup dialog for each test from a description file and reads back what its
 * widgets show. Build loads only the "dialogsetup" subtree, lets InitDialogData set the two
 * editability flags from the isolated store, then passes the tree, path and flags to
 * create_dialogsetup. TearDown undoes all of this and must run before a second Build in the same
 * test. Every reader goes through W, which fails the test with the widget's name when the lookup
 * finds nothing. The fixture's xml, top and dialog pointers, and the command-line record's gline,
 * are the state the calls share.
 */
#include "dialog_fixture.h"

#include "InitDialog.h"
#include "interface.h"
#include "support.h"

namespace setuptest {

std::string StagedGlade() { return TESSEL_STAGED_PLUGINS "/tessel/tessel_setup.glade"; }

void DialogTest::SetUpTestSuite() {
    static bool added = false;
    // SetUpTestSuite runs once for each suite derived from DialogTest, so the static flag keeps
    // the pixmap directory from being added again by a later suite.
    if (!added) add_pixmap_directory(TESSEL_STAGED_PLUGINS "/tessel");
    added = true;
}

GtkWidget *DialogTest::Build(const std::string &glade) {
    path = glade;
    xml = glade_xml_new(path.c_str(), "dialogsetup", nullptr);
    EXPECT_NE(nullptr, xml) << path;
    if (xml == nullptr) return nullptr;
    top = glade_xml_get_widget(xml, "dialogsetup");
    // The weak pointer sets top to null when the widget is destroyed by any path, which the
    // main-loop test checks and which keeps TearDown from destroying it twice.
    if (top != nullptr) g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer *>(&top));
    InitDialogData(&vdmEditable, &rdpEditable);
    // path.data() points into the fixture's own string, which stays unchanged until the next
    // Build.
    dialog = create_dialogsetup(xml, path.data(), vdmEditable, rdpEditable);
    return dialog;
}

void DialogTest::TearDown() {
    CMDLINE_DATA *cmd = GetstcmdData();
    // The record from GetstcmdData outlives the fixture, so its text is freed and cleared here;
    // otherwise the next Build would start with the previous test's command line.
    g_free(cmd->gline);
    cmd->gline = nullptr;
    if (top != nullptr) {
        g_object_remove_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer *>(&top));
        // There is no main loop here for the destroy handlers to end.
        g_signal_handlers_disconnect_matched(top, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             reinterpret_cast<gpointer>(gtk_main_quit), nullptr);
        gtk_widget_destroy(top);
        top = nullptr;
    }
    dialog = nullptr;
    // xml can be set while dialog is null when create_dialogsetup refused the tree, and it is
    // still released here.
    if (xml != nullptr) g_object_unref(xml);
    xml = nullptr;
}

GtkWidget *DialogTest::W(const char *name) const {
    GtkWidget *widget = glade_xml_get_widget(xml, name);
    EXPECT_NE(nullptr, widget) << name;
    return widget;
}

std::string DialogTest::Text(const char *name) const {
    return gtk_entry_get_text(GTK_ENTRY(W(name)));
}

bool DialogTest::Sensitive(const char *name) const { return gtk_widget_get_sensitive(W(name)); }

bool DialogTest::Active(const char *name) const {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(W(name)));
}

int DialogTest::ComboIndex(const char *name) const {
    return gtk_combo_box_get_active(GTK_COMBO_BOX(W(name)));
}

std::vector<std::string> DialogTest::ComboItems(const char *name) const {
    std::vector<std::string> items;
    GtkTreeModel *model = gtk_combo_box_get_model(GTK_COMBO_BOX(W(name)));
    GtkTreeIter iter;
    // Every row of the combo's model is visited and column 0 is read; a row with no text adds an
    // empty string, so the vector keeps one entry per row.
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter)) {
        gchar *text = nullptr;
        gtk_tree_model_get(model, &iter, 0, &text, -1);
        items.emplace_back(text ? text : "");
        g_free(text);
    }
    return items;
}

std::string DialogTest::Title() const {
    const gchar *title = gtk_window_get_title(GTK_WINDOW(W("dialogsetup")));
    return title ? title : "";
}

std::vector<std::string> DialogTest::Shown(const std::vector<const char *> &names) const {
    std::vector<std::string> shown;
    for (const char *name : names) {
        GtkWidget *widget = W(name);
        std::string value;
        // A widget of none of the three kinds keeps an empty value, so a plain button shows as
        // "button_config=/s".
        if (GTK_IS_ENTRY(widget))
            value = gtk_entry_get_text(GTK_ENTRY(widget));
        else if (GTK_IS_TOGGLE_BUTTON(widget))
            value = Active(name) ? "on" : "off";
        else if (GTK_IS_COMBO_BOX(widget))
            value = "#" + std::to_string(ComboIndex(name));
        // For example, a sensitive, active check button "Autologon" gives "Autologon=on/s", and an
        // insensitive combo with row 2 selected gives "comboboxcolors=#2/-".
        shown.push_back(std::string(name) + "=" + value + (Sensitive(name) ? "/s" : "/-"));
    }
    return shown;
}

}  // namespace setuptest
