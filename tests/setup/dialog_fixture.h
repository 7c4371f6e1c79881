// Builds the main dialog from the staged description against the isolated store, and reads
// back what its widgets show.
#ifndef TESSEL_TESTS_SETUP_DIALOG_FIXTURE_H
#define TESSEL_TESTS_SETUP_DIALOG_FIXTURE_H

#include <glade/glade.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "setup_fixture.h"

namespace setuptest {

// The description file as the build stages it.
std::string StagedGlade();

class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void TearDown() override;

    // Loads the model and builds the dialog from `glade`; null when construction refuses.
    GtkWidget *Build(const std::string &glade = StagedGlade());
    GtkWidget *W(const char *name) const;

    // "name=value/sensitive" for each widget: an entry's text, "on"/"off" for a check button,
    // "#index" for a combo box, nothing for other widgets; "s" or "-" for its sensitivity.
    std::vector<std::string> Shown(const std::vector<const char *> &names) const;
    std::string Text(const char *name) const;
    bool Sensitive(const char *name) const;
    bool Active(const char *name) const;
    int ComboIndex(const char *name) const;
    std::vector<std::string> ComboItems(const char *name) const;
    std::string Title() const;

    testenv::IsolatedHost host;
    GladeXML *xml = nullptr;
    GtkWidget *dialog = nullptr;
    GtkWidget *top = nullptr;  // the description's "dialogsetup" while it lives
    gboolean vdmEditable = FALSE;
    gboolean rdpEditable = FALSE;
    std::string path;
};

}  // namespace setuptest

#endif
