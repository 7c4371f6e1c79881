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
// The payload of the record that one source holds; nothing when absent or damaged. A damaged
// file is reported, and *damaged (when given) says which of the two it was.
TESSEL_HOST_API std::optional<std::vector<uint8_t>> LoadStored(const Source &source, DWORD dwClass,
                                                               DWORD dwSubClass,
                                                               bool *damaged = nullptr);

// Every valid record of every source, in source precedence, then class and subclass order.
TESSEL_HOST_API std::vector<StoredRecord> ListRecords();

// Files in a source folder that are not records: temporary files that a writer left behind, and
// anything else (foreign files), which the store never reads.
struct StrayFile {
    DWORD source;
    std::string name;
    bool temporary;
};
TESSEL_HOST_API std::vector<StrayFile> ListStrayFiles();

// Holds an exclusive advisory lock on one source for a read-modify-write of its records, so
// that two administrators changing different fields of a record both keep their change.
class TESSEL_HOST_API SourceLock {
public:
    explicit SourceLock(const Source &source);
    ~SourceLock();
    SourceLock(const SourceLock &) = delete;
    SourceLock &operator=(const SourceLock &) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace tessel::store

namespace tessel::registry {

// Stores `text` as the value `value` of the key `key` under the local-machine root, where
// RegQueryValueEx finds it. False when a name is not a plain printable ASCII name or the value
// cannot be written.
TESSEL_HOST_API bool SetValue(const std::string &key, const std::string &value, const std::string &text);

}  // namespace tessel::registry

#endif
