// One object of the field scene: the character, the far terrain, a terrain tile, a grid-file object
// (plain, or an instance drawn through a shared master) or an instance master. It owns its model data,
// GPU mesh, collider set and, as a master, its instance buffers, and carries the movement and contact
// state that the player code and the collision queries share.
#pragma once

#include "render/D3D12Headers.h"

#include "modeldata/ModelRecords.h"

#include <atomic>
#include <cstdint>

class CColliderSet;
class CCommonDevice1;
class CMesh;
class CModelData;

// Instances each master's two instance buffers start with room for, and grow by.
constexpr int32_t kInstanceCapacityStep = 256;
// Heights and distances that mean "none found".
constexpr float kNoHeight = -10000.0f;
constexpr float kNoWall = 10000.0f;

class CModel
{
public:
    CModel();
    // Releases what the model owns; a model that never became ready gives its loader slot back.
    ~CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // Loads the model file at m_path (.mdl or .dae) on a loader thread that holds loader slot `slot`:
    // model data, mesh and collider set, then the loaded flag last. False for a path of 4 characters or
    // fewer or another extension; the slot is then given back, since nothing was recorded on it.
    bool Load(int32_t slot);
    // The two start-up models, on the UI thread; each takes a loader slot of its own (retrying while all
    // are taken). False when no slot became free, or (character) its model file cannot be opened.
    bool LoadFieldLow(CCommonDevice1* device);
    bool LoadCharacter(CCommonDevice1* device);
    // Makes this object an instance of a ready master: its own copy of the master's collider set, placed
    // at this object's placement, then the master pointer, which publishes the instance. Always true.
    bool InitAsInstance(CCommonDevice1* device, CModel* master, const wchar_t* name,
                        const wchar_t* masterName);

    // S x Rx x Ry x Rz x T of the model's own placement, and the same without T; return out.
    float* GetWorldMatrix(float* out) const;
    float* GetRotationMatrix(float* out) const;
    // A master's two persistently mapped instance buffers, grown to twice its instance count. False for an
    // instance or a model without a mesh.
    bool EnsureInstanceBuffers();

    // The master of an instance (null until attached); set last when an instance is attached.
    CModel* Master() const { return m_master.load(std::memory_order_acquire); }
    // Whether the model's loader has finished (model data, mesh and collider set complete).
    bool IsLoaded() const { return m_loaded.load(std::memory_order_acquire) != 0; }
    bool IsReady() const { return m_ready.load(std::memory_order_acquire) != 0; }

    std::atomic<uint8_t> m_ready{0};
    HANDLE m_loaderThread = nullptr;
    CCommonDevice1* m_device = nullptr;
    wchar_t m_name[kTextLength] = {};
    wchar_t m_masterName[kTextLength] = {};
    // Read by the frame thread's walks for every grid object, attached or not.
    std::atomic<int32_t> m_instanced{0};
    int32_t m_loaderSlot = -1;
    // Instances attached to this master: counted by the streaming turns, read by the frame thread when it
    // sizes the instance buffers.
    std::atomic<int32_t> m_referenceCount{0};
    wchar_t m_path[kTextLength] = {};
    float m_position[4] = {0, 0, 0, 1};
    float m_scale[4] = {1, 1, 1, 1};
    float m_rotation[4] = {0, 0, 0, 1}; // degrees about x, y, z
    uint8_t m_skinned = 0;
    int32_t m_instanceCapacity = kInstanceCapacityStep;
    int32_t m_mainInstanceCount = 0;
    int32_t m_shadowInstanceCount = 0;
    // A master's type is changed by the streaming callback while the frame thread draws it.
    std::atomic<int32_t> m_type{-1};
    std::atomic<CModel*> m_master{nullptr};
    D3D12_VERTEX_BUFFER_VIEW m_mainInstanceView = {};
    D3D12_VERTEX_BUFFER_VIEW m_shadowInstanceView = {};
    ID3D12Resource* m_mainInstanceBuffer = nullptr;
    ID3D12Resource* m_shadowInstanceBuffer = nullptr;
    void* m_mainInstances = nullptr;
    void* m_shadowInstances = nullptr;
    float m_heading = 0.0f;
    float m_speed = 0.0f;
    uint8_t m_hasCollider = 1;
    CModelData* m_modelData = nullptr;
    CMesh* m_mesh = nullptr;
    CColliderSet* m_colliderSet = nullptr;
    std::atomic<uint8_t> m_loaded{0};
    uint8_t m_floor = 0;
    uint8_t m_wall = 0;
    float m_floorHeight = 0.0f;
    float m_wallDistance = 0.0f;
    float m_fallTarget = kNoHeight;
    float m_floorPoint[4] = {};
    float m_wallNormal[4] = {};

    // The player code's state of the character; no other model uses these.
    uint8_t m_walking = 0;
    float m_targetHeading = 0.0f;
    std::atomic<uint8_t> m_turningAround{0};
    std::atomic<uint8_t> m_keyHeld{0};

private:
    // Mesh, first update and collider set of model data already read, built with the taken slot.
    void BuildFromModelData(int32_t slot, bool inUploadHeap, bool placed, bool skinned, bool colliderAlways);
    void DropModelData();
    // Takes a free loader slot in up to `attempts` tries, sleeping sleepMs after each failed one.
    int32_t TakeSlotWaiting(int attempts, unsigned long sleepMs);
};

// Video memory in use as a percentage of the adapter's budget; -1 when no budget is reported.
float VideoMemoryUsagePercent(CCommonDevice1* device);
// Whether a mesh goes to upload memory: when the usage exceeds the threshold or cannot be measured, and,
// for the streamed models and the far terrain (not the character), on memory shared with the system.
bool BuildInUploadHeap(float usagePercent, float threshold, bool unifiedMemory, bool character);
