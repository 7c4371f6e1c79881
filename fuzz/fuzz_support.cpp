/*
 * Gives the fuzz targets a private policy store. UsePrivateStore points TESSEL_POLICY_STORE at a
 * fresh temporary folder that holds a device-local source folder, and it must run before either
 * writer. The writers then put bytes at the path the store derives for a class and subclass.
 * WriteRecord wraps the bytes in a container with a version 1 header and its CRC-32, so the
 * store's checks pass and readers get the payload.
 */
#include "fuzz_support.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "policystore.h"

namespace fuzz {

void UsePrivateStore() {
    static bool done = false;
    if (done) return;
    char folder[] = "/tmp/tessel-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) abort();
    setenv("TESSEL_POLICY_STORE", folder, 1);
    // Without the trace variable, no read or write of the run appends lines to a trace file.
    unsetenv("TESSEL_STORE_TRACE");
    const std::string local = std::string(folder) + "/device-local";
    if (mkdir(local.c_str(), 0755) != 0) abort();
    done = true;
}

void WriteRawFile(DWORD dwClass, DWORD dwSubClass, const uint8_t *data, size_t size) {
    const auto *source = tessel::store::SourceByBit(POLICY_DEVICE_LOCAL);
    FILE *file = fopen(tessel::store::RecordPath(*source, dwClass, dwSubClass).c_str(), "wb");
    if (file == nullptr) abort();
    if (size > 0 && fwrite(data, 1, size, file) != size) abort();
    fclose(file);
}

void WriteRecord(DWORD dwClass, DWORD dwSubClass, const uint8_t *data, size_t size) {
    const uint32_t header[5] = {1, dwClass, dwSubClass, static_cast<uint32_t>(size),
                                static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)))};
    std::vector<uint8_t> file(4 + sizeof header + size);
    memcpy(file.data(), "TSPR", 4);
    memcpy(file.data() + 4, header, sizeof header);
    if (size > 0) memcpy(file.data() + 4 + sizeof header, data, size);
    WriteRawFile(dwClass, dwSubClass, file.data(), file.size());
}

}  // namespace fuzz
