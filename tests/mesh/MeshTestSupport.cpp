/*
 * Sets up what a mesh test runs on and writes the text its model data is read from. The device
 * comes first, because the descriptor heap, the loader slots and every mesh are created on it.
 * Meshes are kept in one list until teardown frees them.
 */
#include "MeshTestSupport.h"

#include <sstream>

void MeshDeviceTest::SetUp()
{
    ModelDataTest::SetUp();
    ASSERT_TRUE(m_bench.Create());
    m_pool.reset(new CDescriptorPool());
    ASSERT_TRUE(m_pool->CreateHeap(m_bench.Device()));
    ASSERT_TRUE(m_slots.Create(m_bench.Device()));
}

void MeshDeviceTest::TearDown()
{
    // Runs while the device and slots, members of the fixture, still exist.
    for (CMesh* mesh : m_meshes)
    {
        mesh->Release();
        delete mesh;
    }
    m_meshes.clear();
    ModelDataTest::TearDown();
}

CMesh* MeshDeviceTest::NewMesh(int32_t slot)
{
    CMesh* mesh = new CMesh(m_bench.Device(), m_slots.m_lists[slot], slot);
    m_meshes.push_back(mesh);
    return mesh;
}

bool MeshDeviceTest::LoadFixture(const wchar_t* name)
{
    return model->LoadMdl((std::wstring(L"fixtures/") + name).c_str());
}

std::string MatrixLine(const float* m)
{
    std::ostringstream line;
    for (int i = 0; i < 16; ++i)
    {
        line << (i ? " " : "") << m[i];
    }
    return line.str();
}

std::string FloatArrayBlock(const std::string& id, int components, const std::vector<float>& numbers)
{
    std::ostringstream block;
    // The last count is in elements: 12 numbers with 3 components give 4. A remainder is dropped,
    // and components must not be zero.
    block << "FLOAT_ARRAY_BEGIN\nFLOAT_ARRAY_ID " << id << "\nFLOAT_ARRAY_FLOAT_COUNT " << components
          << "\nFLOAT_ARRAY_COUNT " << numbers.size() / size_t(components) << "\nFLOAT_ARRAY\n";
    for (size_t i = 0; i < numbers.size(); ++i)
    {
        block << (i ? " " : "") << numbers[i];
    }
    block << "\nFLOAT_ARRAY_END\n";
    return block.str();
}

Matrix16 IdentityMatrix()
{
    return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

Matrix16 TranslationMatrix(float x, float y, float z)
{
    Matrix16 m = IdentityMatrix();
    // Row-vector layout: the translation fills the last row, elements 12 to 14.
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}
