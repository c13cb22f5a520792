/*
 * Picks the adapter in up to three passes, each ending as soon as a creation succeeds; the source
 * keeps the device, and the caller gets only ordinal and level.
 */
#include "render/AdapterSelection.h"

namespace
{
const D3D_FEATURE_LEVEL kMinimumLevels[2] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
constexpr uint32_t kMaxAdapters = 64;
} // namespace

D3D_FEATURE_LEVEL MinimumLevelFor(uint32_t adapter)
{
    return adapter < 2 ? kMinimumLevels[adapter] : kMinimumLevels[1];
}

AdapterChoice SelectAdapter(CAdapterSource& source)
{
    bool software = false;
    for (uint32_t i = 0; i < kMaxAdapters && source.Describe(i, &software); ++i)
    {
        const D3D_FEATURE_LEVEL level = MinimumLevelFor(i);
        if (!source.Probe(i, level) || software || !source.Create(i, level))
        {
            continue;
        }
        return {int32_t(i), level};
    }
    if (source.CreateOnWarp(D3D_FEATURE_LEVEL_11_0))
    {
        return {kWarpAdapter, D3D_FEATURE_LEVEL_11_0};
    }
    // Only ordinal 0 gains a new level here: it was tried at 11_1 before, so one limited to 11_0
    // is reached only after WARP failed.
    for (uint32_t i = 0; i < kMaxAdapters && source.Describe(i, &software); ++i)
    {
        if (!software && source.Probe(i, D3D_FEATURE_LEVEL_11_0) && source.Create(i, D3D_FEATURE_LEVEL_11_0))
        {
            return {int32_t(i), D3D_FEATURE_LEVEL_11_0};
        }
    }
    return {};
}
