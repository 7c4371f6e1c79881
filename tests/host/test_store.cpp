// The policy store stand-in: source precedence and status bits, the buffer contract, damaged
// files, failing writes, and records that stay whole when writers die or race.
#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hostapi.h"
#include "policystore.h"
#include "testenv.h"

namespace {

using testenv::IsolatedHost;

// Every byte equals value. Tests pass the source bit as the fill byte, so the bytes a read returns
// show which source answered.
std::vector<uint8_t> Filled(size_t size, uint8_t value) { return std::vector<uint8_t>(size, value); }

// Writes a whole record to the one source named by flags, class 1096 subclass 2 unless given, and
// returns WritePolicy's status, 0 on success. The vector is taken by value so a temporary from
// Filled can be passed.
DWORD Write(std::vector<uint8_t> bytes, DWORD flags, DWORD cls = 1096, DWORD sub = 2) {
    return WritePolicy(bytes.data(), static_cast<DWORD>(bytes.size()), cls, sub, flags);
}

// The source's fill byte that a read returned, or 0 when the buffer was left alone.
uint8_t ReadMarker(DWORD flags, DWORD *status) {
    // Zeroed so that a read which copies nothing leaves 0 at byte 20. Byte 20 lies past the header
    // the store rewrites (the header test sees its payload byte kept), so it carries the writer's
    // fill byte.
    std::array<uint8_t, 64> buffer{};
    *status = ReadPolicy(buffer.data(), buffer.size(), 1096, 2, flags);
    return buffer[20];
}

// The cases fix the order of sources: 1, then 4, then 2, then 8, each only if its bit is in flags,
// and 0 when none holds the record. Held by 8, 4 and 2 and read with flags 12, bit 2 is masked out
// and 4 outranks 8, so the status is 4. With flags 1, nothing in the mask holds it, so the status
// is 0.
TEST(Store, ReadTakesImposedBeforeLocalAndAnswersTheSourceBit) {
    struct Case {
        std::vector<DWORD> holding;  // sources that hold the record (their fill byte is the bit)
        DWORD flags;
        DWORD status;
    };
    const Case cases[] = {
        {{}, 15, 0},
        {{8}, 15, 8},
        {{8}, 3, 0},
        {{8, 2}, 15, 2},
        {{8, 4}, 15, 4},
        {{8, 4, 2, 1}, 15, 1},
        {{8, 4, 2}, 12, 4},
        {{8, 2}, 12, 8},
        {{2, 1}, 3, 1},
        {{8, 4, 2, 1}, 1, 1},
        {{8, 4, 2}, 1, 0},
        {{4, 2}, 10, 2},
        {{4, 2}, 15, 4},
        {{4, 2}, 6, 4},
    };
    for (const Case &c : cases) {
        IsolatedHost host;
        std::string held;
        for (DWORD bit : c.holding) {
            // Each source gets a copy filled with its own bit, written with that single bit as the
            // flags.
            ASSERT_EQ(Write(Filled(64, static_cast<uint8_t>(bit)), bit), 0u);
            held += std::to_string(bit) + " ";
        }
        SCOPED_TRACE("held by " + held + "read with " + std::to_string(c.flags));
        DWORD status = 99;
        const uint8_t marker = ReadMarker(c.flags, &status);
        EXPECT_EQ(status, c.status);
        // This also holds when nothing is found: the buffer stays zero and the status is 0.
        EXPECT_EQ(marker, c.status) << "the content comes from the source the status names";
    }
}

// The status comes back even when the buffer is smaller than the record, but only min(size, record
// length) bytes are written. A 40-byte record read into 100 bytes changes bytes 0 to 39; a 6-byte
// read changes bytes 0 to 5.
TEST(Store, ReadCopiesAtMostSizeAndLeavesTheRestOfTheBuffer) {
    IsolatedHost host;
    ASSERT_EQ(Write(Filled(40, 0x11), 8), 0u);
    std::vector<uint8_t> big(100, 0xEE);
    EXPECT_EQ(ReadPolicy(big.data(), 100, 1096, 2, 15), 8u);
    EXPECT_EQ(big[39], 0x11);
    EXPECT_EQ(big[40], 0xEE) << "bytes beyond the record keep what the caller put there";

    std::vector<uint8_t> guarded(16, 0xEE);
    EXPECT_EQ(ReadPolicy(guarded.data(), 6, 1096, 2, 15), 8u);
    EXPECT_EQ(guarded[0], 0x02) << "short reads still get the first bytes (dwID low byte)";
    EXPECT_EQ(guarded[5], 0x11);
    EXPECT_EQ(guarded[6], 0xEE) << "nothing past the size given";

    // A null buffer, a zero size and empty flags each answer 0, the same as not found.
    EXPECT_EQ(ReadPolicy(nullptr, 100, 1096, 2, 15), 0u);
    EXPECT_EQ(ReadPolicy(big.data(), 0, 1096, 2, 15), 0u);
    EXPECT_EQ(ReadPolicy(big.data(), 100, 1096, 2, 0), 0u);
}

// The stored copy gets its header filled in: dwID from the subclass, dwCS zero, and dwLength the
// size less the header. 28 bytes give 16, so the header takes 12. The caller's bytes, header
// included, stay as passed.
TEST(Store, WriteFillsTheStoredHeaderButNotTheCallersBuffer) {
    IsolatedHost host;
    std::vector<uint8_t> record(28, 0);
    record[20] = 'x';
    ASSERT_EQ(WritePolicy(record.data(), 28, 1096, 4, 8), 0u);
    EXPECT_EQ(record[0], 0) << "the caller's header stays zero";
    GENERAL_SUBCLASS_HEADER header{};
    std::vector<uint8_t> back(4096, 0);
    ASSERT_EQ(ReadPolicy(back.data(), 4096, 1096, 4, 15), 8u);
    memcpy(&header, back.data(), sizeof header);
    EXPECT_EQ(header.dwID, 4u);
    EXPECT_EQ(header.dwCS, 0u);
    EXPECT_EQ(header.dwLength, 16u);
    EXPECT_EQ(back[20], 'x');

    // A record shorter than a header is stored as given.
    const uint8_t tiny[5] = {1, 2, 3, 4, 5};
    // WritePolicy takes a non-const pointer, hence the cast. Five bytes cannot hold the header, so
    // nothing is filled in and the read returns them unchanged with status 8.
    ASSERT_EQ(WritePolicy(const_cast<uint8_t *>(tiny), 5, 1096, 9, 8), 0u);
    uint8_t tinyBack[8] = {};
    ASSERT_EQ(ReadPolicy(tinyBack, 8, 1096, 9, 8), 8u);
    EXPECT_EQ(memcmp(tinyBack, tiny, 5), 0);
}

// A write needs a buffer and exactly one source bit. 12 carries two bits and 0 none, so both fail,
// as do a null buffer of size 16 and a delete with 15. The read confirms none of them stored
// anything.
TEST(Store, WritesAndDeletesNameExactlyOneSource) {
    IsolatedHost host;
    std::vector<uint8_t> record(16, 1);
    EXPECT_NE(WritePolicy(record.data(), 16, 1096, 5, 12), 0u);
    EXPECT_NE(WritePolicy(record.data(), 16, 1096, 5, 0), 0u);
    EXPECT_NE(WritePolicy(nullptr, 16, 1096, 5, 8), 0u);
    EXPECT_NE(DeletePolicy(1096, 5, 15), 0u);
    EXPECT_EQ(ReadPolicy(record.data(), 16, 1096, 5, 15), 0u);

    ASSERT_EQ(WritePolicy(record.data(), 16, 1096, 5, 8), 0u);
    ASSERT_EQ(WritePolicy(record.data(), 16, 1096, 5, 4), 0u);
    // Deleting from source 8 leaves the copy in 4, which the next read then reports.
    EXPECT_EQ(DeletePolicy(1096, 5, 8), 0u);
    EXPECT_EQ(ReadPolicy(record.data(), 16, 1096, 5, 15), 4u) << "the imposed copy stays";
    EXPECT_EQ(DeletePolicy(1096, 5, 8), 0u) << "deleting what is gone is not an error";
}

// Each call yields one trace line with class, subclass, size, flags and status. Writes and deletes
// also say ok or failed, a read's status is the answering bit, and a delete logs size 0. The last
// line shows the failed write with status 1.
TEST(Store, TraceNamesEveryCallAndShowsFailures) {
    IsolatedHost host;
    std::vector<uint8_t> record(16, 0);
    WritePolicy(record.data(), 16, 1096, 5, 8);
    ReadPolicy(record.data(), 16, 1096, 5, 12);
    ReadPolicy(record.data(), 4096 > 16 ? 16 : 0, 1096, 6, 3);
    DeletePolicy(1096, 5, 8);
    // A store root below a regular file cannot be created: the write must fail, visibly.
    const std::string blocker = host.sysroot() + "/file";
    testenv::WriteFile(blocker, "x");
    // The root is taken from TESSEL_POLICY_STORE at the time of the call, so pointing it below the
    // regular file makes this write fail after the earlier calls succeeded.
    setenv("TESSEL_POLICY_STORE", (blocker + "/store").c_str(), 1);
    EXPECT_NE(WritePolicy(record.data(), 16, 1096, 5, 8), 0u);
    EXPECT_EQ(host.TraceLines(), (std::vector<std::string>{
                                     "write class=1096 subclass=5 size=16 flags=8 status=0 ok",
                                     "read class=1096 subclass=5 size=16 flags=12 status=8",
                                     "read class=1096 subclass=6 size=16 flags=3 status=0",
                                     "delete class=1096 subclass=5 size=0 flags=8 status=0 ok",
                                     "write class=1096 subclass=5 size=16 flags=8 status=1 failed",
                                 }));
}

TEST(Store, RootFollowsTheEnvironment) {
    IsolatedHost host;
    // TESSEL_POLICY_STORE is cleared first so that only the XDG rule and the home directory
    // decide. XDG_STATE_HOME gives <dir>/tessel/policy; without it, the home directory's
    // .local/state is used.
    unsetenv("TESSEL_POLICY_STORE");
    setenv("XDG_STATE_HOME", "/x/state", 1);
    EXPECT_EQ(tessel::store::RootDirectory(), "/x/state/tessel/policy");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(tessel::store::RootDirectory(), std::string(g_get_home_dir()) + "/.local/state/tessel/policy");
}

// Collects the GLib warnings issued while it lives.
class WarningCapture {
public:
    // Registers for warnings of the default log domain only, passing this as user data, so the
    // object must stay in place while registered. The destructor removes the handler by its id.
    WarningCapture()
        : handler_(g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, &WarningCapture::Collect, this)) {}
    ~WarningCapture() { g_log_remove_handler(nullptr, handler_); }
    const std::vector<std::string> &messages() const { return messages_; }
    // True when any captured warning contains text as a substring, such as a file path.
    bool Names(const std::string &text) const {
        for (const std::string &message : messages_)
            if (message.find(text) != std::string::npos) return true;
        return false;
    }

private:
    // GLib calls this with the pointer given at registration. Domain and level are ignored because
    // the handler was set for warnings only.
    static void Collect(const gchar *, GLogLevelFlags, const gchar *message, gpointer self) {
        static_cast<WarningCapture *>(self)->messages_.push_back(message);
    }
    guint handler_;
    std::vector<std::string> messages_;
};

