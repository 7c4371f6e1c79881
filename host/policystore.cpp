// A file-backed stand-in for the host's policy store. One file per record in one folder per
// source; every file is a small container checked on every read, and every write replaces the
// file atomically and durably so that a reader never sees a torn record.
#include "policystore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <glib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "hostapi.h"

namespace tessel::store {
namespace {

constexpr std::array<Source, 4> kSources = {{
    {POLICY_USER_IMPOSED, "user-imposed"},
    {POLICY_DEVICE_IMPOSED, "device-imposed"},
    {POLICY_USER_LOCAL, "user-local"},
    {POLICY_DEVICE_LOCAL, "device-local"},
}};

constexpr char kMagic[4] = {'T', 'S', 'P', 'R'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxPayload = 1u << 20;

struct ContainerHeader {
    char magic[4];
    uint32_t version;
    uint32_t dwClass;
    uint32_t dwSubClass;
    uint32_t length;
    uint32_t crc;
};
static_assert(sizeof(ContainerHeader) == 24);

uint32_t Crc32(const void *data, size_t size) {
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), static_cast<const Bytef *>(data), static_cast<uInt>(size)));
}

void Trace(const char *op, DWORD dwClass, DWORD dwSubClass, DWORD size, DWORD flags,
           DWORD status, const char *outcome) {
    const char *path = getenv("TESSEL_STORE_TRACE");
    if (path == nullptr || *path == '\0') return;
    char line[160];
    const int n = snprintf(line, sizeof line, "%s class=%u subclass=%u size=%u flags=%u status=%u%s%s\n",
                           op, dwClass, dwSubClass, size, flags, status, *outcome ? " " : "", outcome);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof line) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write per line keeps lines whole when several processes trace at once.
    const ssize_t written = write(fd, line, static_cast<size_t>(n));
    (void)written;
    close(fd);
}

bool ReadAll(int fd, void *data, size_t size) {
    auto *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void *data, size_t size) {
    auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The payload of a record file, or nothing when the file is absent or damaged. A damaged file
// is reported and left where it is for the administrator to look at.
std::optional<std::vector<uint8_t>> LoadRecord(const std::string &path, DWORD dwClass,
                                               DWORD dwSubClass) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    ContainerHeader header{};
    const char *fault = nullptr;
    std::vector<uint8_t> payload;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fault = "not a regular file";
    } else if (!ReadAll(fd, &header, sizeof header)) {
        fault = "truncated header";
    } else if (memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kVersion) {
        fault = "unknown format";
    } else if (header.dwClass != dwClass || header.dwSubClass != dwSubClass) {
        fault = "class or subclass does not match its name";
    } else if (header.length > kMaxPayload ||
               static_cast<uint64_t>(st.st_size) != sizeof header + uint64_t{header.length}) {
        fault = "length does not match the file";
    } else {
        payload.resize(header.length);
        if (!ReadAll(fd, payload.data(), payload.size()))
            fault = "truncated payload";
        else if (Crc32(payload.data(), payload.size()) != header.crc)
            fault = "checksum mismatch";
    }
    close(fd);
    if (fault != nullptr) {
        g_warning("policy store: ignoring damaged record file %s: %s", path.c_str(), fault);
        return std::nullopt;
    }
    return payload;
}

