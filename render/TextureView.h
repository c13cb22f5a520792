// The shader view of a 2D texture as every texture loader makes it: the resource's own format and level
// count, default component mapping, from the most detailed level.
#pragma once

#include "render/D3D12Headers.h"

void CreateTextureView(ID3D12Device* device, ID3D12Resource* texture, D3D12_CPU_DESCRIPTOR_HANDLE handle);
