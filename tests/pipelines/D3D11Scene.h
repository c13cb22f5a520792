// The same shader programs, bindings and pipeline state drawn through Direct3D 11, which binds shader
// resources by register. Used where Direct3D 12 cannot bind descriptor tables (Wine over a Vulkan driver
// without descriptor indexing), so that the texturing pixel shaders can still be checked. Registers as the
// game's root signature has them: b0 scene, b1 material, b2 mesh, t4 noise, t16 material texture, t32..t40
// splat textures, t48 the three-slice shadow map, s0 the anisotropic wrap sampler.
#pragma once

#include "tests/shaderasm_gpu/Pixels.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct D3D11Program
{
    const void* code = nullptr;
    size_t size = 0;
};

struct D3D11Pipeline
{
    D3D11Program vs, ps, hs, ds, gs;
    const void* elements = nullptr; // D3D12_INPUT_ELEMENT_DESC, which has the D3D11 layout
    uint32_t elementCount = 0;
    bool patch = false;
    bool cullBack = true;
    bool depthTest = true;
    bool alphaToCoverage = false;
};

struct D3D11Draw
{
    const void* vertices = nullptr;
    uint32_t vertexCount = 0;
    uint32_t stride = 0;
    const void* instances = nullptr; // InstanceRecord, 160 bytes each
    uint32_t instanceRecords = 0;
    uint32_t instanceCount = 1;
    bool strip = false;
};

class D3D11Scene
{
public:
    D3D11Scene();
    ~D3D11Scene();
    bool Create(uint32_t size, uint32_t shadowSize);

    // A solid 4 x 4 texture at register t<reg>; `image` instead gives a size x size texture.
    void SetSolidTexture(uint32_t reg, uint32_t rgba);
    void SetImageTexture(uint32_t reg, const uint32_t* image);
    void SetConstants(const void* scene, size_t sceneSize, const void* material, size_t materialSize,
                      const void* mesh, size_t meshSize);

    // Clears colour (to 0) and depth (to 1) and draws; returns the colour target.
    Pixels DrawMain(const D3D11Pipeline& pipeline, const D3D11Draw& draw);
    // Depths of one slice of the three-slice shadow map bound at t48 (shadowSize x shadowSize floats).
    void SetShadowSlice(uint32_t slice, const float* depths);
    // Draws shadow programs whose records all choose slice 0 into a cleared one-slice depth target and
    // returns its depths.
    Pixels DrawShadowSliceZero(const D3D11Pipeline& pipeline, const D3D11Draw& draw);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
