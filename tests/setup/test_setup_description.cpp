// The description file: every widget the program and its dialogs look up, of the kind they
// use it as, and the response of every dialog button (linked into the dialog test program,
// whose environment starts GTK).
#include <glade/glade.h>
#include <gtk/gtk.h>

#include <map>
#include <set>

#include "dialog_fixture.h"

using namespace setuptest;

namespace {

// Loads each of the three dialogs by name from the staged description and checks it against two
// tables. kDialogs pairs every widget name with the getter of the type that the widget must be an
// instance of. kResponses gives the set of responses the action-area buttons produce, plus named
// buttons whose response is fixed. DescriptionTest builds only the named dialog's subtree in SetUp
// and fails when the tree or its top widget is missing; TearDown destroys the top and releases the
// tree. Both tests run once for each dialog name.
struct Expected {
    const char *name;
    GType (*type)();
};

// Because the loop compares the function pointer itself, only entries made with TextCombo get the
// text-list check; an entry using gtk_combo_box_get_type would check the type alone.
GType TextCombo() { return GTK_TYPE_COMBO_BOX; }

// The lookups stop at the first missing name of a dialog, since an ASSERT fails inside the loop;
// later entries of that dialog are then not checked.
const std::map<std::string, std::vector<Expected>> kDialogs = {
    {"dialogsetup",
     {{"dialogsetup", gtk_dialog_get_type}, {"entry_address", gtk_entry_get_type},
      {"entryport", gtk_entry_get_type}, {"entry_username", gtk_entry_get_type},
      {"entry_password", gtk_entry_get_type}, {"entry_domain", gtk_entry_get_type},
      {"checkbutton_SSL", gtk_check_button_get_type},
      {"checkbutton_autoconn", gtk_check_button_get_type},
      {"checkbutton_prohib", gtk_check_button_get_type},
      {"checkbutton_autologon", gtk_check_button_get_type},
      {"checkbutton_deviceinfo", gtk_check_button_get_type}, {"buttonadvcmd", gtk_button_get_type},
      {"button_config", gtk_button_get_type}, {"checkbuttonadvcmd", gtk_check_button_get_type},
      {"checkbuttonpersist", gtk_check_button_get_type}, {"image1", gtk_image_get_type},
      {"Autologon", gtk_check_button_get_type}, {"vdmlogon", gtk_check_button_get_type},
      {"rdpdomain", gtk_entry_get_type}, {"rdppassword", gtk_entry_get_type},
      {"rdpusername", gtk_entry_get_type}, {"image2", gtk_image_get_type},
      {"comboboxcolors", TextCombo}, {"entrywidth", gtk_entry_get_type},
      {"entryheight", gtk_entry_get_type}, {"checkbuttonfullscreen", gtk_check_button_get_type},
      {"checkbuttonfit", gtk_check_button_get_type}, {"image3", gtk_image_get_type},
      {"comboboxentrysound", TextCombo}, {"image4", gtk_image_get_type},
      {"checkbuttonsmart", gtk_check_button_get_type},
      {"checkbuttonvideo", gtk_check_button_get_type},
      {"checkbuttonprinters", gtk_check_button_get_type},
      {"checkbuttonport", gtk_check_button_get_type},
      {"checkbuttonclipboard", gtk_check_button_get_type},
      {"checkbuttonstorage", gtk_check_button_get_type}, {"button_rule", gtk_button_get_type},
      {"applybutton1", gtk_button_get_type}}},
    {"dialogadvcmd",
     {{"dialogadvcmd", gtk_dialog_get_type}, {"entryadvcmd", gtk_entry_get_type},
      {"buttonok", gtk_button_get_type}}},
    {"dialogrules",
     {{"dialogrules", gtk_dialog_get_type}, {"imagerule", gtk_image_get_type},
      {"entryuser", gtk_entry_get_type}, {"entrydomain", gtk_entry_get_type},
      {"entryuservarsplit", gtk_entry_get_type}, {"entrydomvar", gtk_entry_get_type},
      {"entryuservarmerg", gtk_entry_get_type}, {"entrydomvarmerg", gtk_entry_get_type},
      {"entrypassword", gtk_entry_get_type}, {"checkbuttonpassword", gtk_check_button_get_type},
      {"buttonrefresh", gtk_button_get_type}, {"entryname1", gtk_entry_get_type},
      {"entryname2", gtk_entry_get_type}, {"entrydom1", gtk_entry_get_type},
      {"entrydom2", gtk_entry_get_type}, {"entryuserfinal", gtk_entry_get_type},
      {"entrydomfinal", gtk_entry_get_type}, {"entrypasswordfinal", gtk_entry_get_type},
      {"checkbuttonshowpassword", gtk_check_button_get_type},
      {"labeluservarsplitmsg", gtk_label_get_type}, {"labeldomvarmsg", gtk_label_get_type}}},
};

// Responses of the buttons in a dialog's action area, and the named buttons that must give one.
struct Responses {
    // The comparison uses a set, so buttons that share a response count once and their order in
    // the action area does not matter.
    std::set<int> all;
    // Maps a widget name to the response it must give; an empty map checks no single button.
    std::map<std::string, int> named;
};

// dialogrules names no button, so only the set of its responses is compared.
const std::map<std::string, Responses> kResponses = {
    {"dialogsetup",
     {{GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, GTK_RESPONSE_APPLY}, {{"applybutton1", GTK_RESPONSE_APPLY}}}},
    {"dialogadvcmd", {{GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL}, {{"buttonok", GTK_RESPONSE_OK}}}},
    {"dialogrules", {{GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL}, {}}},
};

class DescriptionTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // Only the subtree rooted at the dialog named by the parameter is built, so each dialog is
        // checked without the others existing.
        xml = glade_xml_new(StagedGlade().c_str(), GetParam().c_str(), nullptr);
        ASSERT_NE(nullptr, xml);
        top = glade_xml_get_widget(xml, GetParam().c_str());
        ASSERT_NE(nullptr, top);
    }
    void TearDown() override {
        // Both guards are needed because a failed ASSERT in SetUp can leave either pointer null.
        if (top != nullptr) gtk_widget_destroy(top);
        if (xml != nullptr) g_object_unref(xml);
    }
    GladeXML *xml = nullptr;
    GtkWidget *top = nullptr;
};

