#pragma once

// The format-neutral content of one model: geometry, materials, textures, bones and animations, filled
// by the model-file reader or the COLLADA importer and then only read.

#include "modeldata/ModelRecords.h"

#include <cstdint>

class CLineReader;
class CXmlDocument;
class CXmlNode;

class CModelData
{
public:
    // Empty texts and lists; initialises COM for the calling thread (the COLLADA importer creates COM
    // objects on the thread that loads the model).
    CModelData();
    CModelData(const CModelData&) = delete;
    CModelData& operator=(const CModelData&) = delete;

    // Frees every record (each bone once) and the lists, then uninitialises COM if this thread is the
    // one that initialised it and has not done so already. The caller deletes the object afterwards.
    void Clear();
    // Balances the constructor's COM initialisation now, on the thread that made it, for model data
    // that a thread fills and leaves to another thread to clear: a loader thread ends long before the
    // frame thread clears its model. Clear then leaves COM alone. Nothing on any other thread.
    void UninitializeCom();

    // Reads a model file. False only when the file cannot be opened (or its path does not fit a text
    // field); the model data is then unchanged.
    bool LoadMdl(const wchar_t* path);
    // Reads one bone record and its children from the open file; returns the record's bone, or null
    // when the file ends before the record names its bone.
    CBoneData* ReadBone(CLineReader& file, CBoneData* parent);

    // Reads an animation file into a new animation called name and appends it. False, nothing changed,
    // when the file cannot be opened, its target model id differs from id, or name does not fit.
    bool LoadAnimation(const wchar_t* path, const wchar_t* name);

    // COLLADA import.
    bool LoadDae(const wchar_t* path);
    bool ReadDaeImages(CXmlDocument& document);
    bool ReadDaeMaterials(CXmlDocument& document);
    bool ReadDaeGeometries(CXmlDocument& document);
    bool ReadDaeControllers(CXmlDocument& document);
    bool ReadDaeJoints(CXmlDocument& document);
    // depth: the depth of bone in the hierarchy (a root is 1), to stop at kMaxBoneDepth.
    bool ReadDaeChildJoints(const CXmlNode& element, CBoneData* bone, int depth = 1);
    bool ReadDaeMaterialBindings(CXmlDocument& document);
    bool ReadDaeAnimations(CXmlDocument& document);
    // First geometry whose id equals id exactly; null for a null id or no match.
    CGeometry* FindGeometry(const wchar_t* id) const;

    // Sets the folder to the path up to and including its last '/' or '\' (empty when it has
    // neither). False, folder unchanged, when the path does not fit a text field.
    bool SetFolderFromPath(const wchar_t* path);

    // The float-array and weights blocks of a geometry, shared by the collider file, which has the same
    // blocks: read up to their end key into the geometry; false when the file ends first.
    static bool ReadMdlFloatArray(CLineReader& file, CGeometry* geometry);
    static bool ReadMdlWeights(CLineReader& file, CGeometry* geometry);

    wchar_t id[kTextLength];
    wchar_t colliderFileName[kTextLength];
    wchar_t folder[kTextLength];
    int32_t splatMapCount;
    int32_t splatMapTextureLayout;
    CArray* geometries; // CGeometry*
    CArray* materials;  // CMaterial*
    CArray* textures;   // CTextureData*
    CArray* rootBones;  // CBoneData*
    CArray* allBones;   // CBoneData*; a bone's position here is its bone index
    CArray* animations; // CAnimation*

private:
    // Model-file blocks.
    void ReadMdlMaterial(CLineReader& file);
    void ReadMdlTexture(CLineReader& file);
    void ReadMdlGeometry(CLineReader& file);
    bool ReadMdlPolygonData(CLineReader& file, CGeometry* geometry);
    void ReadMdlBoneArray(CLineReader& file);
    CBoneData* ReadBoneRecord(CLineReader& file, CBoneData* parent, int depth);
    bool WouldCloseCycle(const CBoneData* bone, const CBoneData* parent) const;

    // Bones that bone records created without a place in allBones, so that Clear frees them too.
    CArray* m_unlistedBones = nullptr;
    bool m_comInitialised = false;
    uint32_t m_comThread = 0;
};
