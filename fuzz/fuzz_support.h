// Puts fuzzer bytes into the store stand-in as a record file, as a device's store might hold it.
#ifndef TESSEL_FUZZ_FUZZ_SUPPORT_H
#define TESSEL_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>

#include "CvPolicyClientData.h"

namespace fuzz {

// Points the store at a private temporary folder once per process.
void UsePrivateStore();
// Writes `data` as the whole file of (class, subclass) in the device-local source.
void WriteRawFile(DWORD dwClass, DWORD dwSubClass, const uint8_t *data, size_t size);
// Writes `data` as the payload of a well-formed record file, so readers get to see it.
void WriteRecord(DWORD dwClass, DWORD dwSubClass, const uint8_t *data, size_t size);

}  // namespace fuzz

#endif
