// The durable write recipe: the temporary file reaches the disk before it replaces the record,
// and the folder holding the new name is flushed after. Killing a writer cannot show this order,
// so a preloaded shim records the calls of one write.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testenv.h"

namespace {

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(StoreOrder, FsyncThenRenameThenFolderFsync) {
    testenv::TempDir dir;
    const std::string store = dir / "store";
    const std::string log = dir / "sync.log";
    int status = -1;
    // The sanitizer runtime wants to be first in the preload list; the shim needs none of it.
    const std::string output = testenv::RunCommand(
        "env -u TESSEL_STORE_TRACE TESSEL_POLICY_STORE='" + store + "' TESSEL_SYNC_LOG='" + log +
            "' ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='" + TESSEL_SYNC_SHIM + "' '" +
            TESSEL_WRITE_ONCE + "' 2>&1",
        &status);
    ASSERT_EQ(status, 0) << output;

    const std::string folder = store + "/device-local";
    const std::string record = folder + "/1096.2.rec";
    const auto lines = Lines(testenv::ReadFile(log));
    ASSERT_EQ(lines.size(), 3u) << testenv::ReadFile(log);
    const std::string temp = lines[0].substr(lines[0].find(' ') + 1);
    EXPECT_EQ(lines[0].rfind("fsync-file " + record + ".tmp", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "rename " + temp + " " + record);
    EXPECT_EQ(lines[2], "fsync-folder " + folder);
}

}  // namespace
