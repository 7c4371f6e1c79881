// The store as tessel-host administers it: concurrent edits, files that are not records, and
// files that must not hang a reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "testenv.h"

namespace {

using testenv::IsolatedHost;

// Runs tessel-host through the shell with stderr folded into stdout, so error messages can be
// matched in the returned text.
std::string Host(const std::string &arguments, int *status = nullptr) {
    return testenv::RunCommand(std::string(TESSEL_HOST_BINARY) + " " + arguments + " 2>&1", status);
}

// The line of `show` output that names the field, or "" when there is none.
std::string FieldLine(const std::string &shown, const std::string &field) {
    const size_t at = shown.find(field);
    if (at == std::string::npos) return "";
    // Without a newline after the field, find returns npos and substr takes the rest of the text;
    // only the first occurrence of the name is looked at.
    return shown.substr(at, shown.find('\n', at) - at);
}

// Each trial deletes the record, then runs two sets of different fields at once in the background
// and waits for both; a set that read the record before the other wrote it and then wrote back its
// own copy would lose the other field.
TEST(StoreVerbs, ConcurrentSetsOfDifferentFieldsKeepBoth) {
    IsolatedHost host;
    const std::string binary = TESSEL_HOST_BINARY;
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        ASSERT_EQ(Host("delete 1096 2"), "deleted class 1096 subclass 2 from device-local\n");
        int status = 0;
        testenv::RunCommand(binary + " set 1096 2 wPort=4711 >/dev/null & " + binary +
                                " set 1096 2 bSSL=1 >/dev/null & wait",
                            &status);
        const std::string shown = Host("show 1096 2", &status);
        ASSERT_EQ(status, 0) << shown;
        EXPECT_NE(FieldLine(shown, "wPort").find(" 4711"), std::string::npos) << shown;
        EXPECT_NE(FieldLine(shown, "bSSL").find(" 1"), std::string::npos) << shown;
    }
}

TEST(StoreVerbs, ListNamesForeignAndLeftoverFiles) {
    IsolatedHost host;
    Host("set 1096 5 bEnable=1");
    const std::string folder = host.store() + "/device-local/";
    const std::string record = testenv::ReadFile(folder + "1096.5.rec");
    // A byte-for-byte copy under a non-canonical name, and a leftover temporary name: list has to
    // classify both by name, since their contents are a valid record.
    testenv::WriteFile(folder + "01096.5.rec", record);
    testenv::WriteFile(folder + "1096.5.rec.tmpQw3rTy", record);
    int status = 0;
    const std::string listed = Host("list", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listed.find("device-local    class 1096   subclass 5"), std::string::npos) << listed;
    EXPECT_NE(listed.find("device-local    01096.5.rec  (foreign file, not a record)"), std::string::npos)
        << listed;
    EXPECT_NE(listed.find("device-local    1096.5.rec.tmpQw3rTy  (temporary file left by a writer)"),
              std::string::npos)
        << listed;

    // After the delete no line may name class 1096, which shows the foreign copy is not read as
    // the record, and the leftover temporary file must be gone too.
    Host("delete 1096 5");
    EXPECT_EQ(Host("list").find("class 1096"), std::string::npos) << "a foreign look-alike is no record";
    EXPECT_EQ(Host("list").find("tmpQw3rTy"), std::string::npos) << "the delete took the leftover";
}

// The imposed record is replaced by a FIFO, whose open for reading would wait for a writer; each
// verb runs under timeout 10, so a hang ends as output lacking the expected text.
TEST(StoreVerbs, AFifoInTheStoreHangsNoVerb) {
    IsolatedHost host;
    Host("impose 1096 2 bSSL=1");
    Host("set --source user-local 1096 2 bSSL=0");
    const std::string imposed = host.store() + "/device-imposed/1096.2.rec";
    ASSERT_EQ(unlink(imposed.c_str()), 0);
    ASSERT_EQ(mkfifo(imposed.c_str(), 0600), 0);
    struct Case {
        const char *arguments;
        const char *expected;
    };
    const Case cases[] = {
        {"list", "not a regular file"},
        {"show 1096 2", "damaged record in device-imposed (status 4, locked)"},
        {"writable 1096 2", "locked (status 4, device-imposed)"},
        {"impose 1096 2 wPort=1", "damaged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string output = testenv::RunCommand(std::string("timeout 10 ") + TESSEL_HOST_BINARY + " " + c.arguments + " 2>&1");
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    }
}

}  // namespace
