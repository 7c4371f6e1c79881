// Any bytes in a record file: the store answers "no record" or copies a checked record, and
// never reads or writes past a buffer.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "hostapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::UsePrivateStore();
    fuzz::WriteRawFile(1096, 2, data, size);
    std::vector<uint8_t> buffer(size > 0 ? data[0] : 0);
    ReadPolicy(buffer.data(), static_cast<DWORD>(buffer.size()), 1096, 2, POLICY_READ_ALL);
    return 0;
}
