// tessel-host as an administrator uses it: usage errors name the problem and write nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hostapi.h"
#include "testenv.h"

namespace {

using testenv::IsolatedHost;

// Runs tessel-host with stderr folded into stdout and hands back the exit status through status.
std::string Host(const std::string &arguments, int *status) {
    return testenv::RunCommand(std::string(TESSEL_HOST_BINARY) + " " + arguments + " 2>&1", status);
}

// Each case gets a fresh isolated host, so the final find, which must print no file at all under
// the store, catches any record or temporary file a rejected command left behind; exit status 2
// marks a usage error.
TEST(TesselHost, BadInputIsAUsageErrorAndWritesNothing) {
    struct Case {
        const char *arguments;
        const char *message;
    };
    // The cases cover bad verbs, numbers and field names, values outside a field's range (65536
    // for wPort, 64 characters where at most 63 fit), empty or misplaced option values, and
    // options a verb does not take.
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
        {"set --source= 1096 2 bSSL=1", "--source needs a value"},
        {"set --source '' 1096 2 bSSL=1", "--source needs a value"},
        {"set 1096 2 bSSL=1 --source", "Missing argument for --source"},
        {"show --source=bogus 1096 2", "not 'bogus'"},
        {"impose --source=user-local 1096 2 bSSL=1", "unknown option '--source=user-local'"},
        {"event --param-byte13= 1", "--param-byte13 needs a value"},
        {"apply --library= 1096", "--library needs a value"},
        {"set -q 1096 2 bSSL=1", "unknown option '-q'"},
        {"show --show-secrets=no 1096 2", "'--show-secrets=no': this option takes no value"},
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
        // 2>/dev/null hides find's complaint when the store folder was never created, which also
        // counts as nothing written.
        EXPECT_EQ(testenv::RunCommand("find '" + host.store() + "' -type f 2>/dev/null"), "");
    }
}

