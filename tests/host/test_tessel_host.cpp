// tessel-host as an administrator uses it: usage errors name the problem and write nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testenv.h"

namespace {

using testenv::IsolatedHost;

std::string Host(const std::string &arguments, int *status) {
    return testenv::RunCommand(std::string(TESSEL_HOST_BINARY) + " " + arguments + " 2>&1", status);
}

TEST(TesselHost, BadInputIsAUsageErrorAndWritesNothing) {
    struct Case {
        const char *arguments;
        const char *message;
    };
    const Case cases[] = {
        {"frobnicate", "unknown verb 'frobnicate'"},
        {"set 10x96 2 bSSL=1", "bad class '10x96'"},
        {"set 1096 -2 bSSL=1", "bad subclass '-2'"},
        {"set 1096 9 bSSL=1", "no known record at class 1096 subclass 9"},
        {"set 1096 2 bSSl=1", "has no field 'bSSl'"},
        {"set 1096 2 bSSL", "expected FIELD=VALUE"},
        {"set 1096 2 bSSL=1 wPort=65536", "bad value '65536' for stConn.wPort"},
        {"set 1096 2 bSSL=1 wPort=12a", "bad value '12a'"},
        {"set 1096 2 bSSL=-1", "bad value '-1'"},
        {"set 1096 3 arReserved=0102", "8 hexadecimal digits"},
        {"set 1096 2 wszPassword=0123456789012345678901234567890123456789012345678901234567890123",
         "too long: 64 UTF-16 units, at most 63"},
        {"set --source elsewhere 1096 2 bSSL=1", "--source needs one of"},
        {"set --force 1096 2 bSSL=1", "unknown option '--force'"},
        {"set 1096", "expected CLASS SUBCLASS and at least one FIELD=VALUE"},
        {"show 1096", "expected CLASS SUBCLASS"},
        {"apply", "expected CLASS"},
        {"apply 1096 0", "bad subclass '0'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        IsolatedHost host;
        int status = 0;
        const std::string output = Host(c.arguments, &status);
        EXPECT_EQ(status, 2);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_EQ(testenv::RunCommand("find '" + host.store() + "' -type f 2>/dev/null"), "");
    }
}

TEST(TesselHost, SetShowImposeAndWritable) {
    IsolatedHost host;
    int status = 0;
    Host("set 1096 2 bAutologon=1 wszConnectionName=vdm.example wszPassword=s3cret wPort=0x20FB",
         &status);
    ASSERT_EQ(status, 0);
    std::string shown = Host("show 1096 2", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(shown.find("from device-local (status 8)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"vdm.example\""), std::string::npos);
    EXPECT_NE(shown.find("8443"), std::string::npos);
    EXPECT_EQ(shown.find("s3cret"), std::string::npos) << "secrets are masked";
    EXPECT_NE(Host("show --show-secrets 1096 2", &status).find("\"s3cret\""), std::string::npos);

    // A second set keeps the fields it does not name.
    Host("set 1096 2 bSSL=1", &status);
    EXPECT_NE(Host("show 1096 2", &status).find("\"vdm.example\""), std::string::npos);

    EXPECT_NE(Host("writable 1096 2", &status).find("writable"), std::string::npos);
    EXPECT_EQ(status, 0);
    Host("impose 1096 2 bSSL=0", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(Host("writable 1096 2", &status).find("locked (status 4, device-imposed)"),
              std::string::npos);
    EXPECT_EQ(status, 1);
    Host("impose --user 1096 2 bSSL=0", &status);
    EXPECT_NE(Host("show 1096 2", &status).find("from user-imposed (status 1, locked)"),
              std::string::npos);

    Host("delete --source user-imposed 1096 2", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(Host("show 1096 2", &status).find("device-imposed"), std::string::npos);
    Host("show 1096 7", &status);
    EXPECT_EQ(status, 1);
}

TEST(TesselHost, CommandLineRecordIsSizedByItsText) {
    IsolatedHost host;
    int status = 0;
    Host("set 1096 4 bEnable=1 wszcmd=abc", &status);
    ASSERT_EQ(status, 0);
    const std::string listed = Host("list", &status);
    EXPECT_NE(listed.find("subclass 4          28 bytes"), std::string::npos) << listed;
    const std::string shown = Host("show 1096 4", &status);
    EXPECT_NE(shown.find("stData.dwlencmd                          4"), std::string::npos) << shown;
    EXPECT_NE(shown.find("header.dwLength                          16"), std::string::npos) << shown;
}

TEST(TesselHost, InstallThenApplyEditsTheAgentConfiguration) {
    IsolatedHost host;
    host.WriteSystemFile("/etc/ocsinventory-agent/ocsinventory-agent.cfg",
                         "server=inv\nTAG=old\nPERSIST=0;\n");
    int status = 0;
    EXPECT_NE(Host("apply 1096 4", &status).find("ApplyPolicy(1096) = 0x1"), std::string::npos);
    Host("install", &status);
    Host("set 1096 4 bEnable=1 wszcmd=dept", &status);
    Host("set 1096 5 bEnable=1", &status);
    EXPECT_NE(Host("apply 1096 4 5", &status).find("ApplyPolicy(1096) = 0x30000001"), std::string::npos);
    EXPECT_EQ(host.ReadSystemFile("/etc/ocsinventory-agent/ocsinventory-agent.cfg"),
              "server=inv\nTAG=dept\nPERSIST=1;\n");
    EXPECT_NE(Host("apply --user-only 5192", &status).find("ApplyUserOnlyPolicy(5192) = 0x10000001"),
              std::string::npos);
}

}  // namespace

namespace {

// The credential service as a connection meets it: passthrough on, the stored credentials
// rewritten by the stored rule.
TEST(TesselHost, ArgvHandsOverCredentialsRewrittenByTheRule) {
    IsolatedHost host;
    testenv::Xvfb xvfb("1024x768x24");
    ASSERT_TRUE(xvfb.running());
    int status = 0;
    Host("set 1096 2 stConn.bAutologon=1 stConn.bPassthrough=1", &status);
    ASSERT_EQ(status, 0);
    Host("credentials 'john@sales' 'typed pw' 'corp.example'", &status);
    ASSERT_EQ(status, 0);
    Host("registry Ident Name=THIN-07", &status);
    ASSERT_EQ(status, 0);

    struct Case {
        const char *rule;  // fields given to "set 1035 12"
        const char *user, *password, *domain;
    } cases[] = {
        // A record set from nothing starts all zero: first the rule every device starts with.
        {"'stAuthenScript.wszNameFormatIn=%s' 'stAuthenScript.wszDomainFormatIn=%s' "
         "'stAuthenScript.wszNameFormatOut=%Name1%' 'stAuthenScript.wszDomainFormatOut=%Domain1%'",
         "john@sales", "typed pw", "corp.example"},
        {"'stAuthenScript.wszNameFormatIn=%[^@]@%s' 'stAuthenScript.wszNameFormatOut=%Name2%\\%Name1%' "
         "'stAuthenScript.wszDomainFormatIn=%[^.]' 'stAuthenScript.wszPasswordFormatOut=%Name1%-%NETBIOS_NAME%'",
         "sales\\john", "typed pw", "corp"},
        // The password is rebuilt only when the rule says so.
        {"stAuthenScript.dwReformatPassword=1", "sales\\john", "john-THIN-07", "corp"},
        // A refused format assigns no part.
        {"'stAuthenScript.wszNameFormatIn=%d'", "\\", "-THIN-07", "corp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        Host(std::string("set 1035 12 ") + c.rule, &status);
        ASSERT_EQ(status, 0);
        const std::string out = Host("argv --show-secrets", &status);
        ASSERT_EQ(status, 0) << out;
        const std::string expected = std::string("  -u\n  ") + c.user + "\n  -p\n  " + c.password +
                                     "\n  -d\n  " + c.domain + "\n";
        EXPECT_NE(out.find(expected), std::string::npos) << out;
    }
}

TEST(TesselHost, RegistryVerbSetsAndShowsValues) {
    IsolatedHost host;
    int status = 0;
    // With nothing stored the device's name is the machine's host name.
    EXPECT_EQ(Host("registry Ident Name", &status), "Ident\\Name = " + testenv::RunCommand("hostname | tr -d '\\n'") + "\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Host("registry Ident Name=THIN-07", &status), "Ident\\Name = THIN-07\n");
    EXPECT_EQ(Host("registry Ident Name", &status), "Ident\\Name = THIN-07\n");

    struct Bad {
        const char *arguments;
        int status;
    } bad[] = {
        {"registry", 2},
        {"registry Ident", 2},
        {"registry Ident Other", 1},
        {"registry ../up Name=x", 1},
        {"registry Ident a/b=x", 1},
        {"registry --source device-local Ident Name", 2},
    };
    for (const Bad &b : bad) {
        Host(b.arguments, &status);
        EXPECT_EQ(status, b.status) << b.arguments;
    }
    // A FIFO where a value should be is no value, and does not block the reader.
    const std::string fifo = host.store() + "/registry/80000002/Ident/Name";
    ASSERT_EQ(0, unlink(fifo.c_str()));
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    Host("registry Ident Name", &status);
    EXPECT_EQ(status, 1);
}

}  // namespace
