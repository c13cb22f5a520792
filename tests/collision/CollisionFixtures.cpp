/*
 * Writes collider text, passes it through a temporary file to the set's own loader, and assembles
 * models around the result. The text builders produce input for LoadColliderText; MakeReadyModel
 * binds the loaded set to a new mesh and updates it, and MakeReadyCharacter adds skinning and
 * animations on top.
 */
#include "CollisionFixtures.h"

#include "../modeldata/TestFiles.h"
#include "modeldata/Array.h"
#include "render/CMesh.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

CColliderSet* LoadColliderText(const std::string& text)
{
    CTempFile file(text);
    CColliderSet* set = new CColliderSet();
    set->Load(file.Path());
    return set;
}

// The order matters: the mesh's placement is computed before the set is bound and updated, since
// that Update turns the local points into world points. It also leaves the set clean, so later
// moves of an unskinned model do not reach its collider.
CModel* MakeReadyModel(const wchar_t* name, const std::string& colliderText, float x, float y, float z)
{
    CModel* model = new CModel();
    CopyText(model->m_name, name);
    model->m_mesh = new CMesh(nullptr, nullptr, -1);
    model->m_mesh->m_skinned = 0;
    model->m_mesh->m_uploadState = kUploadReady;
    model->m_mesh->m_position[0] = x;
    model->m_mesh->m_position[1] = y;
    model->m_mesh->m_position[2] = z;
    model->m_mesh->Update();
    model->m_colliderSet = LoadColliderText(colliderText);
    model->m_colliderSet->BindToMesh(model->m_mesh);
    model->m_colliderSet->Update();
    model->m_ready = 1;
    model->m_loaded = 1;
    return model;
}

CModel* MakeReadyCharacter(float x, float y, float z)
{
    CModel* character = MakeReadyModel(L"SKELTON", CapsuleColliderText(0.5f, 0.5f, 1.5f), x, y, z);
    // Set after the first update; from here on each Update of the collider set recomputes it,
    // dirty or not.
    character->m_mesh->m_skinned = 1;
    for (const wchar_t* name : {L"WALK", L"STAND"})
    {
        CAnimation* animation = new CAnimation();
        CopyText(animation->name, name);
        character->m_mesh->m_animations->Add(&animation);
    }
    return character;
}

std::string MeshColliderText(const std::vector<float>& triangles, const std::vector<float>& normals)
{
    std::ostringstream out;
    const size_t count = triangles.size() / 9;
    out << "MODEL_ID\nMesh\nGEOMETRY_BEGIN\nCOLLIDER_TYPE COLLIDER_TYPE_MESH\n";
    out << "FLOAT_ARRAY_BEGIN\nFLOAT_ARRAY_ID P\nFLOAT_ARRAY_FLOAT_COUNT 3\nFLOAT_ARRAY_COUNT " << count * 3
        << "\nFLOAT_ARRAY\n";
    for (float v : triangles)
    {
        out << v << ' ';
    }
    out << "\nFLOAT_ARRAY_END\nFLOAT_ARRAY_BEGIN\nFLOAT_ARRAY_ID N\nFLOAT_ARRAY_FLOAT_COUNT "
           "3\nFLOAT_ARRAY_COUNT "
        << count << "\nFLOAT_ARRAY\n";
    for (float v : normals)
    {
        out << v << ' ';
    }
    out << "\nFLOAT_ARRAY_END\nPOLYGON_DATA_BEGIN\nVERTEX_ID P\nNORMAL_ID N\nPOLYGON_INDEX_COUNT "
        << count * 6 << "\n";
    // Vertices are not shared between triangles, so position indices simply count up and k / 3
    // picks the triangle's normal. Two triangles give the pairs 0 0, 1 0, 2 0, 3 1, 4 1, 5 1,
    // which are the 12 numbers announced above.
    for (size_t k = 0; k < count * 3; ++k)
    {
        out << k << ' ' << k / 3 << ' ';
    }
    out << "\nPOLYGON_DATA_END\nGEOMETRY_END\n";
    return out.str();
}

std::string CapsuleColliderText(float r, float z0, float z1)
{
    std::ostringstream out;
    out << "MODEL_ID\nCapsule\nGEOMETRY_BEGIN\nCOLLIDER_TYPE COLLIDER_TYPE_CAPSULE\nR " << r
        << "\nFLOAT_ARRAY_BEGIN\nFLOAT_ARRAY_ID A\nFLOAT_ARRAY_FLOAT_COUNT 3\nFLOAT_ARRAY_COUNT "
           "2\nFLOAT_ARRAY\n0 0 "
        << z0 << " 0 0 " << z1 << "\nFLOAT_ARRAY_END\nGEOMETRY_END\n";
    return out.str();
}

void ExpectXyz(const float* v, float x, float y, float z, float tolerance)
{
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
}
