/*
 * Drives SelectAdapter with a fake source of adapters and compares the adapter and feature level
 * it returns with a table of machines. The fake answers the selection's questions from a list and
 * keeps each creation attempt, so a test can also check what was tried on the way. MinimumLevelFor
 * is checked on its own, as its split between the first adapter and later ones explains many of
 * the levels in the table.
 */
#include "render/AdapterSelection.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Adapters described by what they accept; records every creation it is asked for.
class FakeAdapters : public CAdapterSource
{
public:
    struct Adapter
    {
        bool software;
        D3D_FEATURE_LEVEL highest; // NONE: refuses every level
    };
    FakeAdapters(std::vector<Adapter> adapters, bool hasWarp) : m_adapters(adapters), m_hasWarp(hasWarp) {}

    // False for an index past the list is how the end of the adapters is reported; the output is
    // then left alone.
    bool Describe(uint32_t i, bool* software) override
    {
        if (i >= m_adapters.size())
        {
            return false;
        }
        *software = m_adapters[i].software;
        return true;
    }
    // Not recorded, so created lists real creation attempts and no mere probes.
    bool Probe(uint32_t i, D3D_FEATURE_LEVEL level) override { return Accepts(i, level); }
    bool Create(uint32_t i, D3D_FEATURE_LEVEL level) override
    {
        // Recorded before the answer is known, so refused attempts are listed too.
        created.push_back({int32_t(i), level});
        return Accepts(i, level);
    }
    bool CreateOnWarp(D3D_FEATURE_LEVEL level) override
    {
        created.push_back({kWarpAdapter, level});
        return m_hasWarp;
    }
    std::vector<AdapterChoice> created;

private:
    bool Accepts(uint32_t i, D3D_FEATURE_LEVEL level) const
    {
        // Feature level values rise with the level, so a plain comparison will do: an adapter with
        // highest 11_0 refuses 11_1, one with 12_0 accepts it.
        return i < m_adapters.size() && m_adapters[i].highest != 0 && level <= m_adapters[i].highest;
    }
    std::vector<Adapter> m_adapters;
    bool m_hasWarp;
};

constexpr D3D_FEATURE_LEVEL L110 = D3D_FEATURE_LEVEL_11_0;
constexpr D3D_FEATURE_LEVEL L111 = D3D_FEATURE_LEVEL_11_1;
constexpr D3D_FEATURE_LEVEL L120 = D3D_FEATURE_LEVEL_12_0;
constexpr D3D_FEATURE_LEVEL NONE = D3D_FEATURE_LEVEL(0);
} // namespace

// The level expected is the one asked for, not the highest the adapter can do: a 12_0 adapter is
// taken at 11_1 in first place but at 11_0 in second. Without WARP even a first adapter with only
// 11_0 is accepted.
TEST(AdapterSelectionTest, Roads)
{
    struct Case
    {
        const char* name;
        std::vector<FakeAdapters::Adapter> adapters;
        bool warp;
        int32_t adapter;
        D3D_FEATURE_LEVEL level;
    };
    const Case cases[] = {
        {"hardware adapter with 11_1 is taken", {{false, L120}}, true, 0, L111},
        {"first adapter with only 11_0 is skipped for the second",
         {{false, L110}, {false, L110}},
         true,
         1,
         L110},
        {"first adapter with only 11_0 and no second: WARP", {{false, L110}}, true, kWarpAdapter, L110},
        {"software adapter listed first is skipped", {{true, L120}, {false, L120}}, true, 1, L110},
        {"no adapter at all: WARP at 11_0", {}, true, kWarpAdapter, L110},
        {"third adapter is tried at 11_0", {{false, NONE}, {false, NONE}, {false, L110}}, true, 2, L110},
        {"no WARP: the first hardware adapter at 11_0", {{true, L120}, {false, L110}}, false, 1, L110},
        {"no WARP and the first adapter refuses 11_1", {{false, L110}}, false, 0, L110},
        {"nothing accepts anything", {{false, NONE}, {true, L120}}, false, kNoAdapter, D3D_FEATURE_LEVEL(0)},
    };
    for (const Case& c : cases)
    {
        FakeAdapters source(c.adapters, c.warp);
        const AdapterChoice choice = SelectAdapter(source);
        EXPECT_EQ(choice.adapter, c.adapter) << c.name;
        EXPECT_EQ(choice.level, c.level) << c.name;
    }
}

// The fake would accept this adapter at any level up to 12_0, so only the selection's own check of
// the software flag keeps it out.
TEST(AdapterSelectionTest, SoftwareAdapterIsNeverCreatedOn)
{
    FakeAdapters source({{true, L120}}, false);
    EXPECT_EQ(SelectAdapter(source).adapter, kNoAdapter);
    for (const AdapterChoice& attempt : source.created)
    {
        EXPECT_NE(attempt.adapter, 0);
    }
}

TEST(AdapterSelectionTest, MinimumLevelsByOrdinal)
{
    EXPECT_EQ(MinimumLevelFor(0), L111);
    EXPECT_EQ(MinimumLevelFor(1), L110);
    EXPECT_EQ(MinimumLevelFor(2), L110);
    EXPECT_EQ(MinimumLevelFor(1000), L110);
}
