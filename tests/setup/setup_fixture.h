// Fixtures shared by the setup program's tests: a GTK session on a private Xvfb, records
// written into the isolated store, and a capture of the GLib log.
#ifndef TESSEL_TESTS_SETUP_FIXTURE_H
#define TESSEL_TESTS_SETUP_FIXTURE_H

#include <glib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CvPolicyClientData.h"
#include "hostapi.h"
#include "testenv.h"

namespace setuptest {

// Store sources by their status bit: 1 and 4 lock a record, 2 and 8 leave it editable.
enum Source : DWORD { kUserImposed = 1, kUserLocal = 2, kDeviceImposed = 4, kDeviceLocal = 8 };

// Starts Xvfb with `screen` and initialises GTK once for the whole test program. A test
// program registers one of these for itself (GTK cannot be initialised twice).
class GtkEnvironment : public ::testing::Environment {
public:
    GtkEnvironment(std::string screen, bool withComposite)
        : screen_(std::move(screen)), withComposite_(withComposite) {}
    void SetUp() override;
    void TearDown() override { xvfb_.reset(); }

private:
    std::string screen_;
    bool withComposite_;
    std::unique_ptr<testenv::Xvfb> xvfb_;
};

template <typename Record>
void Store(const Record &record, DWORD dwClass, DWORD dwSubClass, DWORD source = kDeviceLocal) {
    ASSERT_EQ(0u, WritePolicy(const_cast<Record *>(&record), sizeof record, dwClass, dwSubClass,
                              source));
}

// Stores raw bytes, for records of variable length.
void StoreBytes(const std::vector<uint8_t> &bytes, DWORD dwClass, DWORD dwSubClass,
                DWORD source = kDeviceLocal);

// A command-line record as a writer would store it: enable flag, dwlencmd = units + 1, text.
std::vector<uint8_t> CommandRecord(BYTE bEnable, const std::u16string &text);

// Fills `count` units of a text field with `unit`, leaving the rest as it is.
void FillUnits(WCHAR16 *field, size_t count, char16_t unit);

// Collects what is logged with no domain at warning level while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    const std::vector<std::string> &warnings() const { return warnings_; }
    bool Contains(const std::string &text) const;
    std::string Joined() const;

private:
    static void Handler(const gchar *domain, GLogLevelFlags level, const gchar *message,
                        gpointer self);
    guint handler_;
    std::vector<std::string> warnings_;
};

}  // namespace setuptest

#endif
