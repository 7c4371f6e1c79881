// The network credential reader on records this system did not write: the length fields place
// the strings, and nothing past the bytes read may be touched. The record is copied to a buffer
// of exactly its size so that the sanitizer sees any read past it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "netcred.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<BYTE> record(data, data + size);
    NETUI_USERPWDUTF8 credentials;
    ReadNetworkCredentials(record.data(), record.size(), &credentials);
    FreeNetworkCredentials(&credentials);
    return 0;
}
