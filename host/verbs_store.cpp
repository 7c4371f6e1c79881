// Store administration verbs: list, show, set, impose, delete, writable, install.
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fieldtext.h"
#include "gowned.h"
#include "hostapi.h"
#include "recordfields.h"
#include "utf16field.h"
#include "verbs.h"

using tessel::store::Source;

namespace {

// Only Text fields whose name contains "Password" count as secret, so a Bytes field with that name
// is still printed in hex and never masked.
bool IsSecret(const FieldDesc &field) { return strstr(field.name, "Password") != nullptr &&
                                               field.kind == FieldKind::Text; }

// Reads through memcpy because field offsets can fall on any byte, so a direct typed read could be
// misaligned; the caller must make sure that sizeof(T) bytes lie inside bytes.
template <typename T>
T LoadAt(const std::vector<uint8_t> &bytes, size_t offset) {
    T value;
    memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Prints one line per field, with the name padded to 40 columns. The value is decoded by kind, and
// numbers are read in host byte order.
void PrintField(const FieldDesc &field, const std::vector<uint8_t> &bytes, bool showSecrets) {
    printf("  %-40s ", field.name);
    // The stored record can be shorter than the current descriptor, and then this field has no
    // bytes at all.
    if (field.offset >= bytes.size()) {
        printf("(beyond the stored record)\n");
        return;
    }
    // Bytes of the field that the record actually holds. For example, offset 100, size 64 and a
    // 120-byte record give 20.
    const size_t available = std::min(field.size, bytes.size() - field.offset);
    // A number is printed only when its whole width is present, while text and raw bytes show
    // whatever prefix is there.
    if (field.kind != FieldKind::Text && field.kind != FieldKind::Bytes && available < field.size) {
        printf("(cut off by the record's end)\n");
        return;
    }
    switch (field.kind) {
        case FieldKind::U8: printf("%u\n", LoadAt<uint8_t>(bytes, field.offset)); break;
        case FieldKind::U16: printf("%u\n", LoadAt<uint16_t>(bytes, field.offset)); break;
        case FieldKind::U32: printf("%u\n", LoadAt<uint32_t>(bytes, field.offset)); break;
        case FieldKind::I32: printf("%d\n", LoadAt<int32_t>(bytes, field.offset)); break;
        case FieldKind::Text: {
            // An odd trailing byte is dropped by the division, and the units are copied into their
            // own vector so that ReadUtf16Field gets aligned WCHAR16 data.
            std::vector<WCHAR16> units(available / 2);
            memcpy(units.data(), bytes.data() + field.offset, units.size() * 2);
            GText text(ReadUtf16Field(units.data(), units.size()));
            // A null result means the units did not convert. An empty secret is printed as "" so
            // that an unset password stays visible.
            if (!text) printf("(not valid UTF-16)\n");
            else if (IsSecret(field) && !showSecrets && *text) printf("\"********\"\n");
            else printf("\"%s\"\n", text.get());
            break;
        }
        case FieldKind::Bytes:
            for (size_t i = 0; i < available; ++i) printf("%02x", bytes[field.offset + i]);
            printf("\n");
            break;
    }
}

// Rows of 16 bytes, each led by its offset in six hex digits. For example, 40 bytes give rows
// 000000, 000010 and 000020, and the last row has 8 bytes.
void HexDump(const std::vector<uint8_t> &bytes) {
    for (size_t row = 0; row < bytes.size(); row += 16) {
        printf("  %06zx ", row);
        for (size_t i = row; i < std::min(row + 16, bytes.size()); ++i) printf(" %02x", bytes[i]);
        printf("\n");
    }
}

// Shared by set and impose. It takes the lock, loads the stored bytes, widens them to a working
// size, applies every FIELD=VALUE in order and writes once. Any bad assignment returns before the
// write, so the record is written with all the assignments or with none.
int WriteFields(const Verb &verb, const Source &source, const Options &options) {
    if (options.positional.size() < 3)
        return UsageError(verb, "expected CLASS SUBCLASS and at least one FIELD=VALUE");
    DWORD dwClass = 0, dwSubClass = 0;
    int status = kExitOk;
    if (!ParseClassSubclass(verb, options.positional[0], options.positional[1], &dwClass, &dwSubClass,
                            &status))
        return status;
    const RecordDesc *record = FindRecordDesc(dwClass, dwSubClass);
    if (record == nullptr)
        return UsageError(verb, "no known record at class %u subclass %u", dwClass, dwSubClass);
    // The command-line record is edited as a whole page and trimmed to its real length only when
    // it is written.
    const bool cmdLine = dwClass == TESSEL_CLASS && dwSubClass == CMDLINE_SUBCLASS;
    // Held until the record is written, so that a concurrent change of another field survives.
    const tessel::store::SourceLock lock(source);
    if (!lock.held()) {
        fprintf(stderr, "tessel-host %s: could not lock %s\n", verb.name, source.folder);
        return kExitFailed;
    }
    bool damaged = false;
    // A missing record gives an empty vector, so every field starts from zero. The damaged flag is
    // what separates a damaged record from a missing one.
    std::vector<uint8_t> bytes = tessel::store::LoadStored(source, dwClass, dwSubClass, &damaged)
                                     .value_or(std::vector<uint8_t>());
    // Assignments are never merged into damaged bytes, because the result would mix garbage with
    // new values.
    if (damaged) {
        fprintf(stderr, "tessel-host %s: the stored record is damaged; delete it first\n", verb.name);
        return kExitFailed;
    }
    // Taking the larger size keeps stored bytes that lie past the fields the descriptor knows. For
    // example, a descriptor size of 64 and a stored size of 80 give 80.
    const size_t working = cmdLine ? POLICY_PAGE_SIZE : std::max(record->size, bytes.size());
    // Outside the command-line case working is never below bytes.size(), so only a command-line
    // record larger than a page can fail here.
    if (bytes.size() > working) {
        fprintf(stderr, "tessel-host %s: stored record is larger than %zu bytes\n", verb.name, working);
        return kExitFailed;
    }
    // New bytes are zero, so fields that are not assigned read as zero or as empty text.
    bytes.resize(working, 0);
    for (size_t i = 2; i < options.positional.size(); ++i) {
        const char *assignment = options.positional[i];
        const char *equals = strchr(assignment, '=');
        if (equals == nullptr) return UsageError(verb, "expected FIELD=VALUE, got '%s'", assignment);
        // Only the first '=' splits the argument. For example, "Tag=a=b" gives the name "Tag" and
        // the value "a=b".
        const std::string name(assignment, equals);
        const FieldDesc *field = FindField(*record, name);
        if (field == nullptr)
            return UsageError(verb, "%s has no field '%s' (or the name is ambiguous)", record->name,
                              name.c_str());
        std::string error;
        if (!AssignField(*field, equals + 1, &bytes, &error)) return UsageError(verb, "%s", error.c_str());
    }
    // For the command-line record the written length comes from CmdLineRecordSize; every other
    // record is written at its full working size.
    const size_t size = cmdLine ? CmdLineRecordSize(&bytes) : bytes.size();
    // A nonzero result from WritePolicy is a failure. The lock is still held here and is released
    // when the function returns.
    if (WritePolicy(bytes.data(), static_cast<DWORD>(size), dwClass, dwSubClass, source.bit) != 0) {
        fprintf(stderr, "tessel-host %s: could not write the record to %s\n", verb.name,
                tessel::store::RecordPath(source, dwClass, dwSubClass).c_str());
        return kExitFailed;
    }
    printf("wrote %s (class %u subclass %u, %zu bytes) to %s\n", record->name, dwClass, dwSubClass,
           size, source.folder);
    return kExitOk;
}

// Dereferences the lookup directly, so it must only be called with a bit that SourceByBit knows.
const Source &DefaultSource(DWORD bit) { return *tessel::store::SourceByBit(bit); }

}  // namespace

// Prints the store root, then each stored record with its source folder, then every file in the
// store that is not a record.
int VerbList(const Verb &verb, int argc, char **argv) {
    Options options;
    int status = kExitOk;
    if (!ParseOptions(verb, argc, argv, "", &options, &status)) return status;
    if (!options.positional.empty()) return UsageError(verb, "takes no arguments");
    printf("store: %s\n", tessel::store::RootDirectory().c_str());
    for (const auto &stored : tessel::store::ListRecords()) {
        // A record with no descriptor is still listed, under a placeholder name.
        const RecordDesc *record = FindRecordDesc(stored.dwClass, stored.dwSubClass);
        printf("%-15s class %-6u subclass %-6u %6u bytes  %s\n",
               tessel::store::SourceByBit(stored.source)->folder, stored.dwClass, stored.dwSubClass,
               stored.size, record ? record->name : "(unknown record)");
    }
    for (const auto &stray : tessel::store::ListStrayFiles())
        printf("%-15s %s  (%s)\n", tessel::store::SourceByBit(stray.source)->folder, stray.name.c_str(),
               stray.temporary ? "temporary file left by a writer" : "foreign file, not a record");
    return kExitOk;
}

// Prints the record from the first source, in Sources() order, that holds it. --source limits the
// search to that one source, and --show-secrets turns off the masking of password text.
int VerbShow(const Verb &verb, int argc, char **argv) {
    Options options;
    int status = kExitOk;
    if (!ParseOptions(verb, argc, argv, "--source= --show-secrets ", &options, &status)) return status;
    if (options.positional.size() != 2) return UsageError(verb, "expected CLASS SUBCLASS");
    DWORD dwClass = 0, dwSubClass = 0;
    if (!ParseClassSubclass(verb, options.positional[0], options.positional[1], &dwClass, &dwSubClass,
                            &status))
        return status;
    for (const Source &source : tessel::store::Sources()) {
        // Sources are compared by address, so options.source must point into the list that
        // Sources() returns.
        if (options.source != nullptr && options.source != &source) continue;
        bool damaged = false;
        const auto bytes = tessel::store::LoadStored(source, dwClass, dwSubClass, &damaged);
        // A read stops at a damaged imposed record too: the setting stays locked, with nothing.
        if (damaged && (source.bit & POLICY_IMPOSED_MASK) != 0) {
            printf("class %u subclass %u: damaged record in %s (status %u, locked)\n", dwClass,
                   dwSubClass, source.folder, source.bit);
            return kExitFailed;
        }
        // No record in this source, so the next one is tried.
        if (!bytes) continue;
        const RecordDesc *record = FindRecordDesc(dwClass, dwSubClass);
        printf("class %u subclass %u: %s, %zu bytes, from %s (status %u%s)\n", dwClass, dwSubClass,
               record ? record->name : "unknown record", bytes->size(), source.folder, source.bit,
               (source.bit & POLICY_IMPOSED_MASK) ? ", locked" : "");
        if (record == nullptr) {
            HexDump(*bytes);
        } else {
            for (const FieldDesc &field : record->fields) PrintField(field, *bytes, options.showSecrets);
        }
        return kExitOk;
    }
    // Reached only when no source that was looked at holds the record.
    printf("class %u subclass %u: no record\n", dwClass, dwSubClass);
    return kExitFailed;
}

// Writes to --source when it is given, otherwise to the device-local source.
int VerbSet(const Verb &verb, int argc, char **argv) {
    Options options;
    int status = kExitOk;
    if (!ParseOptions(verb, argc, argv, "--source= ", &options, &status)) return status;
    return WriteFields(verb, options.source ? *options.source : DefaultSource(POLICY_DEVICE_LOCAL),
                       options);
}

// There is no --source here: --user picks the user-imposed source, and without it the
// device-imposed one is used.
int VerbImpose(const Verb &verb, int argc, char **argv) {
    Options options;
    int status = kExitOk;
    if (!ParseOptions(verb, argc, argv, "--user ", &options, &status)) return status;
    return WriteFields(verb, DefaultSource(options.user ? POLICY_USER_IMPOSED : POLICY_DEVICE_IMPOSED),
                       options);
}

// Deletes from one source only, by default the device-local one; records in other sources are left
// as they are.
int VerbDelete(const Verb &verb, int argc, char **argv) {
    Options options;
    int status = kExitOk;
    if (!ParseOptions(verb, argc, argv, "--source= ", &options, &status)) return status;
    if (options.positional.size() != 2) return UsageError(verb, "expected CLASS SUBCLASS");
    DWORD dwClass = 0, dwSubClass = 0;
    if (!ParseClassSubclass(verb, options.positional[0], options.positional[1], &dwClass, &dwSubClass,
                            &status))
        return status;
    const Source &source = options.source ? *options.source : DefaultSource(POLICY_DEVICE_LOCAL);
    if (DeletePolicy(dwClass, dwSubClass, source.bit) != 0) {
        fprintf(stderr, "tessel-host delete: could not delete class %u subclass %u from %s\n", dwClass,
                dwSubClass, source.folder);
        return kExitFailed;
    }
    printf("deleted class %u subclass %u from %s\n", dwClass, dwSubClass, source.folder);
    return kExitOk;
}

// Asks ReadPolicy over all sources and reports locked when the status it returns has any imposed
// bit. The failing exit status lets scripts test for that.
int VerbWritable(const Verb &verb, int argc, char **argv) {
    Options options;
    int status = kExitOk;
    if (!ParseOptions(verb, argc, argv, "", &options, &status)) return status;
    if (options.positional.size() != 2) return UsageError(verb, "expected CLASS SUBCLASS");
    DWORD dwClass = 0, dwSubClass = 0;
    if (!ParseClassSubclass(verb, options.positional[0], options.positional[1], &dwClass, &dwSubClass,
                            &status))
        return status;
    // Only the status that ReadPolicy returns is used; the page it fills is ignored.
    std::vector<uint8_t> buffer(POLICY_PAGE_SIZE);
    const DWORD found = ReadPolicy(buffer.data(), POLICY_PAGE_SIZE, dwClass, dwSubClass, POLICY_READ_ALL);
    if ((found & POLICY_IMPOSED_MASK) != 0) {
        printf("locked (status %u, %s)\n", found, tessel::store::SourceByBit(found)->folder);
        return kExitFailed;
    }
    // A status of zero means that no source holds the record.
    printf(found ? "writable (status %u)\n" : "writable (no record)\n", found);
    return kExitOk;
}

// Writes the installation record for this class to the device-local source, enabled unless
// --disabled is given.
int VerbInstall(const Verb &verb, int argc, char **argv) {
    Options options;
    int status = kExitOk;
    if (!ParseOptions(verb, argc, argv, "--disabled ", &options, &status)) return status;
    if (!options.positional.empty()) return UsageError(verb, "takes no arguments");
    // Zero-initialised, so every field not set below is written as zero.
    INSTALLATION_POLICY_SUBCLASS record{};
    record.stConfig.bEnable = options.disabled ? 0 : 1;
    record.stConfig.dwModuleID = TESSEL_CLASS;
    WriteUtf16Field(record.stConfig.wszPluginName, "tessel");
    WriteUtf16Field(record.stConfig.wszPluginPrefix, "tessel");
    if (WritePolicy(&record, sizeof record, INSTALLATION_CLASS, TESSEL_CLASS, POLICY_DEVICE_LOCAL) != 0) {
        fprintf(stderr, "tessel-host install: could not write the installation record\n");
        return kExitFailed;
    }
    printf("installation record written (%s)\n", options.disabled ? "disabled" : "enabled");
    return kExitOk;
}