// Path of the record file in the source with that bit. SourceByBit's result is dereferenced
// unchecked, so bit must name a known source.
std::string PathIn(DWORD bit, DWORD cls = 1096, DWORD sub = 2) {
    return tessel::store::RecordPath(*tessel::store::SourceByBit(bit), cls, sub);
}

// A bad file in a local source counts as absent and the next source answers; in an imposed
// source it fails closed: that source's bit, nothing copied, nothing below consulted.
struct Placement {
    // damagedBit is the source whose file is spoiled; status and marker are what a read with flags
    // 15 must then return.
    DWORD damagedBit;
    DWORD status;
    uint8_t marker;
};
// Source 4 is imposed: its damage gives status 4 and marker 0, with nothing copied and source 8
// never used. Source 2 is local: it counts as absent, and source 8, ranked after it, answers with
// fill 8. The damaged copy holds fill 4, so a read that trusted it would show 4.
constexpr Placement kPlacements[] = {{4, 4, 0}, {2, 8, 8}};

// Spoils the imposed or the local copy of a record, reads with flags 15, and checks what the
// placement calls for and that the warning names the file; `after` checks more.
void ReadSpoiled(const std::string &name, const std::function<void(const std::string &)> &spoil,
                 const std::function<void(const std::string &)> &after) {
    for (const Placement &placement : kPlacements) {
        SCOPED_TRACE(name + " in source " + std::to_string(placement.damagedBit));
        IsolatedHost host;
        // The damaged source gets fill 4 and source 8 gets fill 8, so the marker tells which copy,
        // if any, was used.
        ASSERT_EQ(Write(Filled(64, 4), placement.damagedBit), 0u);
        ASSERT_EQ(Write(Filled(64, 8), 8), 0u);
        const std::string path = PathIn(placement.damagedBit);
        spoil(path);

        // Capture starts after writing and spoiling, so only the read's warnings are searched for
        // the path.
        WarningCapture warnings;
        DWORD status = 0;
        const uint8_t marker = ReadMarker(15, &status);
        EXPECT_EQ(status, placement.status);
        EXPECT_EQ(marker, placement.marker);
        EXPECT_TRUE(warnings.Names(path));
        // LoadStored must refuse the spoiled file too, not only ReadPolicy.
        EXPECT_FALSE(tessel::store::LoadStored(*tessel::store::SourceByBit(placement.damagedBit), 1096, 2));
        after(path);
    }
}