TEST(TesselHost, SetShowImposeAndWritable) {
    IsolatedHost host;
    int status = 0;
    // 0x20FB is 8443, which show prints in decimal; the password stays masked unless
    // --show-secrets is given.
    Host("set 1096 2 bAutologon=1 wszConnectionName=vdm.example wszPassword=s3cret wPort=0x20FB",
         &status);
    ASSERT_EQ(status, 0);
    std::string shown = Host("show 1096 2", &status);
    EXPECT_EQ(status, 0);
    // Each source has its own status number in show: 8 for device-local here, then 4 for
    // device-imposed, 2 for user-local and 1 for user-imposed.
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
    // After impose, writable reports the device-imposed lock and exits 1 instead of 0.
    Host("impose 1096 2 bSSL=0", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(Host("writable 1096 2", &status).find("locked (status 4, device-imposed)"),
              std::string::npos);
    EXPECT_EQ(status, 1);
    // The user-imposed record then wins over the device-imposed one in show, and deleting it lets
    // show fall back to device-imposed.
    Host("impose --user 1096 2 bSSL=0", &status);
    EXPECT_NE(Host("show 1096 2", &status).find("from user-imposed (status 1, locked)"),
              std::string::npos);

    Host("delete --source user-imposed 1096 2", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(Host("show 1096 2", &status).find("device-imposed"), std::string::npos);
    // No record of subclass 7 exists, and show exits 1 for that.
    Host("show 1096 7", &status);
    EXPECT_EQ(status, 1);
}

// Both spellings of --source, and an option placed after the field assignments, reach user-local:
// both sets land in one record holding wPort 1 and bSSL 1, and list shows no device-local entry.
TEST(TesselHost, OptionValuesMayFollowAnEqualsSignOrStandApart) {
    IsolatedHost host;
    int status = 0;
    Host("set --source=user-local 1096 2 wPort=1", &status);
    EXPECT_EQ(status, 0);
    Host("set 1096 2 bSSL=1 --source user-local", &status);
    EXPECT_EQ(status, 0);
    const std::string shown = Host("show --source user-local 1096 2", &status);
    EXPECT_NE(shown.find("from user-local (status 2)"), std::string::npos) << shown;
    // The field names are padded to a fixed column, so these lines pin both the value and the
    // layout.
    EXPECT_NE(shown.find("stConn.wPort                             1\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("stConn.bSSL                              1\n"), std::string::npos) << shown;
    EXPECT_EQ(Host("list", &status).find("device-local"), std::string::npos) << "nothing went elsewhere";
}

// For each verb, --help must exit 0 and print a usage line of the form tessel-host VERB [OPTION,
// the verb's parameters and one of its options; list has no parameters, and finding an empty
// string always succeeds, so for list only its usage line and --help are checked.
TEST(TesselHost, EveryVerbExplainsItselfWithGLibHelp) {
    struct Case {
        const char *verb;
        const char *parameters;
        const char *option;
    };
    const Case cases[] = {
        {"set", "CLASS SUBCLASS FIELD=VALUE...", "--source=NAME"},
        {"show", "CLASS SUBCLASS", "--show-secrets"},
        {"apply", "CLASS [SUBCLASS...]", "--library=PATH"},
        {"event", "N", "--param-byte13=B"},
        {"list", "", "--help"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.verb);
        IsolatedHost host;
        int status = 0;
        const std::string help = Host(std::string(c.verb) + " --help", &status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(help.find(std::string("tessel-host ") + c.verb + " [OPTION"), std::string::npos) << help;
        EXPECT_NE(help.find(c.parameters), std::string::npos) << help;
        EXPECT_NE(help.find(c.option), std::string::npos) << help;
    }
}

// With wszcmd=abc, list shows 28 bytes, 12 more than the 16 that header.dwLength counts, and
// dwlencmd holds 4 for the three characters.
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

// apply runs once before install and again after the records are set; the second run rewrites the
// agent configuration in place: TAG becomes dept from wszcmd of subclass 4, PERSIST goes from 0 to
// 1 with bEnable of subclass 5, and the server line stays as it was.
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
    // The user-only apply of class 5192 reports its own result through ApplyUserOnlyPolicy.
    EXPECT_NE(Host("apply --user-only 5192", &status).find("ApplyUserOnlyPolicy(5192) = 0x10000001"),
              std::string::npos);
}

}  // namespace

namespace {

// The credential service as a connection meets it: passthrough on, the stored credentials
// rewritten by the stored rule.
TEST(TesselHost, ArgvHandsOverCredentialsRewrittenByTheRule) {
    // Needs a running X server from Xvfb; the registry name THIN-07 set below is what
    // %NETBIOS_NAME% expands to in the rules.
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

    // The cases run in order against one record, so each rule keeps the fields that the cases
    // before it set.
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
    // Trace of the second case: %[^@]@%s splits john@sales into Name1 john and Name2 sales,
    // %Name2%\%Name1% gives sales\john, and %[^.] cuts corp.example to corp, which the first
    // case's %Domain1% output passes on; the password stays as typed until the third case sets
    // dwReformatPassword, then reads john-THIN-07.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        // In the last case %d matches nothing in john@sales, so Name1 and Name2 stay empty: the
        // user comes out as a lone backslash and the password as -THIN-07, while the domain rule
        // is unchanged.
        Host(std::string("set 1035 12 ") + c.rule, &status);
        ASSERT_EQ(status, 0);
        // argv prints the connection's argument list one item per line, indented two spaces, with
        // each option on the line before its value.
        const std::string out = Host("argv --show-secrets", &status);
        ASSERT_EQ(status, 0) << out;
        const std::string expected = std::string("  -u\n  ") + c.user + "\n  -p\n  " + c.password +
                                     "\n  -d\n  " + c.domain + "\n";
        EXPECT_NE(out.find(expected), std::string::npos) << out;
    }
}

// Values are files under registry/80000002/Ident in the store; before anything is stored,
// Ident\Name reads as the machine's host name.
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
    // Missing arguments and the --source option are usage errors with status 2; an absent value, a
    // key that climbs out with .. and a value name holding a slash fail with status 1.
    for (const Bad &b : bad) {
        Host(b.arguments, &status);
        EXPECT_EQ(status, b.status) << b.arguments;
    }
    // A FIFO where a value should be is no value, and does not block the reader.
    const std::string fifo = host.store() + "/registry/80000002/Ident/Name";
    // No timeout wraps this run, so a reader that opened the FIFO and waited for a writer would
    // hang the test itself; it must instead report no value and exit 1.
    ASSERT_EQ(0, unlink(fifo.c_str()));
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    Host("registry Ident Name", &status);
    EXPECT_EQ(status, 1);
}

}  // namespace

namespace {

// A store like one in use: the installation record, both connection records with a password,
// a tag with a double-byte character, an imposed switch, a user's local record, the device's
// credentials (kept as bytes the field tables do not describe exactly) and the keyboard record.
void SeedStore() {
    // Every command must exit 0; the password holds a leading space, a backslash, = and #, and the
    // tag holds a three-byte UTF-8 character, so the dump has to escape them and load has to
    // restore them.
    const char *commands[] = {
        "install",
        "set 1096 2 bAutologon=1 wszConnectionName=vdm.example wszUserName=alice "
        "'wszPassword= s3cret\\ with = and #' wPort=8443",
        "set 1096 3 bAutomaticLogon=1 usResolution=1 uDesktopWidth=1024 uDesktopHeight=768",
        "set 1096 4 bEnable=1 wszcmd='dept \xE4\xB9\x97'",
        "impose 1096 5 bEnable=1",
        "set --source user-local 1096 2 bSSL=1",
        "credentials alice pw dom",
        "set 101 8 bEnable=1 dwNumberOfLanguages=2 LanguagesArray[1].dwLanguageID=12",
    };
    for (const char *command : commands) {
        int status = 0;
        const std::string output = Host(command, &status);
        ASSERT_EQ(status, 0) << command << "\n" << output;
    }
    // Another plug-in's record, and one of ours that is longer than its fields.
    uint8_t other[5] = {1, 2, 3, 0, 0xFF};
    // The last argument picks the source: 8 puts this 5-byte record of an unknown class in
    // device-local, and 2 puts the 24-byte record below in user-local, as the dump groups show.
    ASSERT_EQ(WritePolicy(other, sizeof other, 7, 7, 8), 0u);
    // These 24 bytes are more than subclass 5's fields describe, so the dump keeps the record as a
    // hex payload.
    uint8_t longer[24] = {};
    longer[12] = 1;
    ASSERT_EQ(WritePolicy(longer, sizeof longer, 1096, 5, 2), 0u);
}

// The main job's demo device.
void SeedDemoStore() {
    int status = 0;
    // The shell expands $TESSEL_POLICY_STORE when the command runs, so the script gets the binary
    // and whichever store that variable names at that moment; a non-zero exit fails with the
    // script's output.
    const std::string output = testenv::RunCommand(std::string("bash '") + TESSEL_DEMO_STORE_SCRIPT + "' '" +
                                                       TESSEL_HOST_BINARY + "' \"$TESSEL_POLICY_STORE\" 2>&1",
                                                   &status);
    ASSERT_EQ(status, 0) << output;
}

// Every record file below the store, by its path inside the store, with its bytes.
std::map<std::string, std::string> RecordFiles(const std::string &store) {
    std::map<std::string, std::string> files;
    // Paths come from find relative to the store, as ./device-local/NAME, sorted; a missing store
    // makes cd fail and leaves the map empty. Comparing two such maps checks both the set of files
    // and every byte.
    const std::string list = testenv::RunCommand("cd '" + store + "' && find . -name '*.rec' | sort");
    std::istringstream names(list);
    for (std::string name; std::getline(names, name);) files[name] = testenv::ReadFile(store + "/" + name);
    return files;
}

}  // namespace

// Each case seeds one host, dumps it to a file in dir, which outlives both hosts, and records
// every record file; the seeded host ends with its block before fresh is made, and then load and a
// second dump must give back the same text and the same files.
TEST(TesselHost, DumpThenLoadIntoAnEmptyStoreGivesTheSameRecords) {
    struct Case {
        const char *name;
        void (*seed)();
        size_t records;
        std::vector<std::string> shown;  // lines the dump holds
    };
    const Case cases[] = {
        {"the demo device", SeedDemoStore, 5,
         {"[device-local 1096 4]\n", "stData.wszcmd=branch-office-12\n", "[device-imposed 1096 5]\n"}},
        {"a store with everything", SeedStore, 10,
         {"[device-local 1096 2]\n", "stConn.wszPassword=\\ss3cret\\\\ with = and #\n",
          "LanguagesArray.1.dwLanguageID=12\n", "[device-local 49154 3]\npayload=",
          "# unknown record, 5 bytes\n[device-local 7 7]\npayload=01020300ff\n",
          "[user-local 1096 5]\npayload=05000000000000000c00000001"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testenv::TempDir dir;
        std::string first;
        std::map<std::string, std::string> original;
        {
            IsolatedHost host;
            c.seed();
            int status = 0;
            Host(std::string("dump --output '") + (dir / "backup.ini") + "'", &status);
            ASSERT_EQ(status, 0);
            first = testenv::ReadFile(dir / "backup.ini");
            original = RecordFiles(host.store());
        }
        ASSERT_EQ(original.size(), c.records);
        for (const std::string &line : c.shown) EXPECT_NE(first.find(line), std::string::npos) << line << "\n" << first;

        IsolatedHost fresh;
        int status = 0;
        const std::string loaded = Host(std::string("load '") + (dir / "backup.ini") + "'", &status);
        EXPECT_EQ(status, 0) << loaded;
        EXPECT_EQ(Host("dump", &status), first);
        EXPECT_EQ(RecordFiles(fresh.store()), original) << "every record file byte for byte";
    }
}

// Groups are collected from the lines starting with [ and must match in order: dump 1096 2 lists
// user-local before device-local, and a class and subclass with no record, 7 8, gives no group but
// still exits 0.
TEST(TesselHost, DumpSelectsByClassSubclassAndSourceAndKeepsItsFilePrivate) {
    IsolatedHost host;
    SeedStore();
    struct Case {
        const char *arguments;
        std::vector<std::string> groups;
    };
    const Case cases[] = {
        {"dump 1096 2", {"[user-local 1096 2]", "[device-local 1096 2]"}},
        {"dump --source user-local", {"[user-local 1096 2]", "[user-local 1096 5]"}},
        {"dump --source=device-imposed 1096", {"[device-imposed 1096 5]"}},
        {"dump 7", {"[device-local 7 7]"}},
        {"dump 7 8", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        int status = 0;
        const std::string output = Host(c.arguments, &status);
        EXPECT_EQ(status, 0);
        std::vector<std::string> groups;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] == '[') groups.push_back(line);
        EXPECT_EQ(groups, c.groups) << output;
    }
    // Created private even under a permissive umask, and so is one that replaces a readable file.
    testenv::TempDir dir;
    testenv::WriteFile(dir / "old.ini", "readable\n");
    // umask 000 strips no permission bits, and old.ini already exists, so both the create path and
    // the replace path must end with mode 0600.
    for (const char *name : {"new.ini", "old.ini"}) {
        SCOPED_TRACE(name);
        int status = 0;
        testenv::RunCommand("umask 000; " + std::string(TESSEL_HOST_BINARY) + " dump --output '" + (dir / name) + "'",
                            &status);
        EXPECT_EQ(status, 0);
        struct stat st {};
        ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

// Overwriting the 1096 5 record with seven bytes of text damages it; dump still writes the intact
// 1096 2 group, names the damaged file, says it was left out and exits 1.
TEST(TesselHost, ADumpThatLeavesOutADamagedRecordSaysSo) {
    IsolatedHost host;
    int status = 0;
    Host("set 1096 2 bSSL=1", &status);
    Host("set 1096 5 bEnable=1", &status);
    testenv::WriteFile(host.store() + "/device-local/1096.5.rec", "garbage");
    const std::string output = Host("dump", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("[device-local 1096 2]"), std::string::npos) << output;
    EXPECT_NE(output.find("1096.5.rec"), std::string::npos) << output;
    EXPECT_NE(output.find("the dump leaves out the record files named above"), std::string::npos) << output;
}

// load checks the whole file first: one bad line anywhere and the store stays as it was.
TEST(TesselHost, LoadNamesTheBadLineAndWritesNothing) {
    struct Case {
        const char *name;
        const char *file;
        const char *message;
    };
    const Case cases[] = {
        {"bad value", "[device-local 1096 2]\nbSSL=1\nwPort=70000\n",
         "line 3: bad value '70000' for stConn.wPort"},
        {"unknown field", "# a comment\n[device-local 1096 2]\nbSSl=1\n", "line 3: VDMCONNECTIONINFO_POLICY has no field 'bSSl'"},
        {"bad source", "[device-local 1096 5]\nbEnable=1\n[elsewhere 1096 2]\nbSSL=1\n",
         "line 3: bad group [elsewhere 1096 2]"},
        {"bad class", "[device-local 10x96 2]\nbSSL=1\n", "line 1: bad group [device-local 10x96 2]"},
        {"unknown record with fields", "[device-local 7 7]\nx=1\n", "line 2: [device-local 7 7] is no record"},
        {"odd hex", "[device-local 7 7]\npayload=abc\n", "line 2: bad value for payload"},
        {"repeated key", "[device-local 1096 2]\nbSSL=1\nbSSL=0\n", "line 3: bSSL repeats line 2"},
        {"repeated group", "[device-local 1096 2]\nbSSL=1\n\n[device-local 1096 2]\n", "line 4: group [device-local 1096 2] repeats line 1"},
        {"not a key", "[device-local 1096 2]\nbSSL\n", "line 2: neither a [group]"},
        {"key before any group", "bSSL=1\n", "line 1: neither a [group]"},
        {"text too long", "[device-local 1096 2]\nwszPassword=0123456789012345678901234567890123456789012345678901234567890123\n",
         "line 2: value for stConn.wszPassword too long"},
        {"not UTF-8", "[device-local 1096 2]\nbSSL=1\nwszDomain=a\xFF\n", "line 3: not UTF-8 text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedHost host;
        int status = 0;
        Host("set 1096 2 bSSL=0 wPort=1", &status);
        const auto before = RecordFiles(host.store());
        testenv::TempDir dir;
        testenv::WriteFile(dir / "bad.ini", c.file);
        const std::string output = Host("load '" + (dir / "bad.ini") + "'", &status);
        // Status 2 marks a rejected file, as it does for command-line usage errors.
        EXPECT_EQ(status, 2);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_NE(output.find("nothing was written"), std::string::npos) << output;
        EXPECT_EQ(RecordFiles(host.store()), before);
    }
}
