// The apply entry points: what they read, in which order and with which flags, what they
// return, and what the real sed does to a real agent configuration file.
#include <gtest/gtest.h>

#include <glib.h>
#include <zlib.h>

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gowned.h"
#include "hostapi.h"
#include "tessel_policy.h"
#include "testenv.h"
#include "utf16field.h"

namespace {

using testenv::IsolatedHost;

constexpr char kConfig[] = "/etc/ocsinventory-agent/ocsinventory-agent.cfg";
constexpr char kOriginal[] = "server=http://inv/ocs\nTAG=old\nlogfile=/var/log/ocs\nPERSIST=0;\n";

void Install(bool enabled) {
    INSTALLATION_POLICY_SUBCLASS record{};
    record.stConfig.bEnable = enabled ? 1 : 0;
    WritePolicy(&record, sizeof record, 513, 1096, 8);
}

// Stores a command-line record as the setup program does, with a zero header; the store
// fills the header in.
void StoreTag(const char *tag, BYTE enable, DWORD flags = 8) {
    std::vector<uint8_t> buffer(4096, 0);
    auto *record = reinterpret_cast<VDMLXCMD_POLICY *>(buffer.data());
    record->stData.bEnable = enable;
    const int units = WriteUtf16Field(record->stData.wszcmd, VDMLXCMD_MAX_UNITS + 1, tag);
    ASSERT_GE(units, 0);
    record->stData.dwlencmd = static_cast<DWORD>(units + 1);
    WritePolicy(buffer.data(), VdmlxcmdRecordSize(static_cast<DWORD>(units)), 1096, 4, flags);
}

void StorePersist(BYTE value, DWORD flags = 8) {
    ENABLER_SUBCLASS record{};
    record.stEnabler.bEnable = value;
    WritePolicy(&record, sizeof record, 1096, 5, flags);
}

// Collects g_print output, where the tag writer logs its command.
struct PrintCapture {
    static inline std::string text;
    GPrintFunc previous;
    PrintCapture() : previous(g_set_print_handler([](const gchar *s) { text += s; })) { text.clear(); }
    ~PrintCapture() { g_set_print_handler(previous); }
};

// The host runs in the device's locale; tags reach the shell in its character set.
struct LocaleScope {
    std::string previous;
    explicit LocaleScope(const char *name) : previous(setlocale(LC_ALL, nullptr)) { setlocale(LC_ALL, name); }
    ~LocaleScope() { setlocale(LC_ALL, previous.c_str()); }
};

// Sets environment variables for its lifetime and puts back what was there before.
class EnvScope {
public:
    void Set(const char *name, const std::string &value) {
        const char *old = getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    ~EnvScope() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Collects the warnings logged with no domain.
struct WarningCapture {
    static inline std::string text;
    guint id;
    WarningCapture()
        : id(g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING,
                               [](const gchar *, GLogLevelFlags, const gchar *message, gpointer) {
                                   text += message;
                               },
                               nullptr)) {
        text.clear();
    }
    ~WarningCapture() { g_log_remove_handler(nullptr, id); }
};

// Double-byte locales, built once for the whole run: the system ships their sources, not the
// compiled locales. Each name maps to its folder below LOCPATH, or is absent when localedef
// could not build it (its charmap missing, say).
const std::string *DoubleByteLocales() {
    static testenv::TempDir dir;
    return &dir.path();
}

bool BuildLocale(const char *source, const char *charmap, const std::string &name) {
    const std::string target = *DoubleByteLocales() + "/" + name;
    if (!g_file_test(target.c_str(), G_FILE_TEST_IS_DIR)) {
        // Shift-JIS is not ASCII compatible, so localedef warns and says 1, but builds it.
        testenv::RunCommand(std::string("localedef -i ") + source + " -f " + charmap + " '" + target +
                            "' >/dev/null 2>&1");
    }
    return g_file_test((target + "/LC_CTYPE").c_str(), G_FILE_TEST_EXISTS);
}

std::vector<std::string> ReadsAfterInstallation(const IsolatedHost &host) {
    std::vector<std::string> reads;
    for (const std::string &line : host.TraceLines())
        if (line.rfind("read ", 0) == 0) reads.push_back(line);
    return reads;
}

struct ApplyCase {
    const char *name;
    bool userOnly;
    DWORD dwClass;
    std::vector<WORD> list;  // empty: a null list; otherwise 0 is appended
    int installed;           // -1 none, 0 disabled, 1 enabled
    int result;
    std::vector<std::string> reads;  // trace lines after the installation read
    const char *config;              // expected file afterwards
};

const char kInstallRead[] = "read class=513 subclass=1096 size=1264 flags=12 status=";

std::string Read(DWORD sub, DWORD size, DWORD flags, DWORD status) {
    return "read class=1096 subclass=" + std::to_string(sub) + " size=" + std::to_string(size) +
           " flags=" + std::to_string(flags) + " status=" + std::to_string(status);
}

TEST(Apply, EntryPointsReadWhatTheHostAsksFor) {
    const std::string tagged = "server=http://inv/ocs\nTAG=dept\nlogfile=/var/log/ocs\nPERSIST=0;\n";
    const std::string persisted = "server=http://inv/ocs\nTAG=old\nlogfile=/var/log/ocs\nPERSIST=1;\n";
    const std::string both = "server=http://inv/ocs\nTAG=dept\nlogfile=/var/log/ocs\nPERSIST=1;\n";
    const ApplyCase cases[] = {
        {"device pass, tag", false, 1096, {4}, 1, 0x30000001, {Read(4, 4096, 12, 8)}, tagged.c_str()},
        {"user pass through ApplyPolicy, persist", false, 5192, {5}, 1, 0x30000001,
         {Read(5, 16, 3, 0)}, kOriginal},
        {"full apply", false, 1096, {}, 1, 0x30000001, {Read(4, 4096, 15, 8), Read(5, 16, 15, 8)},
         both.c_str()},
        {"other subclasses only", false, 1096, {2, 3}, 1, 0x30000001, {}, kOriginal},
        {"empty list", false, 1096, {0}, 1, 0x30000001, {}, kOriginal},
        {"wrong class", false, 1097, {4}, 1, 0, {}, kOriginal},
        {"not installed", false, 1096, {}, -1, 1, {}, kOriginal},
        {"installed but disabled", false, 1096, {4}, 0, 1, {}, kOriginal},
        {"user-only, list", true, 5192, {5, 4}, 1, 0x10000001,
         {Read(5, 16, 3, 0), Read(4, 4096, 3, 0)}, kOriginal},
        {"user-only, full", true, 5192, {}, 1, 0x10000001, {Read(4, 4096, 1, 0), Read(5, 16, 15, 8)},
         persisted.c_str()},
        {"user-only refuses the device class", true, 1096, {}, 1, 0, {}, kOriginal},
        {"user-only, not installed", true, 5192, {}, -1, 0, {}, kOriginal},
    };
    for (const ApplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedHost host;
        host.WriteSystemFile(kConfig, kOriginal);
        if (c.installed >= 0) Install(c.installed == 1);
        StoreTag("dept", 1);
        StorePersist(1);
        host.ClearTrace();
        std::vector<WORD> list = c.list;
        if (!list.empty() && list.back() != 0) list.push_back(0);
        void *arg = list.empty() ? nullptr : list.data();
        const int result = c.userOnly ? ApplyUserOnlyPolicy(c.dwClass, arg) : ApplyPolicy(c.dwClass, arg);
        EXPECT_EQ(result, c.result);
        std::vector<std::string> reads = ReadsAfterInstallation(host);
        const bool classAccepted = c.userOnly ? c.dwClass == 5192 : (c.dwClass == 1096 || c.dwClass == 5192);
        if (classAccepted) {
            ASSERT_FALSE(reads.empty());
            EXPECT_EQ(reads.front().rfind(kInstallRead, 0), 0u) << reads.front();
            reads.erase(reads.begin());
        }
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(host.ReadSystemFile(kConfig), c.config);
    }
}

TEST(Apply, RecordsThatDoNotEnableTheTagLeaveTheFileAlone) {
    struct Case {
        const char *name;
        void (*store)();
    };
    const Case cases[] = {
        {"no record", [] {}},
        {"disabled record with text", [] { StoreTag("dept", 0); }},
        // Written below the header size, so the store keeps the zero header length.
        {"zero header length", [] {
             uint8_t tiny[11] = {};
             WritePolicy(tiny, sizeof tiny, 1096, 4, 8);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedHost host;
        host.WriteSystemFile(kConfig, kOriginal);
        Install(true);
        c.store();
        PrintCapture capture;
        WORD list[] = {4, 0};
        EXPECT_EQ(ApplyPolicy(1096, list), 0x30000001);
        EXPECT_EQ(host.ReadSystemFile(kConfig), kOriginal);
        EXPECT_EQ(PrintCapture::text, "");
    }
}

// The store fills the header length on every write, so only a record file it did not write can
// hold an enabled tag with a zero header length: such a tag is not applied.
TEST(Apply, AHandMadeTagRecordWithZeroHeaderLengthIsNotApplied) {
    IsolatedHost host;
    host.WriteSystemFile(kConfig, kOriginal);
    Install(true);
    std::vector<uint8_t> payload(VdmlxcmdRecordSize(4), 0);
    auto *record = reinterpret_cast<VDMLXCMD_POLICY *>(payload.data());
    record->header.dwID = 4;
    record->stData.bEnable = 1;
    record->stData.dwlencmd = 5;
    ASSERT_EQ(WriteUtf16Field(record->stData.wszcmd, 5, "dept"), 4);
    // The container as the store keeps it: magic, format version, class, subclass, payload
    // length and the payload's CRC-32, then the payload.
    const uint32_t head[5] = {1, 1096, 4, static_cast<uint32_t>(payload.size()),
                              static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), payload.data(),
                                                          static_cast<uInt>(payload.size())))};
    std::string file = "TSPR";
    file.append(reinterpret_cast<const char *>(head), sizeof head);
    file.append(reinterpret_cast<const char *>(payload.data()), payload.size());
    testenv::WriteFile(host.store() + "/device-local/1096.4.rec", file);
    // The file is read as a record: with a header length the same file would be applied.
    std::vector<uint8_t> check(4096, 0);
    ASSERT_EQ(ReadPolicy(check.data(), 4096, 1096, 4, 12), 8u) << "hand-made container not accepted";
    PrintCapture capture;
    WORD list[] = {4, 0};
    EXPECT_EQ(ApplyPolicy(1096, list), 0x30000001);
    EXPECT_EQ(host.ReadSystemFile(kConfig), kOriginal);
    EXPECT_EQ(PrintCapture::text, "");
}

TEST(Apply, PersistValuesAreWrittenAsStoredAndRepeatedIdsRepeat) {
    struct Case {
        int stored;  // -1: no record
        const char *line;
    };
    const Case cases[] = {{-1, "PERSIST=0;"}, {0, "PERSIST=0;"}, {1, "PERSIST=1;"}, {255, "PERSIST=255;"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        IsolatedHost host;
        host.WriteSystemFile(kConfig, "PERSIST=7;\nA=1\nxPERSIST=2\n");
        Install(true);
        if (c.stored >= 0) StorePersist(static_cast<BYTE>(c.stored));
        host.ClearTrace();
        WORD list[] = {5, 5, 0};
        EXPECT_EQ(ApplyPolicy(1096, list), 0x30000001);
        EXPECT_EQ(host.ReadSystemFile(kConfig), std::string(c.line) + "\nA=1\n" + c.line + "\n");
        EXPECT_EQ(ReadsAfterInstallation(host).size(), 3u) << "installation, then subclass 5 twice";
    }
}

TEST(Apply, AnOrdinaryTagRunsExactlyTheDocumentedCommand) {
    IsolatedHost host;
    host.WriteSystemFile(kConfig, kOriginal);
    PrintCapture capture;
    SaveCMDLine2script(const_cast<char *>("dept-42_a.b"));
    EXPECT_EQ(PrintCapture::text, "SaveCMDLine2script = sed -i 's/TAG=.*/TAG=dept-42_a.b/g' " +
                                      host.sysroot() + kConfig + "\n");
    EXPECT_EQ(host.ReadSystemFile(kConfig),
              "server=http://inv/ocs\nTAG=dept-42_a.b\nlogfile=/var/log/ocs\nPERSIST=0;\n");
}

// Typed tags reach sed and the shell intact: nothing they hold runs, and every other line stays.
TEST(Apply, TagsWithShellAndSedCharactersAreWrittenLiterally) {
    const char *tags[] = {
        "R&D",
        "a/b/c",
        "back\\slash",
        "it's",
        "'; touch INJECTED; echo '",
        "$(touch INJECTED)",
        "`touch INJECTED`",
        "x' /etc/passwd '",
        "\\1 \\n & \\& //",
        "semi;colon|pipe>redirect<in",
        "caf\xC3\xA9 \xE2\x82\xAC",
        "",
    };
    LocaleScope utf8("C.UTF-8");
    for (const char *tag : tags) {
        SCOPED_TRACE(tag);
        IsolatedHost host;
        host.WriteSystemFile(kConfig, kOriginal);
        const std::string work = host.sysroot();
        Install(true);
        StoreTag(tag, 1);
        PrintCapture capture;
        const GText cwd(g_get_current_dir());
        ASSERT_EQ(chdir(work.c_str()), 0);
        WORD list[] = {4, 0};
        ApplyPolicy(1096, list);
        ASSERT_EQ(chdir(cwd.get()), 0);
        EXPECT_EQ(host.ReadSystemFile(kConfig), "server=http://inv/ocs\nTAG=" + std::string(tag) +
                                                    "\nlogfile=/var/log/ocs\nPERSIST=0;\n");
        EXPECT_FALSE(g_file_test((work + "/INJECTED").c_str(), G_FILE_TEST_EXISTS));
    }
}

// In GBK, BIG5 and Shift-JIS a backslash can be the second byte of a character. sed reads that
// character whole, so an escape placed after the byte would escape the next one instead, end
// the replacement early, and let the rest of the tag run as sed commands, "e" included.
TEST(Apply, DoubleByteTagsAreWrittenLiterallyByTheRealShellAndSed) {
    struct Case {
        const char *source;
        const char *charmap;
        const char *name;
        const char *character;  // UTF-8; its second byte in the charmap is a backslash
    };
    const Case cases[] = {
        {"zh_CN", "GBK", "zh_CN.GBK", "\xE4\xB9\x97"},         // 0x81 0x5C
        {"zh_TW", "BIG5", "zh_TW.BIG5", "\xE8\xA8\xB1"},       // 0xB3 0x5C
        {"ja_JP", "SHIFT_JIS", "ja_JP.SJIS", "\xE8\xA1\xA8"},  // 0x95 0x5C
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!BuildLocale(c.source, c.charmap, c.name)) {
            printf("[  SKIPPED ] %s: localedef cannot build it (charmap %s missing?)\n", c.name, c.charmap);
            continue;
        }
        IsolatedHost host;
        host.WriteSystemFile(kConfig, kOriginal);
        const std::string marker = host.sysroot() + "/PWNED";
        const std::string tails[] = {"/;e touch " + marker + " #", "\\&'/x", "\xE4\xB8\x80x", ""};
        for (const std::string &tail : tails) {
            const std::string tag = c.character + tail;
            EnvScope env;
            env.Set("LOCPATH", *DoubleByteLocales());
            env.Set("LC_ALL", c.name);
            LocaleScope locale("");
            ASSERT_STREQ(nl_langinfo(CODESET), c.charmap);
            Install(true);
            StoreTag(tag.c_str(), 1);
            WORD list[] = {4, 0};
            EXPECT_EQ(ApplyPolicy(1096, list), 0x30000001);
            const GText encoded(g_locale_from_utf8(tag.c_str(), -1, nullptr, nullptr, nullptr));
            ASSERT_TRUE(encoded);
            EXPECT_EQ(host.ReadSystemFile(kConfig), "server=http://inv/ocs\nTAG=" + std::string(encoded.get()) +
                                                        "\nlogfile=/var/log/ocs\nPERSIST=0;\n");
            EXPECT_FALSE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS)) << "the tag ran a command";
        }
    }
}

