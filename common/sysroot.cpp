/*
 * Prefixes fixed paths with $TESSEL_SYSROOT when set and nonempty.
 */
#include "sysroot.h"

#include <cstdlib>

std::string SystemPath(const char *path) {
    const char *root = getenv("TESSEL_SYSROOT");
    if (root == nullptr || *root == '\0') return path;
    return std::string(root) + path;
}