// Damaged content is reported and handled by placement, never trusted, repaired or removed.
TEST(Store, DamagedFilesAreReportedAndFailClosedWhenImposed) {
    struct Damage {
        const char *name;
        void (*apply)(std::string *file);
    };
    // The checksum test below computes its CRC over 64 bytes starting at byte 24, so the payload
    // starts there and byte 30 is inside it.
    const Damage damages[] = {
        {"payload bit flipped", [](std::string *f) { (*f)[30] ^= 0x01; }},
        {"truncated payload", [](std::string *f) { f->resize(f->size() - 1); }},
        {"trailing garbage", [](std::string *f) { f->push_back('z'); }},
        {"truncated header", [](std::string *f) { f->resize(10); }},
        {"empty file", [](std::string *f) { f->clear(); }},
        {"wrong magic", [](std::string *f) { (*f)[0] = 'X'; }},
        {"unknown version", [](std::string *f) { (*f)[4] = 3; }},
        {"other subclass inside", [](std::string *f) { (*f)[12] = 3; }},
        {"huge length", [](std::string *f) { (*f)[19] = 0x7F; }},
    };
    for (const Damage &damage : damages) {
        // Declared per damage and captured by reference, so the after-check compares the file with
        // exactly what was written. The read must not rewrite, repair or remove the file.
        std::string spoiled;
        ReadSpoiled(
            damage.name,
            [&](const std::string &path) {
                spoiled = testenv::ReadFile(path);
                damage.apply(&spoiled);
                testenv::WriteFile(path, spoiled);
            },
            [&](const std::string &path) {
                EXPECT_EQ(testenv::ReadFile(path), spoiled) << "the file is left for the administrator";
            });
    }
}

