// Records this system did not write: the keyboard record's language list and the network
// credentials' text area claim their own lengths. Readers must stay inside the page they read.
#include <glib.h>

#include <cstdint>

#include "fuzz_support.h"
#include "hostapi.h"
#include "tessel_policy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::UsePrivateStore();
    fuzz::WriteRecord(SYSTEM_CLASS, KEYBOARD_SUBCLASS_ID, data, size);
    fuzz::WriteRecord(NETWORK_CRED_CLASS, NETWORK_CRED_SUBCLASS_ID, data, size);
    char layout[260];
    Getlayout4policyvdm(layout);
    USERINFO info = {g_strdup("typed"), nullptr, g_strdup("")};
    GetUnitsWithCredential(&info, AUTHEN_SCRIPT_SUBCLASS_ID);
    g_free(info.gch2User);
    g_free(info.gch2Password);
    g_free(info.gch2Domain);
    return 0;
}
