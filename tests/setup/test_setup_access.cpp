// The dialogs from the keyboard and through a screen reader: every control that takes input is
// reached by a mnemonic (of its label, or of its own text) and has an accessible name.
#include <gdk/gdkkeysyms.h>

#include <cstdlib>
#include <map>

#include "dialog_fixture.h"
#include "interface.h"

using namespace setuptest;

namespace {

// GAIL, GTK's accessibility module, gives the widgets their accessible objects; GTK loads it at
// start-up when GTK_MODULES names it.
const bool kGail = setenv("GTK_MODULES", "gail", 1) == 0;
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new GtkEnvironment("1280x1024x24", true));

bool TakesInput(GtkWidget *widget) {
    return GTK_IS_ENTRY(widget) || GTK_IS_CHECK_BUTTON(widget) || GTK_IS_SPIN_BUTTON(widget) ||
           GTK_IS_COMBO_BOX(widget);
}

bool HasMnemonic(GtkWidget *widget) {
    if (GTK_IS_CHECK_BUTTON(widget)) {
        GtkWidget *label = gtk_bin_get_child(GTK_BIN(widget));
        if (GTK_IS_LABEL(label) && gtk_label_get_mnemonic_keyval(GTK_LABEL(label)) != GDK_VoidSymbol)
            return true;
    }
    GList *labels = gtk_widget_list_mnemonic_labels(widget);
    bool found = false;
    for (GList *l = labels; l != nullptr; l = l->next)
        found = found || gtk_label_get_mnemonic_keyval(GTK_LABEL(l->data)) != GDK_VoidSymbol;
    g_list_free(labels);
    return found;
}

// "name: what is missing" for every input control of the tree that lacks something.
std::vector<std::string> Unreachable(GladeXML *tree) {
    std::vector<std::string> missing;
    GList *widgets = glade_xml_get_widget_prefix(tree, "");
    for (GList *l = widgets; l != nullptr; l = l->next) {
        GtkWidget *widget = GTK_WIDGET(l->data);
        if (!TakesInput(widget)) continue;
        const std::string name = gtk_widget_get_name(widget);
        if (!HasMnemonic(widget)) missing.push_back(name + ": no mnemonic");
        const gchar *accessible = atk_object_get_name(gtk_widget_get_accessible(widget));
        if (accessible == nullptr || *accessible == '\0') missing.push_back(name + ": no accessible name");
    }
    g_list_free(widgets);
    return missing;
}

TEST_F(DialogTest, EveryInputIsReachedByKeyboardAndNamed) {
    ASSERT_TRUE(kGail);
    ASSERT_NE(nullptr, Build());
    EXPECT_EQ(std::vector<std::string>{}, Unreachable(xml));
    EXPECT_STREQ("Server address", atk_object_get_name(gtk_widget_get_accessible(W("entry_address"))));
    GladeXML *tree = glade_xml_new(path.c_str(), "dialogadvcmd", nullptr);
    ASSERT_NE(nullptr, tree);
    GtkWidget *advcmd = create_dialogadvcmd(tree, TRUE, nullptr);
    ASSERT_NE(nullptr, advcmd);
    EXPECT_EQ(std::vector<std::string>{}, Unreachable(tree));
    gtk_widget_destroy(advcmd);
    g_object_unref(tree);
}

// The mnemonic keys of the labels and buttons shown below `widget`, internal children included.
void CollectMnemonics(GtkWidget *widget, std::vector<std::pair<guint, std::string>> *keys) {
    if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget)) {
        const guint key = gtk_label_get_mnemonic_keyval(GTK_LABEL(widget));
        if (key != GDK_VoidSymbol)
            keys->emplace_back(gdk_keyval_to_lower(key), gtk_label_get_label(GTK_LABEL(widget)));
    }
    if (GTK_IS_NOTEBOOK(widget)) return;  // each page is checked on its own
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget *child, gpointer data) {
                CollectMnemonics(child, static_cast<std::vector<std::pair<guint, std::string>> *>(data));
            },
            keys);
}

// One key press reaches one control: on every page no two labels, and no label and a button of
// the dialog, share a mnemonic key (GTK would only move the focus between them).
TEST_F(DialogTest, MnemonicsOfAPageAndTheButtonsAreDistinct) {
    ASSERT_NE(nullptr, Build());
    std::vector<std::pair<guint, std::string>> buttons;
    CollectMnemonics(GTK_DIALOG(dialog)->action_area, &buttons);
    EXPECT_EQ(3u, buttons.size());
    GtkNotebook *notebook = GTK_NOTEBOOK(W("notebooksetup"));
    for (gint page = 0; page < gtk_notebook_get_n_pages(notebook); ++page) {
        std::vector<std::pair<guint, std::string>> keys = buttons;
        CollectMnemonics(gtk_notebook_get_nth_page(notebook, page), &keys);
        std::map<guint, std::string> seen;
        for (const auto &[key, label] : keys) {
            const auto [at, fresh] = seen.emplace(key, label);
            EXPECT_TRUE(fresh) << "page " << page << ": \"" << label << "\" and \"" << at->second
                               << "\" share " << gdk_keyval_name(key);
        }
    }
}

}  // namespace