// Files that cannot be opened, or are not regular files, are reported like damage and never
// block a reader.
TEST(Store, UnopenableAndIrregularFilesAreReportedWithoutBlocking) {
    struct Kind {
        const char *name;
        void (*make)(const std::string &path);
    };
    // Each kind is made in place of the record file after that file is unlinked. Opening a FIFO
    // for reading blocks until a writer appears, so a reader that opened it plainly would hang
    // this test. The looping symlink points at itself, so resolving it fails.
    const Kind kinds[] = {
        {"FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"symlink to a FIFO",
         [](const std::string &p) {
             ASSERT_EQ(mkfifo((p + ".fifo").c_str(), 0600), 0);
             ASSERT_EQ(symlink((p + ".fifo").c_str(), p.c_str()), 0);
         }},
        {"dangling symlink",
         [](const std::string &p) { ASSERT_EQ(symlink((p + ".gone").c_str(), p.c_str()), 0); }},
        {"looping symlink", [](const std::string &p) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); }},
        {"directory", [](const std::string &p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
    };
    for (const Kind &kind : kinds) {
        ReadSpoiled(
            kind.name,
            [&](const std::string &path) {
                ASSERT_EQ(unlink(path.c_str()), 0);
                kind.make(path);
            },
            [](const std::string &) {});
    }
}

// A write repairs a damaged record, and says so.
TEST(Store, AWriteReplacesADamagedRecordWithAWarning) {
    // Source 8 first holds fill 4 and the rewrite uses fill 8, so marker 8 proves the new content
    // replaced the damaged file. This is checked both for a flipped bit and for a FIFO in the
    // record's place.
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "bit flipped");
        IsolatedHost host;
        ASSERT_EQ(Write(Filled(64, 4), 8), 0u);
        const std::string path = PathIn(8);
        if (fifo) {
            ASSERT_EQ(unlink(path.c_str()), 0);
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else {
            std::string file = testenv::ReadFile(path);
            file[30] ^= 1;
            testenv::WriteFile(path, file);
        }
        WarningCapture warnings;
        ASSERT_EQ(Write(Filled(64, 8), 8), 0u);
        // The warning must name the replaced file's path.
        EXPECT_TRUE(warnings.Names("replacing damaged record file " + path));
        DWORD status = 0;
        EXPECT_EQ(ReadMarker(15, &status), 8);
    }
}

