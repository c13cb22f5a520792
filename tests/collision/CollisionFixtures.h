#pragma once

// Helpers of the collision tests: collider sets read from text, and ready scene models whose meshes exist
// only on the CPU side (no device), placed where a test needs them.

#include "field/CColliderSet.h"
#include "field/CModel.h"

#include <string>
#include <vector>

// Reads text as a collider file into a new set (delete it with Delete()).
CColliderSet* LoadColliderText(const std::string& text);

// A ready model called name with an unskinned mesh at position and a collider set read from text and
// bound to that mesh, already in world space. Delete it with delete.
CModel* MakeReadyModel(const wchar_t* name, const std::string& colliderText, float x = 0, float y = 0,
                       float z = 0);

// The character SKELTON as MakeReadyModel makes a model, with a capsule of radius 0.5 from 0.5 to 1.5 over
// its feet that follows every move of its mesh, and the animations WALK and STAND on the mesh.
CModel* MakeReadyCharacter(float x = 0, float y = 0, float z = 0);

// Collider text of a MESH geometry made of the given triangles (nine floats each) with one normal per
// triangle (three floats each).
std::string MeshColliderText(const std::vector<float>& triangles, const std::vector<float>& normals);
// Expects the first three floats of v to be (x, y, z) within tolerance.
void ExpectXyz(const float* v, float x, float y, float z, float tolerance = 1e-4f);

// Collider text of a CAPSULE of radius r from (x, y, z0) to (x, y, z1) in the model's space.
std::string CapsuleColliderText(float r, float z0, float z1);
