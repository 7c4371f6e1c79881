// Writes one 64-byte record to the device-local source; the order test runs it under its shim.
#include <cstdio>
#include <vector>

#include "hostapi.h"

int main() {
    std::vector<unsigned char> record(64, 0x5A);
    return WritePolicy(record.data(), static_cast<DWORD>(record.size()), 1096, 2, POLICY_DEVICE_LOCAL) == 0 ? 0 : 1;
}
