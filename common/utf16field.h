// The one pair of helpers that reads and writes the fixed UTF-16 text fields of the records.
#ifndef TESSEL_COMMON_UTF16FIELD_H
#define TESSEL_COMMON_UTF16FIELD_H

#include <cstddef>

#include "CvPolicyClientData.h"

// Zeroes all `capacity` units of the field, then copies the UTF-8 text converted to UTF-16, at
// most capacity - 1 units, so a NUL always ends the text inside the field. A surrogate pair
// that would be split by the cut is left out whole. Returns the units copied, or -1 when the
// text is not valid UTF-8 (the field is then left all zero). A null text counts as empty.
int WriteUtf16Field(WCHAR16 *field, size_t capacity, const char *utf8);

// Converts the field up to its first NUL, and never past `capacity` units, to a new UTF-8
// string that the caller frees with g_free. Null when the units do not convert.
char *ReadUtf16Field(const WCHAR16 *field, size_t capacity);

// Number of units before the first NUL, at most `capacity`.
size_t Utf16FieldLength(const WCHAR16 *field, size_t capacity);

template <size_t N>
int WriteUtf16Field(WCHAR16 (&field)[N], const char *utf8) {
    return WriteUtf16Field(field, N, utf8);
}

template <size_t N>
char *ReadUtf16Field(const WCHAR16 (&field)[N]) {
    return ReadUtf16Field(field, N);
}

#endif