// Another user who may not read the imposed record must not be let edit the setting.
TEST(Store, AnImposedRecordTheReaderMayNotOpenStaysLocked) {
    // The imposed record in 4 gets mode 0 while the local copy in 8 stays readable. A reader that
    // skipped the unreadable file would get fill 8 and exit 101; the expected exit 4 means status
    // 4 with nothing copied.
    IsolatedHost host;
    ASSERT_EQ(Write(Filled(64, 4), 4), 0u);
    ASSERT_EQ(Write(Filled(64, 8), 8), 0u);
    ASSERT_EQ(chmod(PathIn(4).c_str(), 0), 0);
    const bool root = geteuid() == 0;
    // Root bypasses file permissions, so the child must drop to uid and gid 65534 to be denied.
    // For that user the folders are opened to 0755 and the local record to 0644, which leaves the
    // imposed file as the only thing it cannot read.
    if (root) {
        // Root reads anything; the reader is then an unprivileged user who can reach the folders.
        for (const std::string &dir : {host.store() + "/..", host.store(), host.store() + "/device-imposed",
                                       host.store() + "/device-local"})
            ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        ASSERT_EQ(chmod(PathIn(8).c_str(), 0644), 0);
    }
    const pid_t reader = fork();
    if (reader == 0) {
        // The group is dropped before the user, since after setuid the process could no longer
        // change its group. _exit keeps the child from running the parent's test teardown.
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        DWORD status = 0;
        const uint8_t marker = ReadMarker(15, &status);
        _exit(marker == 0 ? static_cast<int>(status) : 101);
    }
    int result = 0;
    ASSERT_EQ(waitpid(reader, &result, 0), reader);
    ASSERT_TRUE(WIFEXITED(result));
    EXPECT_EQ(WEXITSTATUS(result), 4) << "100: could not drop privileges, 101: content was copied";
}

// A zero-length write succeeds with a buffer or with null, unlike the null buffer of size 16 that
// fails above. The record then exists but is empty, so reads report source 8 and leave every byte
// of the buffer as it was.
TEST(Store, AZeroLengthRecordReadsAsFoundWithTheBufferUntouched) {
    IsolatedHost host;
    std::array<uint8_t, 16> buffer;
    buffer.fill(0xEE);
    ASSERT_EQ(WritePolicy(buffer.data(), 0, 1096, 7, 8), 0u);
    ASSERT_EQ(WritePolicy(nullptr, 0, 1096, 8, 8), 0u);
    EXPECT_EQ(ReadPolicy(buffer.data(), buffer.size(), 1096, 7, 15), 8u);
    EXPECT_EQ(ReadPolicy(buffer.data(), buffer.size(), 1096, 8, 15), 8u);
    EXPECT_EQ(buffer[0], 0xEE);
    // LoadStored gives a present value of size 0, not an absent one.
    EXPECT_EQ(tessel::store::LoadStored(*tessel::store::SourceByBit(8), 1096, 7)->size(), 0u);
}

