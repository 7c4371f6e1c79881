// The store stand-in side by side with the least the same work costs without it:
// a 4 KiB record read from the last of the four sources against open+read+close of one 4 KiB
// file, and a durable record write against GLib's durable g_file_set_contents_full.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hostapi.h"

namespace {

constexpr DWORD kRecordSize = 4096;
constexpr DWORD kClass = 1096;
constexpr DWORD kSubclass = 2;
constexpr DWORD kDeviceLocal = 8;

std::vector<unsigned char> Record() {
    std::vector<unsigned char> record(kRecordSize);
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<unsigned char>(i * 7 + 3);
    return record;
}

// A scratch folder beside the store, on the same file system, for the plain-file side.
std::string PlainFolder() {
    const char *store = getenv("TESSEL_POLICY_STORE");
    std::string folder = std::string(store != nullptr ? store : "/tmp") + "-plain";
    g_mkdir_with_parents(folder.c_str(), 0700);
    return folder;
}

void BM_ReadPolicy(benchmark::State &state) {
    std::vector<unsigned char> record = Record();
    if (WritePolicy(record.data(), kRecordSize, kClass, kSubclass, kDeviceLocal) != 0) {
        state.SkipWithError("WritePolicy failed");
        return;
    }
    std::vector<unsigned char> buffer(kRecordSize);
    for (auto _ : state) {
        DWORD status = ReadPolicy(buffer.data(), kRecordSize, kClass, kSubclass, POLICY_READ_ALL);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_ReadPolicy);

void BM_OpenReadClose(benchmark::State &state) {
    const std::string path = PlainFolder() + "/record";
    std::vector<unsigned char> record = Record();
    g_file_set_contents(path.c_str(), reinterpret_cast<const gchar *>(record.data()), kRecordSize, nullptr);
    std::vector<unsigned char> buffer(kRecordSize);
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t got = read(fd, buffer.data(), buffer.size());
        close(fd);
        benchmark::DoNotOptimize(got);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_OpenReadClose);

void BM_WritePolicy(benchmark::State &state) {
    std::vector<unsigned char> record = Record();
    for (auto _ : state) {
        DWORD status = WritePolicy(record.data(), kRecordSize, kClass, kSubclass, kDeviceLocal);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_WritePolicy)->UseRealTime();

void BM_GFileSetContentsDurable(benchmark::State &state) {
    const std::string path = PlainFolder() + "/durable";
    std::vector<unsigned char> record = Record();
    for (auto _ : state) {
        gboolean done = g_file_set_contents_full(
            path.c_str(), reinterpret_cast<const gchar *>(record.data()), kRecordSize,
            static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE),
            0600, nullptr);
        benchmark::DoNotOptimize(done);
    }
}
BENCHMARK(BM_GFileSetContentsDurable)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
