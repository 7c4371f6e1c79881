#include "callbacks.h"

#include <string>

#include "InitDialog.h"
#include "credrule.h"
#include "hostapi.h"
#include "interface.h"
#include "support.h"
#include "utf16field.h"

// Handlers are connected here, in a fixed order, so that the order in which they run on a
// shared signal does not depend on where each one is written.
void connect_dialogsetup_signals(GladeXML *dialog, gchar *pathname) {
    (void)pathname;  // user data of the handlers that open the tag and rule dialogs
    GtkWidget *dialogsetup = glade_xml_get_widget(dialog, "dialogsetup");
    // Destroying the window, by the window manager or otherwise, ends the dialog phase
    // without saving.
    g_signal_connect(G_OBJECT(dialogsetup), "destroy_event", G_CALLBACK(gtk_main_quit), dialog);
    g_signal_connect(G_OBJECT(dialogsetup), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
}

// ---- The credential rule dialog ----

namespace {

// Each rule text entry and the field it is saved to, in the order of saving.
template <size_t N>
void SaveEntry(GladeXML *dialog, const char *name, WCHAR16 (&field)[N]) {
    GtkWidget *entry = glade_xml_get_widget(dialog, name);
    // The text rule cuts a text that is too long; an entry's text is always valid UTF-8.
    WriteUtf16Field(field, gtk_entry_get_text(GTK_ENTRY(entry)));
}

bool HasRuleControls(GladeXML *dialog) {
    for (const char *name : {"entrydomvar", "entrydomvarmerg", "entryuservarsplit",
                             "entryuservarmerg", "entrypassword"}) {
        if (!GTK_IS_ENTRY(glade_xml_get_widget(dialog, name))) return false;
    }
    return GTK_IS_TOGGLE_BUTTON(glade_xml_get_widget(dialog, "checkbuttonpassword"));
}

std::string EntryText(GladeXML *dialog, const char *name) {
    GtkWidget *widget = glade_xml_get_widget(dialog, name);
    return GTK_IS_ENTRY(widget) ? gtk_entry_get_text(GTK_ENTRY(widget)) : "";
}

void ShowText(GladeXML *dialog, const char *name, const std::string &text) {
    GtkWidget *widget = glade_xml_get_widget(dialog, name);
    if (GTK_IS_ENTRY(widget)) gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
}

const char *FormatMessage(FormatProblem problem) {
    switch (problem) {
    case FormatProblem::None: return "";
    // xgettext:no-c-format
    case FormatProblem::UnsupportedConversion: return _("Use only %s, %[...], %c, %*... and %%");
    case FormatProblem::TooManyParts: return _("At most two parts (two conversions without *)");
    // xgettext:no-c-format
    case FormatProblem::UnfinishedSet: return _("A %[ set lacks its closing ]");
    // xgettext:no-c-format
    case FormatProblem::UnfinishedConversion: return _("A % lacks its conversion");
    }
    return "";
}

// Next to the format entry: why the format assigns no part.
void ShowFormatProblem(GladeXML *dialog, const char *label, FormatProblem problem) {
    GtkWidget *widget = glade_xml_get_widget(dialog, label);
    if (GTK_IS_LABEL(widget)) gtk_label_set_text(GTK_LABEL(widget), FormatMessage(problem));
}

RuleTexts RuleFromDialog(GladeXML *dialog) {
    RuleTexts texts;
    texts.user = EntryText(dialog, "entryuser");
    texts.domain = EntryText(dialog, "entrydomain");
    texts.userFormat = EntryText(dialog, "entryuservarsplit");
    texts.domainFormat = EntryText(dialog, "entrydomvar");
    texts.userTemplate = EntryText(dialog, "entryuservarmerg");
    texts.domainTemplate = EntryText(dialog, "entrydomvarmerg");
    texts.passwordTemplate = EntryText(dialog, "entrypassword");
    GtkWidget *check = glade_xml_get_widget(dialog, "checkbuttonpassword");
    texts.rebuildPassword =
        GTK_IS_TOGGLE_BUTTON(check) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
    return texts;
}

void on_checkbuttonshowpassword_toggled(GtkToggleButton *button, gpointer user_data) {
    GtkWidget *entry = glade_xml_get_widget(static_cast<GladeXML *>(user_data), "entrypasswordfinal");
    if (GTK_IS_ENTRY(entry))
        gtk_entry_set_visibility(GTK_ENTRY(entry), gtk_toggle_button_get_active(button));
}

}  // namespace

void on_button_rule_clicked(GtkButton *button, gpointer user_data) {
    (void)button;
    const auto *path = static_cast<const gchar *>(user_data);
    GladeXML *tree = path != nullptr ? glade_xml_new(path, "dialogrules", nullptr) : nullptr;
    if (tree == nullptr) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "%s: cannot load the dialog \"dialogrules\"\n",
              path != nullptr ? path : "(no description file)");
        return;
    }
    GtkWidget *dialog = create_dialogrules(tree, TRUE);
    if (dialog != nullptr) {
        if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) SaveDialogDataRule(tree);
        gtk_widget_destroy(dialog);
    } else if (GtkWidget *top = glade_xml_get_widget(tree, "dialogrules")) {
        gtk_widget_destroy(top);
    }
    g_object_unref(tree);
}

