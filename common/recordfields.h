// A description of each known record's named fields, so that tools can show and set records by
// field name without knowing their C layout.
#ifndef TESSEL_COMMON_RECORDFIELDS_H
#define TESSEL_COMMON_RECORDFIELDS_H

#include <cstddef>
#include <span>
#include <string_view>

#include "CvPolicyClientData.h"

enum class FieldKind { U8, U16, U32, I32, Text, Bytes };

struct FieldDesc {
    const char *name;
    size_t offset;  // from the start of the stored record, header included
    FieldKind kind;
    size_t size;  // bytes; a Text field holds size / 2 UTF-16 units
};

struct RecordDesc {
    DWORD dwClass;
    DWORD dwSubClass;
    const char *name;
    size_t size;  // the size written for a record built from nothing
    std::span<const FieldDesc> fields;
};

std::span<const RecordDesc> KnownRecords();
const RecordDesc *FindRecordDesc(DWORD dwClass, DWORD dwSubClass);
// By its full path ("stConn.bSSL") or, when that is unambiguous, its last part ("bSSL").
const FieldDesc *FindField(const RecordDesc &record, std::string_view name);

#endif
