/*
 * Implements the shared fixtures. The environment starts one Xvfb with the requested screen and
 * only then initialises GTK against it. Storing a record goes through WritePolicy, and any nonzero
 * result fails the test. LogCapture routes warnings with no domain into a vector for as long as it
 * exists.
 */
#include "setup_fixture.h"

#include <gtk/gtk.h>

namespace setuptest {

void GtkEnvironment::SetUp() {
    xvfb_ = std::make_unique<testenv::Xvfb>(screen_, withComposite_);
    // gtk_init_check opens the display, so it must come after Xvfb is running; a failed ASSERT
    // here ends SetUp before GTK is touched.
    ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start";
    int argc = 1;
    char name[] = "setup-test";
    char *args[] = {name, nullptr};
    char **argv = args;
    ASSERT_TRUE(gtk_init_check(&argc, &argv)) << "GTK cannot open " << xvfb_->display();
}

void StoreBytes(const std::vector<uint8_t> &bytes, DWORD dwClass, DWORD dwSubClass, DWORD source) {
    // The bytes are copied so the caller's vector is never handed out through a writable pointer.
    std::vector<uint8_t> copy = bytes;
    ASSERT_EQ(0u, WritePolicy(copy.data(), static_cast<DWORD>(copy.size()), dwClass, dwSubClass,
                              source));
}

std::vector<uint8_t> CommandRecord(BYTE bEnable, const std::u16string &text) {
    // The record is zero-filled at the size given for the text length, so every byte not written
    // below stays zero. For example, u"asset-17" has 8 units: dwlencmd becomes 9 and 16 bytes of
    // text are copied.
    std::vector<uint8_t> bytes(VdmlxcmdRecordSize(static_cast<DWORD>(text.size())), 0);
    bytes[offsetof(VDMLXCMD_POLICY, stData.bEnable)] = bEnable;
    const DWORD units = static_cast<DWORD>(text.size()) + 1;
    memcpy(&bytes[offsetof(VDMLXCMD_POLICY, stData.dwlencmd)], &units, sizeof units);
    memcpy(&bytes[offsetof(VDMLXCMD_POLICY, stData.wszcmd)], text.data(), text.size() * 2);
    return bytes;
}

void FillUnits(WCHAR16 *field, size_t count, char16_t unit) {
    for (size_t i = 0; i < count; ++i) field[i] = unit;
}

LogCapture::LogCapture() {
    // Only warnings with no log domain reach the handler; the destructor removes it, so no
    // callback can reach a destroyed capture.
    handler_ = g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING),
                                 &LogCapture::Handler, this);
}

LogCapture::~LogCapture() { g_log_remove_handler(nullptr, handler_); }

void LogCapture::Handler(const gchar *, GLogLevelFlags, const gchar *message, gpointer self) {
    static_cast<LogCapture *>(self)->warnings_.emplace_back(message ? message : "");
}

bool LogCapture::Contains(const std::string &text) const {
    for (const std::string &warning : warnings_)
        if (warning.find(text) != std::string::npos) return true;
    return false;
}

std::string LogCapture::Joined() const {
    std::string all;
    for (const std::string &warning : warnings_) all += warning + "|";
    return all;
}

}  // namespace setuptest
