// The colour items on a screen whose best depth is 16: two items, and a stored depth that
// asks for the third selects nothing.
#include "dialog_fixture.h"

using namespace setuptest;

namespace {

// Registers a screen environment for the whole test binary; the tests below expect width 1024,
// height 768 and depth 16 from it.
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new GtkEnvironment("1024x768x16", false));

TEST_F(DialogTest, SixteenBitScreenOffersTwoColourItems) {
    ASSERT_NE(nullptr, Build());
    // The list stops at the screen's depth, so the third colour item never appears.
    EXPECT_EQ((std::vector<std::string>{"256 Colors", "65535 Colors"}), ComboItems("comboboxcolors"));
    EXPECT_EQ(1, ComboIndex("comboboxcolors")) << "the default depth is the screen's 16";
    EXPECT_EQ("1024", Text("entrywidth"));
    EXPECT_EQ("768", Text("entryheight"));
}

// Pairs a stored colour depth with the combo index it should select, where -1 is GTK's "no active
// item".
struct IndexCase {
    BYTE stored;
    int index;
};

// Makes a failing case print as, for example, "24 -> -1" instead of raw bytes.
void PrintTo(const IndexCase &c, std::ostream *os) { *os << int(c.stored) << " -> " << c.index; }

class SixteenBitColourTest : public DialogTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(SixteenBitColourTest, StoredDepthSelectsOnlyAnOfferedItem) {
    VDICONNECTIONINFORDP_POLICY rdp{};
    // The record is stored before Build so the dialog reads this depth while it is constructed.
    rdp.stConn.sRDPData.usColorDepth = GetParam().stored;
    Store(rdp, TESSEL_CLASS, RDP_SUBCLASS);
    ASSERT_NE(nullptr, Build());
    EXPECT_EQ(2u, ComboItems("comboboxcolors").size());
    EXPECT_EQ(GetParam().index, ComboIndex("comboboxcolors"));
}

// Names come out as "depth8" to "depth32"; 24 and 32 ask for items beyond the two offered, so
// nothing is selected.
INSTANTIATE_TEST_SUITE_P(Depths, SixteenBitColourTest,
                         ::testing::Values(IndexCase{8, 0}, IndexCase{16, 1}, IndexCase{24, -1},
                                           IndexCase{32, -1}),
                         [](const auto &info) { return "depth" + std::to_string(info.param.stored); });

}  // namespace
