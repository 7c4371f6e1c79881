// What the store stand-in offers its own tools and tests beyond the host functions.
#ifndef TESSEL_HOST_POLICYSTORE_H
#define TESSEL_HOST_POLICYSTORE_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "CvPolicyClientData.h"

#define TESSEL_HOST_API __attribute__((visibility("default")))

namespace tessel::store {

struct Source {
    DWORD bit;
    const char *folder;
};

// In read precedence: imposed before local.
TESSEL_HOST_API std::span<const Source> Sources();
TESSEL_HOST_API const Source *SourceByBit(DWORD bit);

// $TESSEL_POLICY_STORE, else $XDG_STATE_HOME/tessel/policy, else ~/.local/state/tessel/policy.
TESSEL_HOST_API std::string RootDirectory();
TESSEL_HOST_API std::string RecordPath(const Source &source, DWORD dwClass, DWORD dwSubClass);

struct StoredRecord {
    DWORD source;
    DWORD dwClass;
    DWORD dwSubClass;
    DWORD size;
};
// The payload of the record that one source holds; nothing when absent or damaged.
TESSEL_HOST_API std::optional<std::vector<uint8_t>> LoadStored(const Source &source, DWORD dwClass,
                                                               DWORD dwSubClass);

// Every valid record of every source, in source precedence, then class and subclass order.
TESSEL_HOST_API std::vector<StoredRecord> ListRecords();

}  // namespace tessel::store

namespace tessel::registry {

// Stores `text` as the value `value` of the key `key` under the local-machine root, where
// RegQueryValueEx finds it. False when a name is not a plain printable ASCII name or the value
// cannot be written.
TESSEL_HOST_API bool SetValue(const std::string &key, const std::string &value, const std::string &text);

}  // namespace tessel::registry

#endif