// Records hold passwords: only their owner may read them.
TEST(Store, RecordsArePrivateToTheirOwner) {
    // The folders and an old record are created open beforehand (0755, 0644), and umask is set to
    // 0, so the modes checked come from the store and not from the caller's umask. Files must end
    // up 0600 and folders 0700, the existing one included.
    IsolatedHost host;
    const std::string local = host.store() + "/device-local";
    ASSERT_EQ(mkdir(host.store().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(local.c_str(), 0755), 0);
    testenv::WriteFile(PathIn(8), "old");
    ASSERT_EQ(chmod(PathIn(8).c_str(), 0644), 0);
    const mode_t old = umask(0);
    ASSERT_EQ(Write(Filled(64, 8), 8), 0u);
    ASSERT_EQ(Write(Filled(64, 1), 1), 0u);
    umask(old);
    auto mode = [](const std::string &path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(PathIn(8)), 0600u) << "a record written by an older store is replaced by a private one";
    EXPECT_EQ(mode(PathIn(1)), 0600u);
    EXPECT_EQ(mode(local), 0700u) << "an existing open source folder is closed";
    EXPECT_EQ(mode(host.store() + "/user-imposed"), 0700u);
}

// Only the canonical name is a record; everything else in a source folder is foreign or a
// writer's leftover, and is listed as such.
TEST(Store, OnlyCanonicalNamesAreRecords) {
    // The record's real bytes are copied under foreign names, so only the name decides. A
    // canonical name is decimal class, dot, subclass, then .rec, with no sign, padding or leading
    // zero, and within 32 bits: 4294967296 is one past the largest. A temporary name adds .tmp and
    // six letters or digits; tmp12345 has five, so it is foreign.
    IsolatedHost host;
    ASSERT_EQ(Write(Filled(64, 8), 8, 1096, 4), 0u);
    const std::string record = testenv::ReadFile(PathIn(8, 1096, 4));
    const std::string folder = host.store() + "/device-local/";
    const char *foreign[] = {"01096.4.rec", "+1096.4.rec", " 1096.04.rec", "1096.04.rec",
                             "1096.4.rec.bak", "1096.4.recx", "4294967296.4.rec", "1096.4.rec.tmp12345",
                             "1096.4.rec.tmp12345!", "1096.4", "notes.txt"};
    for (const char *name : foreign) testenv::WriteFile(folder + name, record);
    testenv::WriteFile(folder + "1096.4.rec.tmpAb12Cd", record);
    // This file has a canonical name but is not a container, so it is listed neither as a record
    // nor as a stray.
    testenv::WriteFile(folder + "4294967295.0.rec", "not a container");

    const auto records = tessel::store::ListRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].dwClass, 1096u);
    EXPECT_EQ(records[0].dwSubClass, 4u);

    std::vector<std::string> listedForeign, listedTemporary;
    for (const auto &stray : tessel::store::ListStrayFiles())
        (stray.temporary ? listedTemporary : listedForeign).push_back(stray.name);
    // Foreign names are compared as a sorted list, so ListStrayFiles must give them in name order.
    std::vector<std::string> expected(std::begin(foreign), std::end(foreign));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listedForeign, expected);
    EXPECT_EQ(listedTemporary, std::vector<std::string>{"1096.4.rec.tmpAb12Cd"});

    ASSERT_EQ(DeletePolicy(1096, 4, 8), 0u);
    EXPECT_TRUE(tessel::store::ListRecords().empty()) << "nothing that looks like 1096/4 survives a delete";
}

// Temporary files of a writer that died are removed by the next write or delete of the same
// record; a live writer's temporary file and other records' files stay.
TEST(Store, StaleTemporaryFilesGoWithTheNextWriteOrDelete) {
    // Each pass leaves a stale temporary, a live one and one belonging to record 1096/3. Only the
    // stale one of the record being written or deleted may go.
    for (const bool byDelete : {false, true}) {
        SCOPED_TRACE(byDelete ? "delete" : "write");
        IsolatedHost host;
        ASSERT_EQ(Write(Filled(64, 8), 8), 0u);
        const std::string folder = host.store() + "/device-local/";
        const std::string stale = folder + "1096.2.rec.tmpAAAAAA";
        const std::string live = folder + "1096.2.rec.tmpBBBBBB";
        const std::string other = folder + "1096.3.rec.tmpCCCCCC";
        for (const std::string &path : {stale, live, other}) testenv::WriteFile(path, "old password");
        // The live file is locked through its own open. flock locks belong to the open file
        // description, so a lock attempt by the store on its own open of the file conflicts even
        // inside this process.
        const int liveFd = open(live.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(liveFd, 0);
        ASSERT_EQ(flock(liveFd, LOCK_EX), 0);

        ASSERT_EQ(byDelete ? DeletePolicy(1096, 2, 8) : Write(Filled(64, 8), 8), 0u);
        close(liveFd);
        EXPECT_NE(access(stale.c_str(), F_OK), 0);
        EXPECT_EQ(access(live.c_str(), F_OK), 0);
        EXPECT_EQ(access(other.c_str(), F_OK), 0);
        std::vector<std::string> listed;
        for (const auto &stray : tessel::store::ListStrayFiles()) {
            EXPECT_TRUE(stray.temporary);
            listed.push_back(stray.name);
        }
        // Only the live temporary and the other record's remain, and both are listed as temporary.
        EXPECT_EQ(listed, (std::vector<std::string>{"1096.2.rec.tmpBBBBBB", "1096.3.rec.tmpCCCCCC"}));
    }
}

// Stores written before the checksum changed keep working; a newer format is refused clearly.
TEST(Store, RecordsOfTheFirstFormatAreStillRead) {
    // The record is rewritten as version 1: the version at byte 4 and, at byte 20, a plain zlib
    // CRC-32 of the 64 payload bytes from byte 24, both copied in host byte order. It must still
    // read as fill 8 from source 8.
    IsolatedHost host;
    ASSERT_EQ(Write(Filled(64, 8), 8), 0u);
    std::string file = testenv::ReadFile(PathIn(8));
    const uint32_t version = 1;
    const auto crc = static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(file.data() + 24), 64));
    memcpy(file.data() + 4, &version, 4);
    memcpy(file.data() + 20, &crc, 4);
    testenv::WriteFile(PathIn(8), file);
    DWORD status = 0;
    EXPECT_EQ(ReadMarker(15, &status), 8);
    EXPECT_EQ(status, 8u);

    // Flipping a payload bit breaks the old checksum. The damaged local copy counts as absent, and
    // since no other source holds the record, the status is 0.
    file[30] ^= 1;
    testenv::WriteFile(PathIn(8), file);
    WarningCapture warnings;
    EXPECT_EQ(ReadMarker(15, &status), 0);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(warnings.Names("checksum mismatch"));
}

