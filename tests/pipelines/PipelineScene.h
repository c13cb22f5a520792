// A small scene for drawing with the game's pipelines: the game's device, root signature and pipeline states
// (CCommonDevice1 as the program makes it), scene, material and mesh constant blocks, the root tables'
// textures (material texture, nine splat textures, shadow map, noise) as views in a range of the device's
// descriptor pool, a colour and depth target and a three-slice shadow map, all read back after drawing.
#pragma once

#include "render/GpuFormats.h"
#include "tests/shaderasm_gpu/GpuBench.h"

#include <gtest/gtest.h>

#include <vector>

// Row-major 4x4 matrix used with row vectors (p x M).
struct Mat
{
    float m[16];
};
Mat Identity();
Mat Translation(float x, float y, float z);
Mat Scale(float x, float y, float z);
Matrix4 Transposed(const Mat& a); // the constant-block form
Matrix4 Rows(const Mat& a);       // the instance-record form

// The vertex of the eight-texcoord layout (no buffer of the game has it).
struct EightTexcoordVertex
{
    Float3 position;
    Float3 normal;
    Float2 uv[8];
};
static_assert(sizeof(EightTexcoordVertex) == 88, "eight-texcoord layout");

// Vertices of either form, as a draw reads them.
struct VertexData
{
    VertexData(const std::vector<MeshVertex>& v)
        : data(v.data()), count(uint32_t(v.size())), stride(sizeof(MeshVertex))
    {
    }
    VertexData(const std::vector<EightTexcoordVertex>& v)
        : data(v.data()), count(uint32_t(v.size())), stride(sizeof(EightTexcoordVertex))
    {
    }
    const void* data;
    uint32_t count;
    uint32_t stride;
};

// Mesh vertex with position, normal and uv; no colour, no skin.
MeshVertex Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v);

// Pixel (column, row) of the colour target showing the world point (x, y0, z) through the default camera.
void ProjectToPixel(float x, float y0, float z, uint32_t& column, uint32_t& row);

class CCommonDevice1;

class PipelineScene : public ::testing::Test
{
public:
    static constexpr uint32_t kSize = 64;
    static constexpr uint32_t kShadowSize = 64;

protected:
    void SetUp() override;
    void TearDown() override;

    // Camera at (0, -10, 0) looking along +y with z up (world x to the right of the image, world z up),
    // 45 degree perspective on a square image; the light shines along +y from (0, -200, 0); the three
    // shadow slices have the game's orthographic projections. Light colour (1, 1, 1, 0.5).
    void DefaultScene();
    // Light shining along -y instead, so surfaces facing the camera face away from it.
    void LightFromBehind();

    // Fills every texel of the material texture, the nine splat textures or the noise texture.
    void SetMaterialTexture(uint32_t rgba);
    void SetSplatTexture(int index, uint32_t rgba);
    void SetNoise(float value);
    // The same textures from an image of width x height texels, rows from the top (one level).
    void SetMaterialImage(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgba);
    void SetSplatImage(int index, uint32_t width, uint32_t height, const std::vector<uint32_t>& rgba);
    void SetNoiseImage(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgba);

    // Draws vertices (one instance unless instances are given) with pipeline 0 to 17 into the cleared
    // colour and depth targets and reads the colour target back. Patch pipelines get a 3-control-point
    // patch list.
    Pixels DrawMain(int pipeline, const VertexData& vertices,
                    const std::vector<InstanceRecord>& instances = {}, uint32_t instanceCount = 1);
    // DrawMain's draw with the pipeline statistics of the draw (what reached each stage) instead of pixels.
    D3D12_QUERY_DATA_PIPELINE_STATISTICS DrawMainStatistics(int pipeline, const VertexData& vertices,
                                                            const std::vector<InstanceRecord>& instances,
                                                            uint32_t instanceCount = 1);
    // Draws into the cleared shadow map (no colour target) and reads slice `slice` back as floats.
    Pixels DrawShadow(int pipeline, const VertexData& vertices, uint32_t instanceCount,
                      const std::vector<InstanceRecord>& instances, uint32_t slice);
    // Records a shadow-map draw and leaves the map readable by the main pass (nothing is read back).
    void RecordShadow(int pipeline, const VertexData& vertices, uint32_t instanceCount,
                      const std::vector<InstanceRecord>& instances);

    // Clears the shadow map to depth 1 (nothing casts a shadow).
    void ClearShadow();

    // Builds pipelines 11 and 17 with the shadow slice written by their domain shaders (true) or routed
    // by a geometry shader (false), and draws with those until the test ends instead of the device's own
    // (which take the route the device allows).
    void UseSliceRoute(bool sliceFromDomainShader);

    // Blit of a kSize x kSize R8G8B8A8 image (as the offscreen target) to a cleared target by pipeline 1
    // (or another quad pipeline), as a strip of four corners.
    Pixels DrawQuadCopy(const std::vector<uint32_t>& image, int pipeline = 1);

    GpuBench m_bench;
    SceneConstants m_scene = {};
    MeshConstants m_mesh = {};
    MaterialConstants m_material = {};

private:
    // Clears the colour and depth targets and sets those the pipeline declares, with a viewport over the
    // whole target.
    void BeginMainPass(int pipeline);
    // Sets the root signature, heap, constant blocks and tables (those of the main pass unless only the
    // quad's material table is wanted) and the pipeline.
    bool BindPipeline(int pipeline);
    void RecordDraw(int pipeline, const VertexData& vertices, const std::vector<InstanceRecord>& instances,
                    uint32_t instanceCount);
    void WriteConstants();
    void SetSlot(uint32_t slot, ID3D12Resource* texture);
    ComPtr<ID3D12Resource> Solid(uint32_t rgba);
    ComPtr<ID3D12Resource> Image(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgba);

    CCommonDevice1* m_device = nullptr;
    uint64_t m_firstSlot = 0; // the fixture's range of the device's descriptor pool
    bool m_haveSlots = false;
    uint32_t m_materialTexture = 0;
    ComPtr<ID3D12DescriptorHeap> m_rtvHeap;
    ComPtr<ID3D12DescriptorHeap> m_dsvHeap;
    ComPtr<ID3D12Resource> m_colour;
    ComPtr<ID3D12Resource> m_second; // R32_FLOAT, the second target of pipeline 16
    ComPtr<ID3D12Resource> m_depth;
    ComPtr<ID3D12Resource> m_shadow;
    ComPtr<ID3D12Resource> m_constants; // scene, material and mesh blocks at 256-byte aligned offsets
    std::vector<ComPtr<ID3D12Resource>> m_textures;
    std::vector<ComPtr<ID3D12Resource>> m_drawBuffers; // vertex and instance buffers until the GPU is done
    ComPtr<ID3D12PipelineState> m_routed[18];          // set by UseSliceRoute
    uint8_t* m_mapped = nullptr;
};