// sed reads in the locale the environment names. When that splits characters differently from
// the process's own locale, no escaping is safe: the tag is refused and the file kept.
TEST(Apply, ATagTheShellWouldSplitDifferentlyIsRefused) {
    if (!BuildLocale("zh_CN", "GBK", "zh_CN.GBK")) GTEST_SKIP() << "localedef cannot build zh_CN.GBK";
    IsolatedHost host;
    host.WriteSystemFile(kConfig, kOriginal);
    EnvScope env;
    env.Set("LOCPATH", *DoubleByteLocales());
    env.Set("LC_ALL", "C");
    LocaleScope locale("zh_CN.GBK");
    ASSERT_STREQ(nl_langinfo(CODESET), "GBK");
    const std::string marker = host.sysroot() + "/PWNED";
    const std::string tag = "\xE4\xB9\x97/;e touch " + marker + " #";
    Install(true);
    StoreTag(tag.c_str(), 1);
    WarningCapture warnings;
    PrintCapture capture;
    WORD list[] = {4, 0};
    EXPECT_EQ(ApplyPolicy(1096, list), 0x30000001);
    EXPECT_EQ(host.ReadSystemFile(kConfig), kOriginal);
    EXPECT_FALSE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(PrintCapture::text, "");
    EXPECT_NE(WarningCapture::text.find(host.sysroot() + kConfig), std::string::npos) << WarningCapture::text;
    // Plain ASCII means the same in both, and is written.
    StoreTag("dept", 1);
    ApplyPolicy(1096, list);
    EXPECT_NE(host.ReadSystemFile(kConfig).find("\nTAG=dept\n"), std::string::npos);
}

