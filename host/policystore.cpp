// A file-backed stand-in for the host's policy store. One file per record in one folder per
// source; every file is a small container checked on every read, and every write replaces the
// file atomically and durably so that a reader never sees a torn record.
#include "policystore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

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
// Version 1 files carry zlib's CRC-32 and are still read; version 2 carries the low 32 bits of
// XXH3-64, which costs a fraction of the CRC on every read.
constexpr uint32_t kVersionCrc32 = 1;
constexpr uint32_t kVersion = 2;
constexpr uint32_t kMaxPayload = 1u << 20;
constexpr char kTempMarker[] = ".tmp";
constexpr size_t kTempSuffixLength = 6;  // mkostemp's XXXXXX

struct ContainerHeader {
    char magic[4];
    uint32_t version;
    uint32_t dwClass;
    uint32_t dwSubClass;
    uint32_t length;
    uint32_t checksum;
};
static_assert(sizeof(ContainerHeader) == 24);

uint32_t Checksum(uint32_t version, const uint8_t *data, size_t size) {
    if (version == kVersionCrc32)
        return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
    return static_cast<uint32_t>(XXH3_64bits(data, size));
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

// Reads up to `size` bytes; fewer only at the end of the file.
size_t ReadUpTo(int fd, void *data, size_t size) {
    auto *p = static_cast<char *>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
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

// Plain decimal without sign, blanks or leading zeros, within 32 bits.
const char *ParseDecimal(const char *text, DWORD *value) {
    if (*text < '0' || *text > '9' || (text[0] == '0' && text[1] >= '0' && text[1] <= '9'))
        return nullptr;
    uint64_t number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + static_cast<uint64_t>(*text - '0');
        if (number > UINT32_MAX) return nullptr;
    }
    *value = static_cast<DWORD>(number);
    return text;
}

// Only the canonical "CLASS.SUBCLASS.rec" is a record name; `rest` gets what follows it.
bool ParseRecordName(const char *name, DWORD *dwClass, DWORD *dwSubClass, const char **rest) {
    const char *p = ParseDecimal(name, dwClass);
    if (p == nullptr || *p != '.') return false;
    p = ParseDecimal(p + 1, dwSubClass);
    if (p == nullptr || strncmp(p, ".rec", 4) != 0) return false;
    *rest = p + 4;
    return true;
}

bool IsTemporarySuffix(const char *rest) {
    if (strncmp(rest, kTempMarker, sizeof kTempMarker - 1) != 0) return false;
    rest += sizeof kTempMarker - 1;
    size_t n = 0;
    for (; rest[n] != '\0'; ++n)
        if (!g_ascii_isalnum(rest[n])) return false;
    return n == kTempSuffixLength;
}

std::string FolderPath(const Source &source) { return RootDirectory() + "/" + source.folder; }

// Opens a record file for reading without ever blocking (a FIFO in the store must not hang a
// reader). Symbolic links are followed; a dangling or looping one is a fault, not an absence.
int OpenRecordFile(const char *path, const char **fault, int *error) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    *error = errno;
    if (errno != ELOOP) {
        *fault = errno == ENOENT ? nullptr : strerror(errno);
        return -1;
    }
    fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    *error = errno;
    *fault = errno == ENOENT ? "dangling symbolic link" : strerror(errno);
    return -1;
}

enum class Found { Record, Absent, Damaged };

// Reads and checks a record file into `file` (header, then payload). A fault is reported here,
// naming the file, and the file is left where it is for the administrator to look at.
Found LoadFile(const std::string &path, DWORD dwClass, DWORD dwSubClass, DWORD bit,
               std::vector<uint8_t> *file) {
    const char *fault = nullptr;
    int error = 0;
    const int fd = OpenRecordFile(path.c_str(), &fault, &error);
    if (fd < 0 && fault == nullptr) return Found::Absent;
    ContainerHeader header{};
    if (fd >= 0) {
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            fault = "not a regular file";
        } else if (static_cast<uint64_t>(st.st_size) < sizeof header) {
            fault = "truncated header";
        } else if (static_cast<uint64_t>(st.st_size) > sizeof header + uint64_t{kMaxPayload}) {
            fault = "length does not match the file";
        } else {
            const auto size = static_cast<size_t>(st.st_size);
            if (file->size() < size) file->resize(size);
            if (ReadUpTo(fd, file->data(), size) != size) fault = "truncated payload";
        }
        close(fd);
        if (fault == nullptr) {
            memcpy(&header, file->data(), sizeof header);
            if (memcmp(header.magic, kMagic, sizeof kMagic) != 0 ||
                (header.version != kVersion && header.version != kVersionCrc32))
                fault = "unknown format";
            else if (header.dwClass != dwClass || header.dwSubClass != dwSubClass)
                fault = "class or subclass does not match its name";
            else if (static_cast<uint64_t>(st.st_size) != sizeof header + uint64_t{header.length})
                fault = "length does not match the file";
            else if (Checksum(header.version, file->data() + sizeof header, header.length) !=
                     header.checksum)
                fault = "checksum mismatch";
        }
    }
    if (fault == nullptr) return Found::Record;
    if ((bit & POLICY_IMPOSED_MASK) != 0)
        g_warning("policy store: damaged record file %s: %s; the setting stays locked", path.c_str(),
                  fault);
    else
        g_warning("policy store: ignoring damaged record file %s: %s", path.c_str(), fault);
    return Found::Damaged;
}

