#pragma once

// A generated COLLADA document of many records of every kind the import reads: effects and one material
// library per material, geometries, a skin, one visual scene per joint pair and one animation per scene.
// Shared by the import test, which checks the records it gives, and the benchmark, which times it.

#include <string>

struct LargeDocumentShape
{
    int effects;    // fx0 .. : colour (i, 0.5, 0.25, 1); every tenth also a texture img<i>
    int materials;  // m0 .. : effect (7 i) mod effects; then mdup (two effects of one id), mnone (no effect)
    int geometries; // g0 .. : one position source and one triangle list each
    int joints;     // j0 .. : the skin's joints on g0
    int scenes;     // scene i: node n<i> (joint i mod joints, instancing g(i mod geometries) with two
                    // symbols) over node c<i> (the next joint, the first after the last)
    int channels;   // animation i targets n<i>/transform with two keys
};

// The shape of the document at a scale: scale effects, materials, scenes and channels.
LargeDocumentShape LargeDocumentAt(int scale);
std::string MakeLargeDocument(const LargeDocumentShape& shape);