TEST(Apply, TagsThatCannotBeOneLineOrDoNotFitAreRefused) {
    const std::string tooLong(4050, 'x');
    const std::string justFits(3900, 'y');
    struct Case {
        std::string tag;
        bool written;
    };
    const Case cases[] = {{"two\nlines", false}, {"carriage\rreturn", false}, {tooLong, false},
                          {justFits, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag.substr(0, 20));
        IsolatedHost host;
        host.WriteSystemFile(kConfig, kOriginal);
        PrintCapture capture;
        SaveCMDLine2script(const_cast<char *>(c.tag.c_str()));
        if (c.written) {
            EXPECT_NE(host.ReadSystemFile(kConfig).find("TAG=" + c.tag + "\n"), std::string::npos);
        } else {
            EXPECT_EQ(host.ReadSystemFile(kConfig), kOriginal);
            EXPECT_EQ(PrintCapture::text, "") << "a refused command is neither logged nor run";
        }
    }
}

// A stored record may fill the whole page without a terminator; its text is not read past it.
TEST(Apply, ATagTheLocaleCannotHoldIsLeftAlone) {
    IsolatedHost host;
    host.WriteSystemFile(kConfig, kOriginal);
    Install(true);
    StoreTag("caf\xC3\xA9", 1);
    LocaleScope ascii("C");
    EXPECT_EQ(ApplyPolicy(1096, nullptr), 0x30000001);
    EXPECT_EQ(host.ReadSystemFile(kConfig), kOriginal);
}

