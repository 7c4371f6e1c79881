// The field tables that tools use must agree with the stored layout, field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "recordfields.h"

namespace {

// One expected field: the record is found by dwClass and dwSubClass and the field by its full
// dotted name. Offset and size count bytes from the start of the record, header included, so a
// Text size of 128 is 64 sixteen-bit units, which is why the width test below only needs an even
// size.
struct ExpectedField {
    DWORD dwClass;
    DWORD dwSubClass;
    const char *name;
    size_t offset;
    FieldKind kind;
    size_t size;
};

// Offsets of the stored records as the host format fixes them (header included).
const ExpectedField kExpected[] = {
    {1096, 2, "stConn.bPassthrough", 13, FieldKind::U8, 1},
    {1096, 2, "stConn.wPort", 28, FieldKind::U16, 2},
    {1096, 2, "stConn.bAutoStart", 31, FieldKind::U8, 1},
    {1096, 2, "stConn.wszConnectionName", 112, FieldKind::Text, 128},
    {1096, 2, "stConn.wszPassword", 500, FieldKind::Text, 128},
    {1096, 2, "stConn.wszDomain", 628, FieldKind::Text, 260},
    {1096, 3, "stConn.wConnectionDataSize", 20, FieldKind::U16, 2},
    {1096, 3, "stConn.sRDPData.usColorDepth", 25, FieldKind::U8, 1},
    {1096, 3, "stConn.sRDPData.uDesktopWidth", 40, FieldKind::U32, 4},
    {1096, 3, "stConn.sRDPData.bUseUserInfo52", 61, FieldKind::U8, 1},
    {1096, 3, "stConn.sRDPData.wszUserName", 320, FieldKind::Text, 260},
    {1096, 3, "stConn.sRDPData.wszPassword", 580, FieldKind::Text, 128},
    {1096, 3, "stConn.sRDPData.wszDomain", 708, FieldKind::Text, 260},
    {1096, 3, "stConn.sRDPData.arReserved", 1872, FieldKind::Bytes, 4},
    {1096, 4, "stData.dwlencmd", 16, FieldKind::U32, 4},
    {1096, 4, "stData.wszcmd", 20, FieldKind::Text, 4076},
    {1096, 5, "stEnabler.bEnable", 12, FieldKind::U8, 1},
    {513, 1096, "stConfig.bEnable", 12, FieldKind::U8, 1},
    {513, 1096, "stConfig.nRetCode", 40, FieldKind::I32, 4},
    {513, 1096, "stConfig.wszStartCmdLineArgs", 1200, FieldKind::Text, 64},
    {1035, 12, "stAuthenScript.dwReformatPassword", 20, FieldKind::U32, 4},
    {1035, 12, "stAuthenScript.wszNameFormatIn", 28, FieldKind::Text, 128},
    {1035, 12, "stAuthenScript.wszDomainFormatIn", 156, FieldKind::Text, 128},
    {1035, 12, "stAuthenScript.wszNameFormatOut", 284, FieldKind::Text, 256},
    {1035, 12, "stAuthenScript.wszDomainFormatOut", 540, FieldKind::Text, 256},
    {1035, 12, "stAuthenScript.wszPasswordFormatOut", 796, FieldKind::Text, 128},
    {101, 5, "dwEnableScreenSaver", 28, FieldKind::U32, 4},
    {101, 25, "dwScreenSaverTime", 32, FieldKind::U32, 4},
    {101, 8, "dwDefaultLanguageID", 36, FieldKind::U32, 4},
    {101, 8, "LanguagesArray[1].dwLanguageID", 48, FieldKind::U32, 4},
    {49154, 3, "stNetCred.stCredInfo.uPasswordLen", 36, FieldKind::U16, 2},
};

// Each row goes through FindRecordDesc and FindField and is then compared on offset, kind and
// size. An ASSERT failure returns from the whole test, so one missing record or field stops every
// later row from being checked; SCOPED_TRACE names the row where it stopped.
TEST(RecordFields, MatchTheStoredLayout) {
    for (const ExpectedField &want : kExpected) {
        SCOPED_TRACE(want.name);
        const RecordDesc *record = FindRecordDesc(want.dwClass, want.dwSubClass);
        ASSERT_NE(record, nullptr);
        const FieldDesc *field = FindField(*record, want.name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->offset, want.offset);
        EXPECT_EQ(field->kind, want.kind);
        EXPECT_EQ(field->size, want.size);
    }
}

// Fields never overlap, never leave the record a tool builds, and numbers have their width.
TEST(RecordFields, FieldsAreDisjointAndInsideTheirRecord) {
    // end holds only where the previous field stopped, so the overlap check assumes each record
    // lists its fields in ascending offset order. A field at 28 of size 2 sets end to 30; a next
    // field at 31 passes and one at 29 fails.
    for (const RecordDesc &record : KnownRecords()) {
        SCOPED_TRACE(record.name);
        std::set<std::string> names;
        size_t end = 0;
        for (const FieldDesc &field : record.fields) {
            // std::set::insert returns false in .second for a name already seen, so a duplicated
            // field name fails here.
            EXPECT_TRUE(names.insert(field.name).second) << field.name;
            EXPECT_GE(field.offset, end) << field.name << " overlaps its predecessor";
            end = field.offset + field.size;
            // Only the record with class TESSEL_CLASS and subclass CMDLINE_SUBCLASS may have a
            // field ending past record.size. Its fields still go through the overlap and width
            // checks.
            const bool variableText = record.dwSubClass == CMDLINE_SUBCLASS && record.dwClass == TESSEL_CLASS;
            if (!variableText) {
                EXPECT_LE(end, record.size) << field.name;
            }
            // Numeric kinds must match their width exactly. Text needs an even size, meaning whole
            // 16-bit units. Bytes may have any size.
            switch (field.kind) {
                case FieldKind::U8: EXPECT_EQ(field.size, 1u); break;
                case FieldKind::U16: EXPECT_EQ(field.size, 2u); break;
                case FieldKind::U32:
                case FieldKind::I32: EXPECT_EQ(field.size, 4u); break;
                case FieldKind::Text: EXPECT_EQ(field.size % 2, 0u); break;
                case FieldKind::Bytes: break;
            }
        }
    }
}

// FindField also accepts the last part of a dotted name, so usResolution resolves to
// stConn.sRDPData.usResolution. In record 101/8, dwLanguageID must give null, which the test ties
// to a short name that is not unique. An unknown name and an unknown subclass also give null.
TEST(RecordFields, ShortNamesResolveOnlyWhenUnambiguous) {
    const RecordDesc *rdp = FindRecordDesc(1096, 3);
    ASSERT_NE(rdp, nullptr);
    ASSERT_NE(FindField(*rdp, "usResolution"), nullptr);
    EXPECT_STREQ(FindField(*rdp, "usResolution")->name, "stConn.sRDPData.usResolution");
    // bEnable of the connection and of nothing else in this record.
    EXPECT_NE(FindField(*rdp, "bEnable"), nullptr);
    const RecordDesc *keyboard = FindRecordDesc(101, 8);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(FindField(*keyboard, "dwLanguageID"), nullptr);
    EXPECT_EQ(FindField(*rdp, "noSuchField"), nullptr);
    EXPECT_EQ(FindRecordDesc(1096, 9), nullptr);
}

}  // namespace
