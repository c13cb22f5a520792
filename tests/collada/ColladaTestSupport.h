#pragma once

// Shared by the COLLADA import tests: model data that cleans up after itself, documents written from
// text into a private temporary folder, and typed access to the records.

#include "modeldata/ModelData.h"

#include <gtest/gtest.h>

#include <string>

class ImportTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes "<COLLADA xmlns=...>" + body + "</COLLADA>" to name in the temporary folder.
    std::wstring WriteDocument(const std::string& body, const std::wstring& name = L"case.dae");
    std::wstring WriteFile(const std::string& text, const std::wstring& name);
    // Writes the document and imports it into model().
    bool Import(const std::string& body);

    CModelData& model() { return *m_model; }
    std::wstring Folder() const { return m_folder; }

private:
    CModelData* m_model = nullptr;
    std::wstring m_folder;
};

// Typed access to records; fails the test (null result) for an index outside the list.
CGeometry* GeometryAt(const CModelData& model, int index);
CMaterial* MaterialAt(const CModelData& model, int index);
CTextureData* TextureAt(const CModelData& model, int index);
CBoneData* BoneAt(const CArray* bones, int index);
CAnimation* AnimationAt(const CModelData& model, int index);
CAnimationChannel* ChannelAt(const CAnimation* animation, int index);
CFloatArray* FloatArrayAt(const CGeometry* geometry, int index);
CPolygonData* PolygonsAt(const CGeometry* geometry, int index);
std::vector<float> Elements(const CFloatArray* array);
std::vector<int32_t> Indices(const CPolygonData* polygons);
std::wstring TexcoordId(const CPolygonData* polygons, int index);
std::wstring Symbol(const CGeometry* geometry, int index);
std::vector<float> Matrix(const float* m);
std::vector<float> Floats(const CArray* list);
int64_t Count(const CArray* list);

// Asserts that two model data hold the same records (bone indices of weights within tolerance).
void ExpectSameModel(const CModelData& expected, const CModelData& actual, float tolerance);