// A process that reads often keeps the store's folders open and remembers where a record is
// not; nothing that changes afterwards may escape it.
void ReadOften(DWORD expected) {
    // Forty reads give the store the chance to keep its folders open and remember an absence. An
    // ASSERT here returns only from this helper, and the caller's test goes on.
    for (int i = 0; i < 40; ++i) {
        DWORD status = 0;
        ReadMarker(15, &status);
        ASSERT_EQ(status, expected) << "read " << i;
    }
}

// Leaves the source's folder in place but without the record, so later reads find the folder and
// no file.
void WriteAndDelete(DWORD bit) {
    ASSERT_EQ(Write(Filled(64, static_cast<uint8_t>(bit)), bit), 0u);
    ASSERT_EQ(DeletePolicy(1096, 2, bit), 0u);
}

// Each case reads the before state forty times, changes the store behind the reader, then needs a
// single read to show the after state. The changes are a record added to a folder already seen
// empty, a folder created after reads found none, a deleted record, a store created late, a store
// removed and rebuilt at the same path, and a folder renamed away with a new one made in its
// place.
TEST(Store, AReaderThatReadsOftenSeesEveryLaterChange) {
    struct Case {
        const char *name;
        std::vector<DWORD> held, emptyFolders;
        DWORD before;
        void (*change)(const IsolatedHost &host);
        DWORD after;
    };
    const Case cases[] = {
        {"record added to an imposed folder", {8}, {4}, 8, [](const IsolatedHost &) { Write(Filled(64, 4), 4); }, 4},
        {"imposed folder created", {8}, {}, 8, [](const IsolatedHost &) { Write(Filled(64, 4), 4); }, 4},
        {"record deleted", {8, 4}, {}, 4, [](const IsolatedHost &) { DeletePolicy(1096, 2, 4); }, 8},
        {"store created", {}, {}, 0, [](const IsolatedHost &) { Write(Filled(64, 2), 2); }, 2},
        {"store replaced",
         {8},
         {4, 2},
         8,
         [](const IsolatedHost &host) {
             // The whole store is removed, so any folder handle kept from earlier reads refers to
             // a directory that is gone. The write then builds a new store at the same path.
             testenv::RunCommand("rm -rf '" + host.store() + "'");
             Write(Filled(64, 2), 2);
         },
         2},
        {"imposed folder moved away and made anew",
         {8},
         {4},
         8,
         [](const IsolatedHost &host) {
             // After the rename, an old handle would still reach the moved folder, now named old,
             // which has no record 4; only the new device-imposed folder has it.
             rename((host.store() + "/device-imposed").c_str(), (host.store() + "/old").c_str());
             Write(Filled(64, 4), 4);
         },
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IsolatedHost host;
        unsetenv("TESSEL_STORE_TRACE");
        for (DWORD bit : c.emptyFolders) WriteAndDelete(bit);
        for (DWORD bit : c.held) ASSERT_EQ(Write(Filled(64, static_cast<uint8_t>(bit)), bit), 0u);
        ReadOften(c.before);
        c.change(host);
        DWORD status = 0;
        EXPECT_EQ(ReadMarker(15, &status), c.after);
        EXPECT_EQ(status, c.after);
    }
}

// A child process inherits what its parent knows about the store; what the child reads must not
// take from the parent the news of a change.
TEST(Store, AForkedChildLeavesItsParentsKnowledgeIntact) {
    // The parent first learns that source 4's folder is empty by reading forty times, then forks.
    // The child adds the record and reads it back. Afterwards the parent must see status 4 too, so
    // nothing the child updated may leave the parent's view stale.
    IsolatedHost host;
    unsetenv("TESSEL_STORE_TRACE");
    WriteAndDelete(4);
    ASSERT_EQ(Write(Filled(64, 8), 8), 0u);
    ReadOften(8);
    const pid_t child = fork();
    if (child == 0) {
        // Exit 1 means the child's write failed; exit 2 means a read missed the new record.
        if (Write(Filled(64, 4), 4) != 0) _exit(1);
        for (int i = 0; i < 40; ++i) {
            DWORD status = 0;
            ReadMarker(15, &status);
            if (status != 4) _exit(2);
        }
        _exit(0);
    }
    int result = 0;
    ASSERT_EQ(waitpid(child, &result, 0), child);
    ASSERT_TRUE(WIFEXITED(result));
    ASSERT_EQ(WEXITSTATUS(result), 0);
    DWORD status = 0;
    EXPECT_EQ(ReadMarker(15, &status), 4);
    EXPECT_EQ(status, 4u);
}

// A record of one of two shapes, each byte telling which: a torn or mixed record shows.
std::vector<uint8_t> Shape(int which) { return which ? Filled(1876, 0xB1) : Filled(888, 0xA0); }

// Bytes 0 to 11 are skipped because the store rewrites the header. From byte 12, every byte up to
// the shape's size must be its fill, and every later byte of the zeroed buffer must be 0; a status
// of 0 or a first payload byte of neither fill fails. For example, fill 0xA0 with a nonzero byte
// at 900 is the tail of an 1876-byte record left behind an 888-byte one.
bool IsWholeShape(const std::vector<uint8_t> &buffer, DWORD status) {
    if (status == 0) return false;
    const uint8_t fill = buffer[12];
    const size_t size = fill == 0xB1 ? 1876 : fill == 0xA0 ? 888 : 0;
    if (size == 0) return false;
    for (size_t i = 12; i < size; ++i)
        if (buffer[i] != fill) return false;
    for (size_t i = size; i < buffer.size(); ++i)
        if (buffer[i] != 0) return false;
    return true;
}

// Alternates the two shapes, starting from the seed's parity, into source 8 of 1096/3 without
// checking results. It only stops when killed.
[[noreturn]] void WriteForever(int seed) {
    for (int i = seed;; ++i) {
        auto record = Shape(i & 1);
        WritePolicy(record.data(), static_cast<DWORD>(record.size()), 1096, 3, 8);
    }
}

// Forty rounds each fork a writer, kill it with SIGKILL after 1 to 5 ms, and require the record
// then read to be one whole shape. The fixed seed repeats the same delays on every run.
TEST(Store, AKilledWriterNeverLeavesATornRecord) {
    IsolatedHost host;
    unsetenv("TESSEL_STORE_TRACE");
    auto first = Shape(0);
    ASSERT_EQ(WritePolicy(first.data(), 888, 1096, 3, 8), 0u);
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        const pid_t writer = fork();
        if (writer == 0) WriteForever(round);
        usleep(1000 + random() % 4000);
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        // A fresh zeroed buffer each round, so bytes from an earlier read cannot pass for a tail.
        std::vector<uint8_t> buffer(4096, 0);
        const DWORD status = ReadPolicy(buffer.data(), 4096, 1096, 3, 15);
        ASSERT_TRUE(IsWholeShape(buffer, status)) << "round " << round;
    }
}

