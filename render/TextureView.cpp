/*
 * Writes a shader resource view of a whole 2D texture into the descriptor slot the caller names,
 * taking format and level count from the resource.
 */
#include "render/TextureView.h"

void CreateTextureView(ID3D12Device* device, ID3D12Resource* texture, D3D12_CPU_DESCRIPTOR_HANDLE handle)
{
    // With either pointer null the slot keeps its old content.
    if (!device || !texture)
    {
        return;
    }
    const D3D12_RESOURCE_DESC desc = DescOf(texture);
    D3D12_SHADER_RESOURCE_VIEW_DESC view = {};
    view.Format = desc.Format;
    view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    view.Texture2D.MostDetailedMip = 0;
    view.Texture2D.MipLevels = desc.MipLevels;
    view.Texture2D.PlaneSlice = 0;
    view.Texture2D.ResourceMinLODClamp = 0.0f;
    device->CreateShaderResourceView(texture, &view, handle);
}
