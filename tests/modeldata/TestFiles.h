#pragma once

// Helpers of the model-data tests: files written for one test, and model data loaded from text.

#include "modeldata/ModelData.h"

#include <gtest/gtest.h>

#include <string>

// A file of its own in the temp folder holding bytes exactly as given (binary), removed at the end.
class CTempFile
{
public:
    explicit CTempFile(const std::string& bytes);
    ~CTempFile();
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    const wchar_t* Path() const { return m_path.c_str(); }

private:
    std::wstring m_path;
};

// The text formats are read under the locale the program sets at start-up.
class JapaneseLocaleTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

// Fresh model data for each test, cleared and deleted afterwards.
class ModelDataTest : public JapaneseLocaleTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes text to a temp file and reads it with LoadMdl.
    bool LoadMdlText(const std::string& text);
    bool LoadAnimationText(const std::string& text, const wchar_t* name = L"WALK");

    CGeometry* Geometry(int i) const { return model->geometries->PointerAt<CGeometry>(i); }
    CMaterial* Material(int i) const { return model->materials->PointerAt<CMaterial>(i); }
    CBoneData* Bone(int i) const { return model->allBones->PointerAt<CBoneData>(i); }
    CBoneData* Root(int i) const { return model->rootBones->PointerAt<CBoneData>(i); }
    CAnimation* Animation(int i) const { return model->animations->PointerAt<CAnimation>(i); }

    CModelData* model = nullptr;
};

// Element i of a float array as a pointer to its floats.
inline const float* FloatElement(const CFloatArray* array, int i)
{
    return array->elements->At<float>(i);
}
// Index i of a polygon list.
inline int32_t IndexAt(const CPolygonData* polygons, int i)
{
    return *polygons->indices->At<int32_t>(i);
}
