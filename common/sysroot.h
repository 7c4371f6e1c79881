// Fixed system paths, optionally moved under $TESSEL_SYSROOT for tests and sandboxes.
#ifndef TESSEL_COMMON_SYSROOT_H
#define TESSEL_COMMON_SYSROOT_H

#include <string>

// `path` (absolute) with $TESSEL_SYSROOT in front when that is set and not empty; otherwise
// `path` unchanged.
std::string SystemPath(const char *path);

#endif
