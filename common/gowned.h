// Owners for memory that GLib hands out and g_free releases.
#ifndef TESSEL_COMMON_GOWNED_H
#define TESSEL_COMMON_GOWNED_H

#include <glib.h>

#include <memory>

struct GFreeDeleter {
    void operator()(void *p) const { g_free(p); }
};

template <typename T>
using GOwned = std::unique_ptr<T, GFreeDeleter>;
using GText = GOwned<char>;

#endif
