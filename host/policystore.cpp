// A file-backed stand-in for the host's policy store. One file per record in one folder per
// source; every file is a small container checked on every read, and every write replaces the
// file atomically and durably so that a reader never sees a torn record.
#include "policystore.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <glib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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
int OpenRecordFile(int folder, const char *name, const char **fault) {
    int fd = openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ELOOP) {
        *fault = errno == ENOENT ? nullptr : strerror(errno);
        return -1;
    }
    fd = openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) *fault = errno == ENOENT ? "dangling symbolic link" : strerror(errno);
    return fd;
}

// Why the file read into `file` (header, then payload) is no good record, or null.
const char *CheckContainer(const std::vector<uint8_t> &file, size_t size, DWORD dwClass,
                           DWORD dwSubClass) {
    ContainerHeader header;
    memcpy(&header, file.data(), sizeof header);
    if (memcmp(header.magic, kMagic, sizeof kMagic) != 0 ||
        (header.version != kVersion && header.version != kVersionCrc32))
        return "unknown format";
    if (header.dwClass != dwClass || header.dwSubClass != dwSubClass)
        return "class or subclass does not match its name";
    if (size != sizeof header + uint64_t{header.length}) return "length does not match the file";
    if (Checksum(header.version, file.data() + sizeof header, header.length) != header.checksum)
        return "checksum mismatch";
    return nullptr;
}

// Reads the whole of an open record file into `file`; why not, or null.
const char *ReadContainer(int fd, std::vector<uint8_t> *file, size_t *size) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "not a regular file";
    if (static_cast<uint64_t>(st.st_size) < sizeof(ContainerHeader)) return "truncated header";
    if (static_cast<uint64_t>(st.st_size) > sizeof(ContainerHeader) + uint64_t{kMaxPayload})
        return "length does not match the file";
    *size = static_cast<size_t>(st.st_size);
    if (file->size() < *size) file->resize(*size);
    if (ReadUpTo(fd, file->data(), *size) != *size) return "truncated payload";
    return nullptr;
}

// The usual record fits one read of a buffer larger than itself; a short count then means the
// end of the file.
bool QuickRead(int fd, std::vector<uint8_t> *file, size_t *size) {
    constexpr size_t kQuick = 2 * POLICY_PAGE_SIZE;
    if (file->size() < kQuick) file->resize(kQuick);
    const ssize_t n = read(fd, file->data(), file->size());
    if (n < static_cast<ssize_t>(sizeof(ContainerHeader)) || static_cast<size_t>(n) >= file->size())
        return false;
    *size = static_cast<size_t>(n);
    return true;
}

enum class Found { Record, Absent, Damaged };

// Reads and checks the record file `name` of a source folder (a descriptor, or AT_FDCWD with a
// full path) into `file`. A fault is reported here, naming the file, and the file is left where
// it is for the administrator to look at.
Found LoadFile(int folder, const char *name, const Source &source, DWORD dwClass, DWORD dwSubClass,
               std::vector<uint8_t> *file, bool replacing = false) {
    const char *fault = nullptr;
    const int fd = OpenRecordFile(folder, name, &fault);
    if (fd < 0 && fault == nullptr) return Found::Absent;
    if (fd >= 0) {
        size_t size = 0;
        // One read of a size the file cannot fill usually takes it whole; anything that does
        // not check out is read again the careful way before it is called damaged.
        if (QuickRead(fd, file, &size) && CheckContainer(*file, size, dwClass, dwSubClass) == nullptr) {
            close(fd);
            return Found::Record;
        }
        fault = lseek(fd, 0, SEEK_SET) == 0 || errno == ESPIPE ? ReadContainer(fd, file, &size)
                                                               : "cannot read";
        close(fd);
        if (fault == nullptr) fault = CheckContainer(*file, size, dwClass, dwSubClass);
        if (fault == nullptr) return Found::Record;
    }
    const std::string path = folder == AT_FDCWD ? std::string(name) : FolderPath(source) + "/" + name;
    if (replacing)
        g_warning("policy store: replacing damaged record file %s: %s", path.c_str(), fault);
    else if ((source.bit & POLICY_IMPOSED_MASK) != 0)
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
    // Usually everything is there: one call tells.
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    if (errno != ENOENT) return false;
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
    // A damaged record is replaced, but not without a word.
    std::vector<uint8_t> old;
    LoadFile(AT_FDCWD, path.c_str(), source, dwClass, dwSubClass, &old, true);
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    // Closing drops the temporary file's lock, only once it has its final name.
    ok = close(fd) == 0 && ok;
    return ok && SyncDirectory(folder);
}

// Every plug-in call reads several records, most of them held by the last source or by none,
// so a read must not pay a failed open for every source that lacks the record. The source
// folders are opened once, and a source found without a record is skipped until inotify reports
// a new name in its folder. Whatever cannot be watched is read by path, as before.
class ReadCache {
public:
    ReadCache() { pthread_atfork(nullptr, nullptr, [] { forked_ = true; }); }