TEST_P(DescriptionTest, HoldsEveryWidgetOfItsKind) {
    // at() throws for a name with no entry, so every instantiated dialog needs a row in kDialogs.
    for (const Expected &e : kDialogs.at(GetParam())) {
        GtkWidget *widget = glade_xml_get_widget(xml, e.name);
        ASSERT_NE(nullptr, widget) << e.name;
        EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(widget, e.type())) << e.name;
        if (e.type == TextCombo) {
            // A list-store model is taken as the sign that the combo can hold the text items the
            // program adds.
            EXPECT_TRUE(GTK_IS_LIST_STORE(gtk_combo_box_get_model(GTK_COMBO_BOX(widget))))
                << e.name << " takes no text items";
        }
    }
    // Shown only once the program has filled it.
    EXPECT_FALSE(gtk_widget_get_visible(top));
}

TEST_P(DescriptionTest, ButtonsGiveTheirResponses) {
    const Responses &expected = kResponses.at(GetParam());
    GtkDialog *dialog = GTK_DIALOG(top);
    std::set<int> all;
    // Only children of the action area count, so a button that gives a response from elsewhere in
    // the dialog is not in the set.
    GList *buttons = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_action_area(dialog)));
    for (GList *l = buttons; l != nullptr; l = l->next)
        all.insert(gtk_dialog_get_response_for_widget(dialog, GTK_WIDGET(l->data)));
    g_list_free(buttons);
    EXPECT_EQ(expected.all, all);
    for (const auto &[name, response] : expected.named)
        EXPECT_EQ(response, gtk_dialog_get_response_for_widget(dialog, glade_xml_get_widget(xml, name.c_str())))
            << name;
}

// The dialog name itself serves as the test name.
INSTANTIATE_TEST_SUITE_P(Dialogs, DescriptionTest,
                         ::testing::Values("dialogsetup", "dialogadvcmd", "dialogrules"),
                         [](const auto &info) { return info.param; });

}  // namespace
