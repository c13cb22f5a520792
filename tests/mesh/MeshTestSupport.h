// Helpers of the mesh tests: model data read from text or fixture files under the program's locale, a
// real device with a descriptor pool and loader slots, and meshes released at the end of each test.
#pragma once

#include "render/CDescriptorPool.h"
#include "render/CLoaderSlots.h"
#include "render/CMesh.h"
#include "tests/modeldata/TestFiles.h"
#include "tests/shaderasm_gpu/GpuBench.h"

#include <memory>
#include <string>
#include <vector>

// Model data only (no device).
using MeshDataTest = ModelDataTest;

class MeshDeviceTest : public ModelDataTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A mesh on loader slot `slot`, released and deleted after the test.
    CMesh* NewMesh(int32_t slot = 0);
    // Reads tests/mesh/fixtures/<name> into the model data.
    bool LoadFixture(const wchar_t* name);

    GpuBench m_bench;
    std::unique_ptr<CDescriptorPool> m_pool;
    CLoaderSlotTable m_slots;
    std::vector<CMesh*> m_meshes;
};

// Text of a 4x4 matrix line with the given 16 numbers.
std::string MatrixLine(const float* m);
// The float array block of a geometry: id, components per element and the numbers.
std::string FloatArrayBlock(const std::string& id, int components, const std::vector<float>& numbers);
// A matrix as 16 floats.
struct Matrix16
{
    float m[16];
};
Matrix16 TranslationMatrix(float x, float y, float z);
Matrix16 IdentityMatrix();