    // True when the folders are open and known to be current for the store root in force.
    bool Prepare() {
        if (forked_) {
            // The watch is shared with the parent; draining it here would rob the parent.
            Close();
            forked_ = false;
        }
        if (!SameEnvironment()) {
            Close();
            store_ = Variable("TESSEL_POLICY_STORE");
            state_ = Variable("XDG_STATE_HOME");
            reads_ = 0;
        }
        if (open_ && !Drain()) Close();
        // Closing a watch costs the kernel a grace period (tens of milliseconds at exit), which
        // only a process that goes on reading earns back.
        if (!open_ && ++reads_ < kWarmUpReads) return false;
        return open_ || Open();
    }
    int Folder(size_t index) const { return folders_[index].fd; }
    bool KnownAbsent(size_t index, uint64_t key) const {
        const auto &absent = folders_[index].absent;
        return std::find(absent.begin(), absent.end(), key) != absent.end();
    }
    void NoteAbsent(size_t index, uint64_t key) {
        auto &absent = folders_[index].absent;
        if (absent.size() >= kMaxAbsent) absent.clear();
        absent.push_back(key);
    }
    std::vector<uint8_t> &scratch() { return scratch_; }

private:
    static constexpr size_t kMaxAbsent = 256;
    static constexpr unsigned kWarmUpReads = 32;
    static constexpr uint32_t kRootEvents =
        IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    static constexpr uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    struct FolderState {
        int fd = -1;
        std::vector<uint64_t> absent;
    };

    static std::string Variable(const char *name) {
        const char *value = getenv(name);
        return value ? value : "";
    }
    bool SameEnvironment() const {
        const char *store = getenv("TESSEL_POLICY_STORE");
        const char *state = getenv("XDG_STATE_HOME");
        return store_ == (store ? store : "") && state_ == (state ? state : "");
    }

    bool Open() {
        const std::string root = RootDirectory();
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ < 0 || inotify_add_watch(inotify_, root.c_str(), kRootEvents) < 0) {
            Close();
            return false;
        }
        rootWatch_ = 1;
        for (size_t i = 0; i < kSources.size(); ++i) {
            // Watched before it is opened, so that a change in between is not missed.
            const std::string folder = root + "/" + kSources[i].folder;
            const bool watched = inotify_add_watch(inotify_, folder.c_str(), kFolderEvents) >= 0;
            const int watchError = errno;
            folders_[i].fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool missing = !watched && watchError == ENOENT && folders_[i].fd < 0 && errno == ENOENT;
            if (!missing && (!watched || folders_[i].fd < 0)) {
                Close();
                return false;
            }
        }
        open_ = true;
        return true;
    }

    void Close() {
        for (FolderState &folder : folders_) {
            if (folder.fd >= 0) close(folder.fd);
            folder.fd = -1;
            folder.absent.clear();
        }
        if (inotify_ >= 0) close(inotify_);
        inotify_ = -1;
        rootWatch_ = -1;
        open_ = false;
    }

    // Takes the pending events: a new name in a folder forgets what was known absent; any
    // change of the root or of a folder itself means opening everything again (false).
    bool Drain() {
        alignas(struct inotify_event) char events[4096];
        bool current = true;
        for (;;) {
            const ssize_t n = read(inotify_, events, sizeof events);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return current && errno == EAGAIN;
            if (n == 0) return false;
            for (ssize_t at = 0; at < n;) {
                struct inotify_event event;
                memcpy(&event, events + at, sizeof event);
                at += static_cast<ssize_t>(sizeof event + event.len);
                if (event.wd == rootWatch_ ||
                    (event.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)))
                    current = false;
                for (FolderState &folder : folders_) folder.absent.clear();
            }
        }
    }

    static inline bool forked_ = false;
    bool open_ = false;
    int inotify_ = -1;
    int rootWatch_ = -1;
    unsigned reads_ = 0;
    std::string store_, state_;
    std::array<FolderState, kSources.size()> folders_;
    std::vector<uint8_t> scratch_;
};

// Never destroyed: a read from another object's destructor at exit still finds it.
ReadCache &Cache(std::unique_lock<std::mutex> *lock) {
    static std::mutex mutex;
    static ReadCache *cache = new ReadCache;
    *lock = std::unique_lock<std::mutex>(mutex);
    return *cache;
}

// "CLASS.SUBCLASS.rec" without snprintf's cost on the read path.
void FormatRecordName(DWORD dwClass, DWORD dwSubClass, char (&name)[32]) {
    char *end = std::to_chars(name, name + 10, dwClass).ptr;
    *end++ = '.';
    end = std::to_chars(end, end + 10, dwSubClass).ptr;
    memcpy(end, ".rec", 5);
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
    const Found found = LoadFile(AT_FDCWD, RecordPath(source, dwClass, dwSubClass).c_str(), source,
                                 dwClass, dwSubClass, &file);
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
            if (LoadFile(dirfd(dir), entry->d_name, source, cls, sub, &file) == Found::Record)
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
        std::unique_lock<std::mutex> lock;
        ReadCache &cache = Cache(&lock);
        const bool cached = cache.Prepare();
        std::vector<uint8_t> &file = cache.scratch();
        char name[32];
        FormatRecordName(dwClass, dwSubClass, name);
        const uint64_t key = uint64_t{dwClass} << 32 | dwSubClass;
        const auto sources = Sources();
        for (size_t i = 0; i < sources.size(); ++i) {
            const Source &source = sources[i];
            if ((dwFlags & source.bit) == 0) continue;
            Found found = Found::Absent;
            if (!cached) {
                found = LoadFile(AT_FDCWD, RecordPath(source, dwClass, dwSubClass).c_str(), source,
                                 dwClass, dwSubClass, &file);
            } else if (cache.Folder(i) >= 0 && !cache.KnownAbsent(i, key)) {
                found = LoadFile(cache.Folder(i), name, source, dwClass, dwSubClass, &file);
                if (found == Found::Absent) cache.NoteAbsent(i, key);
            }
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
