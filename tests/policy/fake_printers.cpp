// A stand-in for the sibling printer library with two fixed printers, so that no print server
// is needed. Built a second time without its function, as a sibling of the wrong version.
#include <glib.h>

#ifndef TESSEL_WITHOUT_PRINTERS
extern "C" __attribute__((visibility("default"))) int GetPrinters2rdpfromCapEx(char **argv) {
    const char *const entries[] = {"-r", "printer:Alpha", "-r", "printer:Beta"};
    int count = 0;
    for (const char *entry : entries) argv[count++] = g_strdup(entry);
    return count;
}
#else
extern "C" __attribute__((visibility("default"))) int SomethingElse() { return 0; }
#endif
