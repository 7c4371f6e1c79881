// Repeated builds under valgrind: nothing definitely or indirectly lost, on every path that
// allocates (the credential service, the RDP logon texts, the sibling's printer entries).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hostapi.h"
#include "testenv.h"
#include "utf16field.h"
#include "vectors_support.h"

namespace {

using namespace vectors;

// The sibling is opened and closed again on every build: the test one with fixed printers,
// and the real stand-in with no print server to ask.
class Leaks : public ::testing::TestWithParam<const char *> {};

TEST_P(Leaks, RepeatedBuildsLoseNothing) {
    testenv::Xvfb screen("1280x1024x24");
    ASSERT_TRUE(screen.running());
    testenv::IsolatedHost host;
    setenv("CUPS_SERVER", "/nonexistent/tessel-test/cups.sock", 1);
    InstallPrinterLibrary(host, GetParam());
    StoreCredentials("carol", "p@ss", "LAB");
    auto vdm = BaseVdmRecord();
    WriteUtf16Field(vdm.stConn.wszConnectionName, "vdm.example.org");
    WriteUtf16Field(vdm.stConn.wszUserName, "alice");
    WriteUtf16Field(vdm.stConn.wszPassword, "secret");
    vdm.stConn.bAutologon = vdm.stConn.bPassthrough = 1;
    vdm.stConn.wPort = 443;
    StoreVdm(vdm);
    auto rdp = BaseRdpRecord();
    rdp.stConn.sRDPData.bUseUserInfo52 = 0;
    rdp.stConn.sRDPData.bLocalPrinters = 1;
    rdp.stConn.sRDPData.usResolution = 1;
    WriteUtf16Field(rdp.stConn.sRDPData.wszUserName, "bob");
    StoreRdp(rdp);
    int status = -1;
    const std::string out = testenv::RunCommand(
        "valgrind -q --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=9 " +
            std::string(TESSEL_LEAKCHECK_PROGRAM) + " 20 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("built 20 of 20"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Siblings, Leaks, ::testing::Values(TESSEL_FAKE_PRINTERS, TESSEL_PRINTER_LIBRARY),
                         [](const auto &info) { return info.index == 0 ? "TestPrinters" : "PrinterStandIn"; });

}  // namespace
