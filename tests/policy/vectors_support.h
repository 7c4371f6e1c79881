// Helpers for the argument vector tests: the host's vectors, stored records, the sibling
// printer library under the test sysroot, and the library's g_print output.
#ifndef TESSEL_TESTS_POLICY_VECTORS_SUPPORT_H
#define TESSEL_TESTS_POLICY_VECTORS_SUPPORT_H

#include <glib.h>

#include <string>
#include <vector>

#include "CvPolicyClientData.h"
#include "testenv.h"

namespace vectors {

constexpr int kHostVectorSize = 128;
constexpr char kPrinterLibrary[] = "/usr/lib/halvex/doc/plugins/rendal/lib0000b5e2.so";

// An array of entries as the host passes it; every entry is released with g_free.
class HostVector {
public:
    HostVector() = default;
    ~HostVector();
    HostVector(const HostVector &) = delete;
    HostVector &operator=(const HostVector &) = delete;
    char **data() { return entries_; }
    // Entries [from, from + count) as texts; a null entry reads "(null)".
    std::vector<std::string> Texts(int from, int count) const;

private:
    char *entries_[kHostVectorSize] = {};
};

// The records as the setup program writes them when its dialog shows the defaults: a secure
// connection, and a full-screen, fitted session at depth 24 with smart cards and the desktop
// client's logon. Printers are off so that no vector depends on a printer library.
VDMCONNECTIONINFO_POLICY BaseVdmRecord();
VDICONNECTIONINFORDP_POLICY BaseRdpRecord();
void StoreVdm(const VDMCONNECTIONINFO_POLICY &record);
void StoreRdp(const VDICONNECTIONINFORDP_POLICY &record);
// A keyboard record (class 101 subclass 8) of `size` bytes holding these languages.
void StoreKeyboard(BYTE enable, DWORD defaultLanguage, const std::vector<DWORD> &languages,
                   DWORD count, size_t size);
// A network credential record as the host keeps it.
void StoreCredentials(const char *user, const char *password, const char *domain);

// The vectors GetVDMFromPolicy builds; desktop excludes argv[0].
struct Built {
    int result = 0;
    int rdpCount = 0;
    std::vector<std::string> desktop;
    std::vector<std::string> rdp;
};
Built BuildVectors();

// The store reads the trace shows, without their status.
std::vector<std::string> Reads(const testenv::IsolatedHost &host);

// Copies a library to the sibling printer library's path under the sysroot.
void InstallPrinterLibrary(const testenv::IsolatedHost &host, const std::string &library);

// Collects g_print output for its lifetime.
class PrintCapture {
public:
    PrintCapture();
    ~PrintCapture();
    const std::string &text() const { return text_; }

private:
    static inline std::string text_;
    GPrintFunc previous_;
};

}  // namespace vectors

#endif
