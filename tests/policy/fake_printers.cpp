// A stand-in for the sibling printer library with two fixed printers, so that no print server
// is needed. Built again without its function, as a sibling of the wrong version, and as one
// that miscounts its entries.
#include <glib.h>

#if defined(TESSEL_PRINTERS_MISCOUNTED)
#include <cstdlib>
// A faulty sibling: writes two entries but says what $TESSEL_FAKE_PRINTER_CLAIM says.
extern "C" __attribute__((visibility("default"))) int GetPrinters2rdpfromCapEx(char **argv) {
    argv[0] = g_strdup("-r");
    argv[1] = g_strdup("printer:Alpha");
    const char *claim = getenv("TESSEL_FAKE_PRINTER_CLAIM");
    return claim != nullptr ? atoi(claim) : 400;
}
#elif !defined(TESSEL_WITHOUT_PRINTERS)
extern "C" __attribute__((visibility("default"))) int GetPrinters2rdpfromCapEx(char **argv) {
    const char *const entries[] = {"-r", "printer:Alpha", "-r", "printer:Beta"};
    int count = 0;
    for (const char *entry : entries) argv[count++] = g_strdup(entry);
    return count;
}
#else
extern "C" __attribute__((visibility("default"))) int SomethingElse() { return 0; }
#endif
