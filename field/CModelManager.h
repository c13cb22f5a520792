// The field scene's six object lists and the one lock that guards them (and the group lists inside the
// grid files): every walk, append and removal holds it for its whole length. The lists hold pointers
// and never free what they hold; whoever removes an entry destroys it.
#pragma once

#include <cstdint>
#include <mutex>

class CArray;
class CCommonDevice1;
class CLinkedList;
class CModel;

class CModelManager
{
public:
    // Six new, empty lists.
    explicit CModelManager(CCommonDevice1* device);
    CModelManager(const CModelManager&) = delete;
    CModelManager& operator=(const CModelManager&) = delete;

    // The first model named exactly name in the character, spare, field-tile and far-terrain lists, in
    // that order, or null. Grid objects and masters are not searched.
    CModel* FindModel(const wchar_t* name);
    // Adds step to the animation clock of every ready model of the character, spare, field-tile and
    // far-terrain lists and of every ready plain grid object (instances have no mesh; masters keep 0).
    bool AdvanceClocks(int32_t step);
    // Mesh and collider update of every ready model of the character, field-tile and far-terrain lists and
    // of every ready plain grid object.
    bool UpdateModels();
    // Upload protocol, frame thread. CollectUploads: for every model of the list, an instance takes its
    // master's ready flag; a loaded mesh due for submission has its loader slot's list appended to the
    // execution array; a loaded mesh that has become drawable makes its model ready, and its loader slot
    // is given back once the model-list lock is let go. CollectGroupUploads does the same for every grid
    // object. FinishUploads advances the mesh of every loaded model of the character, far-terrain,
    // field-tile and master lists and of every grid object. All three return true.
    bool CollectUploads(CArray* executionArray, CLinkedList* list);
    bool CollectGroupUploads(CArray* executionArray, CLinkedList* gridFiles);
    bool FinishUploads();
    // Height of the ground under (x, y) from the ready terrain tiles' MESH colliders into result[2]
    // (-10000 when none is higher; result's x, y and w are then the caller's). True when a triangle was hit.
    bool GetGroundHeight(float x, float y, float* result);
    // The mover's capsules against the MESH colliders of the list's ready models: fills the mover's floor
    // and wall contact. False, nothing done, when the mover or its collider set is missing.
    bool CollideModel(CModel* mover, CLinkedList* list);

    CCommonDevice1* m_device;
    CLinkedList* m_characters; // CModel: the player's character
    CLinkedList* m_spare;      // CModel: filled by nothing
    CLinkedList* m_fieldTiles; // CModel: streamed terrain tiles
    CLinkedList* m_farTerrain; // CModel: the low-detail model of the whole field
    CLinkedList* m_gridFiles;  // CGridFile: streamed grid files
    CLinkedList* m_masters;    // CModel: instance masters
    // Taken before any list's own lock, never while the loader-slot or descriptor-pool lock is held.
    std::mutex m_lock;
};
