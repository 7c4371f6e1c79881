// Preloaded into a process that writes one record: appends a line to $TESSEL_SYNC_LOG for every
// fsync (of a file or a folder) and every rename, so that a test can check their order.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Opens the log afresh with O_APPEND for every line and keeps no state, so each call's line lands
// at the end in call order; with TESSEL_SYNC_LOG unset nothing is logged, but the wrapped call
// still runs.
void Log(const char *what, const char *first, const char *second) {
    const char *log = getenv("TESSEL_SYNC_LOG");
    if (log == nullptr) return;
    char line[4200];
    const int n = snprintf(line, sizeof line, "%s %s%s%s\n", what, first, second ? " " : "",
                           second ? second : "");
    // A line that would not fit the buffer is dropped whole rather than cut short.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof line) return;
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (write(fd, line, static_cast<size_t>(n)) < 0) {
    }
    close(fd);
}

void LogSync(int fd) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // The /proc/self/fd link names the file the descriptor is open on; when readlink fails, the
    // logged path is empty.
    const ssize_t n = readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    struct stat st {};
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    Log(folder ? "fsync-folder" : "fsync-file", path, nullptr);
}

// RTLD_NEXT looks the symbol up in the objects loaded after this one, so each wrapper reaches the
// definition it hides instead of calling itself.
template <typename F>
F Next(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Logs before calling through, so the log keeps the order of the calls even when one of them
// fails.
extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
    LogSync(fd);
    return Next<int (*)(int)>("fsync")(fd);
}

extern "C" __attribute__((visibility("default"))) int fdatasync(int fd) {
    LogSync(fd);
    return Next<int (*)(int)>("fdatasync")(fd);
}

extern "C" __attribute__((visibility("default"))) int rename(const char *from, const char *to) {
    Log("rename", from, to);
    return Next<int (*)(const char *, const char *)>("rename")(from, to);
}

extern "C" __attribute__((visibility("default"))) int renameat(int fromDir, const char *from, int toDir, const char *to) {
    Log("rename", from, to);
    return Next<int (*)(int, const char *, int, const char *)>("renameat")(fromDir, from, toDir, to);
}