// Three writers run while the parent reads for 400 ms, as g_get_monotonic_time counts
// microseconds. Every read must be whole, and comparing whole with reads also reports how many
// were not. A last read after the writers are gone must be whole too.
TEST(Store, ConcurrentWritersAndReadersSeeWholeRecords) {
    IsolatedHost host;
    unsetenv("TESSEL_STORE_TRACE");
    auto first = Shape(1);
    ASSERT_EQ(WritePolicy(first.data(), 1876, 1096, 3, 8), 0u);
    std::vector<pid_t> writers;
    for (int w = 0; w < 3; ++w) {
        const pid_t pid = fork();
        if (pid == 0) WriteForever(w);
        writers.push_back(pid);
    }
    int reads = 0, whole = 0;
    const gint64 end = g_get_monotonic_time() + 400 * 1000;
    while (g_get_monotonic_time() < end) {
        std::vector<uint8_t> buffer(4096, 0);
        const DWORD status = ReadPolicy(buffer.data(), 4096, 1096, 3, 15);
        ++reads;
        if (IsWholeShape(buffer, status)) ++whole;
    }
    for (pid_t pid : writers) kill(pid, SIGKILL);
    for (pid_t pid : writers) waitpid(pid, nullptr, 0);
    EXPECT_EQ(whole, reads);
    std::vector<uint8_t> buffer(4096, 0);
    EXPECT_TRUE(IsWholeShape(buffer, ReadPolicy(buffer.data(), 4096, 1096, 3, 15)));
}

}  // namespace
