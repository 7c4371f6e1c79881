// Stand-in for the sibling RDP plug-in's printer library: one printer redirection for each
// local print queue.
#include <cups/cups.h>
#include <glib.h>

#include <cstdlib>

namespace {

// The vector handed in has no stated capacity. The host's holds 128 entries and at most 28 of
// them come before the printers, so a bounded number of queues keeps it inside.
constexpr int kMaxPrinters = 48;

// A queue of the local scheduler. Printers found on the network that have no queue yet, and
// instances (sets of options on a queue), are not queues of their own.
bool IsLocalQueue(const cups_dest_t &dest) {
    if (dest.name == nullptr || dest.instance != nullptr) return false;
    const char *type = cupsGetOption("printer-type", dest.num_options, dest.options);
    return type == nullptr || (strtoul(type, nullptr, 10) & CUPS_PRINTER_DISCOVERED) == 0;
}

}  // namespace

// Entries are heap copies (g_free), so they outlive this library once it is closed again.
extern "C" __attribute__((visibility("default"))) int GetPrinters2rdpfromCapEx(char **argv) {
    if (argv == nullptr) return 0;
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests(&dests);
    int written = 0;
    int printers = 0;
    for (int i = 0; i < count; ++i) {
        if (!IsLocalQueue(dests[i])) continue;
        if (printers == kMaxPrinters) {
            g_log(nullptr, G_LOG_LEVEL_WARNING, "lib0000b5e2: more than %d printers, %s and later left out\n",
                  kMaxPrinters, dests[i].name);
            break;
        }
        argv[written++] = g_strdup("-r");
        argv[written++] = g_strdup_printf("printer:%s", dests[i].name);
        ++printers;
    }
    cupsFreeDests(count, dests);
    return written;
}
