// The colour depth and size the settings model defaults to, on screens of several depths.
#include <gtest/gtest.h>

#include "testenv.h"

namespace {

// Runs the depth probe as a separate program under a fresh Xvfb for each screen, because one
// process can use only one display. The probe's single output line, giving the best visual depth,
// the model's default depth and its size, must equal the case's expected text. Each case uses its
// own isolated store, so the model can only take its defaults from the screen. The Composite case
// has a 32-bit best visual while the model keeps 24. PrintTo labels each case by its geometry.
struct Screen {
    const char *name;
    const char *geometry;
    bool composite;
    const char *expected;
};
void PrintTo(const Screen &s, std::ostream *os) { *os << s.geometry; }


class DepthTest : public ::testing::TestWithParam<Screen> {};

TEST_P(DepthTest, DefaultsFollowTheScreen) {
    const Screen &s = GetParam();
    testenv::IsolatedHost host;
    testenv::Xvfb xvfb(s.geometry, s.composite);
    ASSERT_TRUE(xvfb.running());
    int status = -1;
    const std::string out = testenv::RunCommand(TESSEL_DEPTH_PROBE, &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(std::string(s.expected) + "\n", out);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DepthTest,
    ::testing::Values(Screen{"Depth8", "640x480x8", false, "best=8 depth=8 size=640x480"},
                      Screen{"Depth15", "800x600x15", false, "best=15 depth=15 size=800x600"},
                      Screen{"Depth16", "1024x768x16", false, "best=16 depth=16 size=1024x768"},
                      Screen{"Depth24", "1024x768x24", false, "best=24 depth=24 size=1024x768"},
                      // Composite offers a 32-bit visual: still capped at 24.
                      Screen{"Depth32", "1280x1024x24", true, "best=32 depth=24 size=1280x1024"}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
