// Drawing a ready mesh: per vertex buffer, its own region of the mesh constant buffer with the placement,
// group matrix and bone matrices, the material block and texture of its material, and one draw.
#include "render/CMesh.h"

#include "render/CDescriptorPool.h"

#include <cstring>

namespace
{
// The splat vector of a group's material block: filled only for splat-map groups.
Float3 SplatVector(const CMesh& mesh, const CDrawGroup& group)
{
    if (group.m_splatMap != 1)
    {
        return {0.0f, 0.0f, 0.0f};
    }
    return {float(mesh.m_splatMapCount), float(mesh.m_splatMapTextureLayout),
            float(group.m_splatMapDecalTextureNum)};
}

void WriteMaterial(const CMesh& mesh, const CDrawGroup& group, const CConstantBuffer& material)
{
    MaterialConstants block = {};
    std::memcpy(&block.diffuse, material.m_diffuse, sizeof block.diffuse);
    std::memcpy(&block.ambient, material.m_ambient, sizeof block.ambient);
    std::memcpy(&block.specular, material.m_specular, sizeof block.specular);
    block.parameter = {mesh.m_materialParameter, 0.0f, 0.0f, 0.0f};
    block.splat = SplatVector(mesh, group);
    block.pad = 0.0f;
    std::memcpy(material.m_mapped, &block, sizeof block);
}
} // namespace

uint64_t CMesh::MeshConstantRegionOffset(uint64_t draw) const
{
    if (m_meshConstantRegionCount <= 0)
    {
        return 0;
    }
    return (draw % uint64_t(m_meshConstantRegionCount)) * kMeshConstantBufferSize;
}

void CMesh::FillBoneMatrices(MeshConstants& block) const
{
    std::memset(block.boneMatrices, 0, sizeof block.boneMatrices);
    for (int32_t i = 0; i < BoneCount() && i < kMaxBones; ++i)
    {
        if (const CBoneNode* bone = Bone(i))
        {
            StoreTransposed(block.boneMatrices[i], bone->finalMatrix);
        }
    }
}

bool CMesh::Draw(ID3D12GraphicsCommandList* list)
{
    return WriteDraws(list, 1);
}

bool CMesh::DrawInstanced(ID3D12GraphicsCommandList* list, uint32_t instanceCount)
{
    return WriteDraws(list, instanceCount);
}

bool CMesh::WriteDraws(ID3D12GraphicsCommandList* list, uint32_t instanceCount)
{
    // Without its constant buffer a draw would read another mesh's placement.
    if (m_uploadState != kUploadReady || !list || !m_mappedMeshConstants)
    {
        return false;
    }
    // The GPU has not read the regions this frame's draws took: a call that would take one of them again
    // records nothing.
    if (m_gpuWaits && *m_gpuWaits != m_regionsTakenAt)
    {
        m_regionsTakenAt = *m_gpuWaits;
        m_regionsTaken = 0;
    }
    int32_t regions = 0;
    for (int32_t g = 0; g < DrawGroupCount(); ++g)
    {
        regions += DrawGroup(g) ? DrawGroup(g)->BufferCount() : 0;
    }
    if (regions > m_meshConstantRegionCount - m_regionsTaken)
    {
        return false;
    }
    m_regionsTaken += regions;

    MeshConstants block;
    std::memcpy(&block.reserved, m_reservedVector, sizeof block.reserved);
    StoreTransposed(block.worldMatrix, m_worldMatrix);
    StoreTransposed(block.rotationMatrix, m_rotationMatrix);
    FillBoneMatrices(block);
    const D3D12_GPU_VIRTUAL_ADDRESS constants = m_meshConstantBuffer->GetGPUVirtualAddress();
    uint8_t* mapped = static_cast<uint8_t*>(m_mappedMeshConstants);

    for (int32_t g = 0; g < DrawGroupCount(); ++g)
    {
        const CDrawGroup* group = DrawGroup(g);
        for (int32_t j = 0; group && j < group->BufferCount(); ++j)
        {
            list->IASetVertexBuffers(0, 1, group->View(j));
            // The GPU reads the block only when the frame's list runs, so every draw keeps its own copy.
            const uint64_t offset = MeshConstantRegionOffset(m_meshConstantDraws++);
            StoreTransposed(block.groupMatrix, group->m_groupMatrix);
            std::memcpy(mapped + offset, &block, sizeof block);
            list->SetGraphicsRootConstantBufferView(2, constants + offset);

            // Without a material of its own the buffer draws with the previous draw's bindings.
            const CConstantBuffer* material = group->Material(j);
            if (material && material->m_buffer && material->m_mapped)
            {
                list->SetGraphicsRootConstantBufferView(1, material->m_buffer->GetGPUVirtualAddress());
                // Both draws write the same block, so draws of one frame never disagree about it.
                WriteMaterial(*this, *group, *material);
                if (material->m_textureDescriptorIndex >= 0 && material->m_texture && *material->m_texture &&
                    m_pool)
                {
                    list->SetGraphicsRootDescriptorTable(
                        5, m_pool->GpuHandle(uint64_t(material->m_textureDescriptorIndex)));
                }
            }
            list->DrawInstanced(uint32_t(group->VertexCount(j)), instanceCount, 0, 0);
        }
    }
    return true;
}
