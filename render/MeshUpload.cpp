// The mesh's side of the upload protocol: a video-memory mesh goes 1 -> 2 on the first finish step that
// sees it loaded, 2 -> 3 when its loader slot's list is executed with a frame, and 3 -> 4 after that
// frame's fence, when its texture views are made and its upload buffers released.
#include "render/CMesh.h"

#include "render/CDescriptorPool.h"
#include "render/CLoaderSlots.h"
#include "render/TextureView.h"

bool CMesh::FinishUpload()
{
    if (m_uploadState == kUploadRecorded)
    {
        m_uploadState = kUploadToSubmit;
        return true;
    }
    if (m_uploadState != kUploadSubmitted)
    {
        return false;
    }
    // The copies have run: only now may a view show the texture.
    for (int32_t i = 0; i < TextureCount() && i < m_textureRangeCount; ++i)
    {
        if (ID3D12Resource* texture = Texture(i))
        {
            CreateTextureView(m_device, texture, m_pool->CpuHandle(m_firstTextureIndex + uint64_t(i)));
        }
    }
    ReleasePendingUploadBuffers();
    m_uploadState = kUploadReady;
    return true;
}

bool CMesh::SubmitUpload(CLoaderSlotTable* loaderSlots, CArray* executionArray)
{
    if (m_uploadState != kUploadToSubmit || !loaderSlots || !executionArray)
    {
        return false;
    }
    // Closed through the table, which then knows to reset the list when the slot is given back. A mesh
    // without a list recorded nothing and has nothing to execute.
    if (m_loaderCommandList)
    {
        loaderSlots->CloseList(m_loaderSlotIndex);
        ID3D12CommandList* list = m_loaderCommandList;
        executionArray->Add(&list);
    }
    m_uploadState = kUploadSubmitted;
    return true;
}
