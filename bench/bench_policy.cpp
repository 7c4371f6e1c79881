// The policy library side by side with the work it cannot avoid: building the client vectors
// against opening and closing the display, and applying the tag and the persistence switch
// against running the same two sed commands through system. The store, the system root and
// the display are prepared by scripts/bench.sh.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <glib.h>

#include <array>
#include <cstdlib>
#include <string>

#include "tessel_policy.h"

namespace {

constexpr int kVectorSize = 128;

void Quiet(const gchar *) {}

void BM_GetVDMFromPolicy(benchmark::State &state) {
    g_set_print_handler(Quiet);
    for (auto _ : state) {
        std::array<char *, kVectorSize> desktop{}, rdp{};
        desktop[0] = g_strdup("vdm-client");
        int rdpCount = 0;
        int count = GetVDMFromPolicy(kVectorSize, desktop.data(), rdp.data(), &rdpCount);
        benchmark::DoNotOptimize(count);
        for (char *entry : desktop) g_free(entry);
        for (char *entry : rdp) g_free(entry);
    }
}
BENCHMARK(BM_GetVDMFromPolicy)->UseRealTime();

void BM_XOpenCloseDisplay(benchmark::State &state) {
    for (auto _ : state) {
        Display *display = XOpenDisplay(nullptr);
        benchmark::DoNotOptimize(display);
        if (display != nullptr) XCloseDisplay(display);
    }
}
BENCHMARK(BM_XOpenCloseDisplay)->UseRealTime();

std::string AgentConfig() {
    const char *root = getenv("TESSEL_SYSROOT");
    return std::string(root != nullptr ? root : "") + "/etc/ocsinventory-agent/ocsinventory-agent.cfg";
}

void BM_ApplyPolicy(benchmark::State &state) {
    g_set_print_handler(Quiet);
    WORD subclasses[] = {4, 5, 0};
    for (auto _ : state) {
        int status = ApplyPolicy(1096, subclasses);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_ApplyPolicy)->UseRealTime();

// The two commands the library runs for the stored tag "bench" and persistence switch 1.
void BM_SedThroughSystem(benchmark::State &state) {
    const std::string path = AgentConfig();
    const std::string tag = "sed -i 's/TAG=.*/TAG=bench/g' " + path;
    const std::string persist = "sed -i '/PERSIST=/c\\PERSIST=1;\\' " + path;
    for (auto _ : state) {
        int first = system(tag.c_str());
        int second = system(persist.c_str());
        benchmark::DoNotOptimize(first + second);
    }
}
BENCHMARK(BM_SedThroughSystem)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