TEST(Apply, ATagRecordWithoutTerminatorIsReadWithinItsPage) {
    IsolatedHost host;
    host.WriteSystemFile(kConfig, kOriginal);
    std::vector<uint8_t> page(4096, 'a');
    auto *record = reinterpret_cast<VDMLXCMD_POLICY *>(page.data());
    record->stData.bEnable = 1;
    WarningCapture warnings;
    SaveCMDLinefrompolicy(page.data());
    EXPECT_NE(WarningCapture::text.find("stored tag for " + host.sysroot() + kConfig + " runs past its page"),
              std::string::npos)
        << WarningCapture::text;
    // 2038 units do not fit the command buffer with the template: refused, file unchanged.
    EXPECT_EQ(host.ReadSystemFile(kConfig), kOriginal);
    SaveCMDLinefrompolicy(nullptr);
}

TEST(Apply, MissingConfigurationFileStillCountsAsApplied) {
    IsolatedHost host;
    Install(true);
    StoreTag("dept", 1);
    EXPECT_EQ(ApplyPolicy(1096, nullptr), 0x30000001);
    EXPECT_FALSE(g_file_test((host.sysroot() + kConfig).c_str(), G_FILE_TEST_EXISTS));
}

TEST(Apply, LeftoverExportsAnswerAsTheHostExpects) {
    EXPECT_EQ(SaveGlobalDataToReg(nullptr, 7), 1);
    EXPECT_EQ(g_lpVoid, nullptr);
    const RDP_GLOBAL_SUBCLASS zero{};
    EXPECT_EQ(memcmp(&stGlobalSettings, &zero, sizeof zero), 0);
}

}  // namespace
