// The store under abuse: two writers, each killed and restarted at random moments, write 1,000
// acknowledged records between them while the test reads. No read is ever torn, no record that
// a writer was told was written is lost, and the temporary files of the killed writers go with
// the next write of their record.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "hostapi.h"
#include "policystore.h"
#include "testenv.h"

namespace {

constexpr DWORD kClass = 1096;
constexpr DWORD kShared = 200;
constexpr int kPrivatePerWriter = 5;
constexpr size_t kRecordSize = 512;
constexpr size_t kWords = (kRecordSize - 12) / 4;
constexpr int kWrites = 1000;

DWORD PrivateSubclass(int writer, int index) { return 100 + 10 * static_cast<DWORD>(writer) + index; }

// Every word after the header names the writer and the sequence number of the write.
uint32_t Stamp(int writer, uint32_t sequence) { return static_cast<uint32_t>(writer) << 28 | sequence; }

struct Ack {
    uint32_t subclass;
    uint32_t stamp;
};

[[noreturn]] void Writer(int writer, uint32_t sequence, int acks) {
    std::vector<uint8_t> record(kRecordSize, 0);
    for (int i = 0;; ++i, ++sequence) {
        const DWORD subclass = i % (kPrivatePerWriter + 1) == kPrivatePerWriter
                                   ? kShared
                                   : PrivateSubclass(writer, i % (kPrivatePerWriter + 1));
        const uint32_t stamp = Stamp(writer, sequence);
        for (size_t w = 0; w < kWords; ++w) memcpy(record.data() + 12 + 4 * w, &stamp, 4);
        if (WritePolicy(record.data(), kRecordSize, kClass, subclass, POLICY_DEVICE_LOCAL) != 0) _exit(3);
        const Ack ack{subclass, stamp};
        if (write(acks, &ack, sizeof ack) != sizeof ack) _exit(4);
    }
}

// The stamp of a whole record, 0 when there is none; a torn or mixed record fails the test.
uint32_t ReadStamp(DWORD subclass) {
    std::array<uint8_t, kRecordSize> buffer{};
    const DWORD status = ReadPolicy(buffer.data(), kRecordSize, kClass, subclass, POLICY_READ_ALL);
    if (status == 0) return 0;
    EXPECT_EQ(status, static_cast<DWORD>(POLICY_DEVICE_LOCAL));
    uint32_t first = 0;
    memcpy(&first, buffer.data() + 12, 4);
    for (size_t w = 1; w < kWords; ++w)
        EXPECT_EQ(memcmp(buffer.data() + 12 + 4 * w, &first, 4), 0) << "torn record " << subclass;
    return first;
}

struct WriterProcess {
    pid_t pid = -1;
    uint32_t next = 1;
};

TEST(StoreSoak, KilledConcurrentWritersLoseNothingAndNeverTearARecord) {
    testenv::IsolatedHost host;
    unsetenv("TESSEL_STORE_TRACE");
    int pipe[2];
    ASSERT_EQ(pipe2(pipe, O_CLOEXEC | O_NONBLOCK), 0);
    std::array<WriterProcess, 2> writers;
    std::map<DWORD, uint32_t> acknowledged;
    int acks = 0, kills = 0;
    auto start = [&](int w) {
        const pid_t pid = fork();
        if (pid == 0) {
            fcntl(pipe[1], F_SETFL, 0);
            Writer(w, writers[w].next, pipe[1]);
        }
        writers[w].pid = pid;
    };
    auto drain = [&] {
        Ack ack;
        while (read(pipe[0], &ack, sizeof ack) == sizeof ack) {
            ++acks;
            acknowledged[ack.subclass] = ack.stamp;
            const int w = static_cast<int>(ack.stamp >> 28);
            writers[w].next = std::max(writers[w].next, (ack.stamp & 0x0FFFFFFF) + 2);
        }
    };
    for (int w = 0; w < 2; ++w) start(w);
    std::mt19937 random(1096);
    while (acks < kWrites) {
        usleep(random() % 3000);
        ReadStamp(kShared);
        ReadStamp(PrivateSubclass(static_cast<int>(random() % 2), static_cast<int>(random() % kPrivatePerWriter)));
        drain();
        const int w = static_cast<int>(random() % 2);
        kill(writers[w].pid, SIGKILL);
        waitpid(writers[w].pid, nullptr, 0);
        ++kills;
        drain();
        start(w);
        if (HasFailure()) break;
    }
    for (WriterProcess &writer : writers) {
        kill(writer.pid, SIGKILL);
        waitpid(writer.pid, nullptr, 0);
    }
    drain();
    close(pipe[0]);
    close(pipe[1]);
    RecordProperty("kills", kills);
    printf("%d acknowledged writes, %d writers killed\n", acks, kills);

    // A private record holds the last acknowledged write or the one in flight after it.
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < kPrivatePerWriter; ++i) {
            const DWORD subclass = PrivateSubclass(w, i);
            if (acknowledged.count(subclass) == 0) continue;
            EXPECT_GE(ReadStamp(subclass), acknowledged[subclass]) << "subclass " << subclass;
        }
    }
    EXPECT_NE(ReadStamp(kShared), 0u);

    // One more write of each record takes every temporary file that the killed writers left.
    std::vector<uint8_t> record(kRecordSize, 0);
    for (const auto &[subclass, stamp] : acknowledged)
        ASSERT_EQ(WritePolicy(record.data(), kRecordSize, kClass, subclass, POLICY_DEVICE_LOCAL), 0u);
    EXPECT_TRUE(tessel::store::ListStrayFiles().empty());
}

}  // namespace