gboolean SaveDialogDataRule(GladeXML *dialog) {
    // A description without the controls has nothing to save; half a rule is never written.
    if (dialog == nullptr || !HasRuleControls(dialog)) return TRUE;
    auto *record = static_cast<AUTHEN_SCRIPT_SUBCLASS *>(GetISSOData_());
    AUTHEN_SCRIPT &rule = record->stAuthenScript;
    SaveEntry(dialog, "entrydomvar", rule.wszDomainFormatIn);
    SaveEntry(dialog, "entrydomvarmerg", rule.wszDomainFormatOut);
    SaveEntry(dialog, "entryuservarsplit", rule.wszNameFormatIn);
    SaveEntry(dialog, "entryuservarmerg", rule.wszNameFormatOut);
    SaveEntry(dialog, "entrypassword", rule.wszPasswordFormatOut);
    GtkWidget *check = glade_xml_get_widget(dialog, "checkbuttonpassword");
    rule.dwReformatPassword = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)) ? 1 : 0;
    WritePolicy(record, sizeof *record, AUTHEN_SCRIPT_CLASS, AUTHEN_SCRIPT_SUBCLASS_ID, POLICY_WRITE);
    return TRUE;
}

int Test(GladeXML *dialog) {
    if (dialog == nullptr) return 1;
    const RuleTexts texts = RuleFromDialog(dialog);
    const RuleResult result = ApplyRule(texts, HostRuleDevice());
    ShowText(dialog, "entryname1", result.name1);
    ShowText(dialog, "entryname2", result.name2);
    ShowText(dialog, "entrydom1", result.domain1);
    ShowText(dialog, "entrydom2", result.domain2);
    ShowText(dialog, "entryuserfinal", result.user);
    ShowText(dialog, "entrydomfinal", result.domain);
    // The rebuilt password has an entry of its own: the template in "entrypassword" is what OK
    // stores, and must never be replaced by its expansion.
    ShowText(dialog, "entrypasswordfinal", result.password);
    ShowFormatProblem(dialog, "labeluservarsplitmsg", result.userFormatProblem);
    ShowFormatProblem(dialog, "labeldomvarmsg", result.domainFormatProblem);
    return 1;
}

void on_buttonrefresh_clicked(GtkButton *button, gpointer user_data) {
    (void)button;
    Test(static_cast<GladeXML *>(user_data));
}

void connect_dialogrules_signals(GladeXML *dialog) {
    g_signal_connect(G_OBJECT(glade_xml_get_widget(dialog, "buttonrefresh")), "clicked",
                     G_CALLBACK(on_buttonrefresh_clicked), dialog);
    if (GtkWidget *reveal = glade_xml_get_widget(dialog, "checkbuttonshowpassword"))
        g_signal_connect(G_OBJECT(reveal), "toggled", G_CALLBACK(on_checkbuttonshowpassword_toggled),
                         dialog);
}
