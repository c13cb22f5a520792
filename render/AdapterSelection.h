// The order in which the device looks for an adapter, apart from the platform calls it makes, so that
// every road through it can be followed on any machine.
#pragma once

#include "render/D3D12Headers.h"

#include <cstdint>

// What the selection needs of the platform: describe, probe and create on adapter i, and the WARP adapter.
class CAdapterSource
{
public:
    virtual ~CAdapterSource() = default;
    // False when there is no adapter i (the enumeration has ended).
    virtual bool Describe(uint32_t adapter, bool* software) = 0;
    // D3D12CreateDevice without an output: can a device be made at this level?
    virtual bool Probe(uint32_t adapter, D3D_FEATURE_LEVEL level) = 0;
    // The real creation; true only when it returned S_OK. The source keeps what it made.
    virtual bool Create(uint32_t adapter, D3D_FEATURE_LEVEL level) = 0;
    virtual bool CreateOnWarp(D3D_FEATURE_LEVEL level) = 0;
};

constexpr int32_t kWarpAdapter = -1;
constexpr int32_t kNoAdapter = -2;

struct AdapterChoice
{
    int32_t adapter = kNoAdapter; // ordinal, kWarpAdapter or kNoAdapter
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL(0);
};

// The minimum level for an adapter ordinal: 11_1 for the first, 11_0 for the second and every later one.
D3D_FEATURE_LEVEL MinimumLevelFor(uint32_t adapter);

// Adapters in enumeration order at their minimum level, skipping software adapters; then WARP at 11_0;
// then, as the last resort, the first hardware adapter that takes 11_0.
AdapterChoice SelectAdapter(CAdapterSource& source);