uint32_t PayloadLength(const std::vector<uint8_t> &file) {
    ContainerHeader header;
    memcpy(&header, file.data(), sizeof header);
    return header.length;
}

// Creates the folders that are missing, private to their owner: records hold secrets.
bool MakeDirectories(const std::string &path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            const std::string partial = path.substr(0, i);
            if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// A source folder made by an older store may still be open to everyone; close it.
bool PrepareFolder(const std::string &folder) {
    if (!MakeDirectories(folder)) return false;
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if ((st.st_mode & 077) != 0 && st.st_uid == geteuid()) chmod(folder.c_str(), 0700);
    return true;
}

bool SyncDirectory(const std::string &folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

std::string RecordName(DWORD dwClass, DWORD dwSubClass) {
    char name[48];
    snprintf(name, sizeof name, "%u.%u.rec", dwClass, dwSubClass);
    return name;
}

// A live writer holds a lock on its temporary file until it has renamed it, so a temporary file
// whose lock can be taken belongs to a writer that died.
void RemoveStaleTemporaries(const std::string &folder, DWORD dwClass, DWORD dwSubClass) {
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent *entry = readdir(dir)) {
        DWORD cls = 0, sub = 0;
        const char *rest = nullptr;
        if (!ParseRecordName(entry->d_name, &cls, &sub, &rest) || cls != dwClass ||
            sub != dwSubClass || !IsTemporarySuffix(rest))
            continue;
        const int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {}, named {};
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 &&
            fstatat(dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            opened.st_ino == named.st_ino && opened.st_dev == named.st_dev && S_ISREG(named.st_mode))
            unlinkat(dirfd(dir), entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

// A temporary file beside the record, locked for as long as it is open. A cleaner may take a
// fresh file before its lock is held; such a file is unlinked and another one is made.
int MakeLockedTemporary(const std::string &path, std::string *temp) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        *temp = path + kTempMarker + "XXXXXX";
        const int fd = mkostemp(temp->data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat st {};
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        close(fd);
    }
    return -1;
}

// Temporary file, fsync, rename over the old file, fsync of the folder.
bool StoreRecord(const Source &source, DWORD dwClass, DWORD dwSubClass, const uint8_t *payload,
                 uint32_t size) {
    const std::string folder = FolderPath(source);
    if (!PrepareFolder(folder)) return false;
    RemoveStaleTemporaries(folder, dwClass, dwSubClass);
    const std::string path = folder + "/" + RecordName(dwClass, dwSubClass);
    std::string temp;
    const int fd = MakeLockedTemporary(path, &temp);
    if (fd < 0) return false;
    ContainerHeader header{};
    memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.dwClass = dwClass;
    header.dwSubClass = dwSubClass;
    header.length = size;
    header.checksum = Checksum(kVersion, payload, size);
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, &header, sizeof header) &&
              WriteAll(fd, payload, size) && fsync(fd) == 0;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    // Closing drops the temporary file's lock, only once it has its final name.
    ok = close(fd) == 0 && ok;
    return ok && SyncDirectory(folder);
}

// Writes and deletes name exactly one source.
const Source *TargetSource(DWORD flags) { return SourceByBit(flags); }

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
    return FolderPath(source) + "/" + RecordName(dwClass, dwSubClass);
}

std::optional<std::vector<uint8_t>> LoadStored(const Source &source, DWORD dwClass,
                                               DWORD dwSubClass, bool *damaged) {
    std::vector<uint8_t> file;
    const Found found = LoadFile(RecordPath(source, dwClass, dwSubClass), dwClass, dwSubClass,
                                 source.bit, &file);
    if (damaged != nullptr) *damaged = found == Found::Damaged;
    if (found != Found::Record) return std::nullopt;
    const size_t begin = sizeof(ContainerHeader);
    return std::vector<uint8_t>(file.begin() + begin, file.begin() + begin + PayloadLength(file));
}

std::vector<StoredRecord> ListRecords() {
    std::vector<StoredRecord> records;
    for (const Source &source : kSources) {
        const std::string folder = FolderPath(source);
        DIR *dir = opendir(folder.c_str());
        if (dir == nullptr) continue;
        std::vector<StoredRecord> found;
        std::vector<uint8_t> file;
        while (const dirent *entry = readdir(dir)) {
            DWORD cls = 0, sub = 0;
            const char *rest = nullptr;
            if (!ParseRecordName(entry->d_name, &cls, &sub, &rest) || *rest != '\0') continue;
            if (LoadFile(folder + "/" + entry->d_name, cls, sub, source.bit, &file) == Found::Record)
                found.push_back({source.bit, cls, sub, PayloadLength(file)});
        }
        closedir(dir);
        std::sort(found.begin(), found.end(), [](const StoredRecord &a, const StoredRecord &b) {
            return a.dwClass != b.dwClass ? a.dwClass < b.dwClass : a.dwSubClass < b.dwSubClass;
        });
        records.insert(records.end(), found.begin(), found.end());
    }
    return records;
}

std::vector<StrayFile> ListStrayFiles() {
    std::vector<StrayFile> strays;
    for (const Source &source : kSources) {
        DIR *dir = opendir(FolderPath(source).c_str());
        if (dir == nullptr) continue;
        std::vector<StrayFile> found;
        while (const dirent *entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            DWORD cls = 0, sub = 0;
            const char *rest = nullptr;
            const bool named = ParseRecordName(entry->d_name, &cls, &sub, &rest);
            if (named && *rest == '\0') continue;
            found.push_back({source.bit, entry->d_name, named && IsTemporarySuffix(rest)});
        }
        closedir(dir);
        std::sort(found.begin(), found.end(),
                  [](const StrayFile &a, const StrayFile &b) { return a.name < b.name; });
        strays.insert(strays.end(), found.begin(), found.end());
    }
    return strays;
}

SourceLock::SourceLock(const Source &source) {
    const std::string folder = FolderPath(source);
    if (!PrepareFolder(folder)) return;
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int locked;
    while ((locked = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        close(fd_);
        fd_ = -1;
    }
}

SourceLock::~SourceLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace tessel::store

using namespace tessel::store;

extern "C" TESSEL_HOST_API DWORD ReadPolicy(LPVOID lpBuffer, DWORD dwSize, DWORD dwClass,
                                            DWORD dwSubClass, DWORD dwFlags) {
    DWORD status = 0;
    if (lpBuffer != nullptr && dwSize > 0) {
        // Kept between calls so that a read does not allocate.
        static thread_local std::vector<uint8_t> file;
        for (const Source &source : Sources()) {
            if ((dwFlags & source.bit) == 0) continue;
            const Found found = LoadFile(RecordPath(source, dwClass, dwSubClass), dwClass, dwSubClass,
                                         source.bit, &file);
            if (found == Found::Absent) continue;
            // Damage never unlocks a setting: an imposed source that cannot be read answers
            // as locked and hides what the sources below it hold.
            if (found == Found::Damaged && (source.bit & POLICY_IMPOSED_MASK) == 0) continue;
            status = source.bit;
            const size_t length = found == Found::Record ? PayloadLength(file) : 0;
            // Only what the record holds is copied; the rest of the caller's buffer stays as it was.
            if (length > 0)
                memcpy(lpBuffer, file.data() + sizeof(ContainerHeader), std::min<size_t>(dwSize, length));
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
        ok = StoreRecord(*source, dwClass, dwSubClass, payload.data(), dwSize);
    }
    Trace("write", dwClass, dwSubClass, dwSize, dwFlags, ok ? 0 : 1, ok ? "ok" : "failed");
    return ok ? 0 : 1;
}

extern "C" TESSEL_HOST_API DWORD DeletePolicy(DWORD dwClass, DWORD dwSubClass, DWORD dwFlags) {
    const Source *source = TargetSource(dwFlags);
    bool ok = false;
    if (source != nullptr) {
        const std::string folder = FolderPath(*source);
        RemoveStaleTemporaries(folder, dwClass, dwSubClass);
        if (unlink(RecordPath(*source, dwClass, dwSubClass).c_str()) == 0)
            ok = SyncDirectory(folder);
        else
            ok = errno == ENOENT;
    }
    Trace("delete", dwClass, dwSubClass, 0, dwFlags, ok ? 0 : 1, ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