bool MakeDirectories(const std::string &path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

bool SyncDirectory(const std::string &folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// Temporary file, fsync, rename over the old file, fsync of the folder.
bool StoreRecord(const Source &source, DWORD dwClass, DWORD dwSubClass,
                 const std::vector<uint8_t> &payload) {
    const std::string folder = RootDirectory() + "/" + source.folder;
    if (!MakeDirectories(folder)) return false;
    const std::string path = RecordPath(source, dwClass, dwSubClass);
    std::string temp = path + ".tmpXXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ContainerHeader header{};
    memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.dwClass = dwClass;
    header.dwSubClass = dwSubClass;
    header.length = static_cast<uint32_t>(payload.size());
    header.crc = Crc32(payload.data(), payload.size());
    bool ok = fchmod(fd, 0644) == 0 && WriteAll(fd, &header, sizeof header) &&
              WriteAll(fd, payload.data(), payload.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    return SyncDirectory(folder);
}

// Writes and deletes name exactly one source.
const Source *TargetSource(DWORD flags) { return SourceByBit(flags); }

bool ParseRecordName(const char *name, DWORD *dwClass, DWORD *dwSubClass) {
    unsigned cls = 0, sub = 0;
    int consumed = 0;
    if (sscanf(name, "%u.%u.rec%n", &cls, &sub, &consumed) != 2) return false;
    if (name[consumed] != '\0') return false;
    *dwClass = cls;
    *dwSubClass = sub;
    return true;
}

}  // namespace

std::span<const Source> Sources() { return kSources; }

const Source *SourceByBit(DWORD bit) {
    for (const Source &source : kSources)
        if (source.bit == bit) return &source;
    return nullptr;
}

std::string RootDirectory() {
    const char *root = getenv("TESSEL_POLICY_STORE");
    if (root != nullptr && *root != '\0') return root;
    const char *state = getenv("XDG_STATE_HOME");
    if (state != nullptr && *state != '\0') return std::string(state) + "/tessel/policy";
    return std::string(g_get_home_dir()) + "/.local/state/tessel/policy";
}

std::string RecordPath(const Source &source, DWORD dwClass, DWORD dwSubClass) {
    char name[48];
    snprintf(name, sizeof name, "/%u.%u.rec", dwClass, dwSubClass);
    return RootDirectory() + "/" + source.folder + name;
}

std::optional<std::vector<uint8_t>> LoadStored(const Source &source, DWORD dwClass,
                                               DWORD dwSubClass) {
    return LoadRecord(RecordPath(source, dwClass, dwSubClass), dwClass, dwSubClass);
}

std::vector<StoredRecord> ListRecords() {
    std::vector<StoredRecord> records;
    for (const Source &source : kSources) {
        const std::string folder = RootDirectory() + "/" + source.folder;
        DIR *dir = opendir(folder.c_str());
        if (dir == nullptr) continue;
        std::vector<StoredRecord> found;
        while (const dirent *entry = readdir(dir)) {
            DWORD cls = 0, sub = 0;
            if (!ParseRecordName(entry->d_name, &cls, &sub)) continue;
            const auto payload = LoadRecord(folder + "/" + entry->d_name, cls, sub);
            if (payload) found.push_back({source.bit, cls, sub, static_cast<DWORD>(payload->size())});
        }
        closedir(dir);
        std::sort(found.begin(), found.end(), [](const StoredRecord &a, const StoredRecord &b) {
            return a.dwClass != b.dwClass ? a.dwClass < b.dwClass : a.dwSubClass < b.dwSubClass;
        });
        records.insert(records.end(), found.begin(), found.end());
    }
    return records;
}

}  // namespace tessel::store

using namespace tessel::store;

extern "C" TESSEL_HOST_API DWORD ReadPolicy(LPVOID lpBuffer, DWORD dwSize, DWORD dwClass,
                                            DWORD dwSubClass, DWORD dwFlags) {
    DWORD status = 0;
    if (lpBuffer != nullptr && dwSize > 0) {
        for (const Source &source : Sources()) {
            if ((dwFlags & source.bit) == 0) continue;
            const auto payload = LoadRecord(RecordPath(source, dwClass, dwSubClass), dwClass, dwSubClass);
            if (!payload) continue;
            // Only what the record holds is copied; the rest of the caller's buffer stays as it was.
            memcpy(lpBuffer, payload->data(), std::min<size_t>(dwSize, payload->size()));
            status = source.bit;
            break;
        }
    }
    Trace("read", dwClass, dwSubClass, dwSize, dwFlags, status, "");
    return status;
}

extern "C" TESSEL_HOST_API DWORD WritePolicy(LPVOID lpBuffer, DWORD dwSize, DWORD dwClass,
                                             DWORD dwSubClass, DWORD dwFlags) {
    const Source *source = TargetSource(dwFlags);
    bool ok = source != nullptr && (lpBuffer != nullptr || dwSize == 0) && dwSize <= kMaxPayload;
    if (ok) {
        const auto *bytes = static_cast<const uint8_t *>(lpBuffer);
        std::vector<uint8_t> payload(bytes, bytes + dwSize);
        if (dwSize >= sizeof(GENERAL_SUBCLASS_HEADER)) {
            // A header filled in here lets the apply path use a record saved with a zero header.
            GENERAL_SUBCLASS_HEADER header;
            memcpy(&header, payload.data(), sizeof header);
            header.dwID = dwSubClass;
            header.dwLength = dwSize - sizeof header;
            memcpy(payload.data(), &header, sizeof header);
        }
        ok = StoreRecord(*source, dwClass, dwSubClass, payload);
    }
    Trace("write", dwClass, dwSubClass, dwSize, dwFlags, ok ? 0 : 1, ok ? "ok" : "failed");
    return ok ? 0 : 1;
}

extern "C" TESSEL_HOST_API DWORD DeletePolicy(DWORD dwClass, DWORD dwSubClass, DWORD dwFlags) {
    const Source *source = TargetSource(dwFlags);
    bool ok = false;
    if (source != nullptr) {
        const std::string path = RecordPath(*source, dwClass, dwSubClass);
        if (unlink(path.c_str()) == 0)
            ok = SyncDirectory(RootDirectory() + "/" + source->folder);
        else
            ok = errno == ENOENT;
    }
    Trace("delete", dwClass, dwSubClass, 0, dwFlags, ok ? 0 : 1, ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
