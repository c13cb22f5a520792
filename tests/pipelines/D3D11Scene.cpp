/*
 * Draws one mesh with given shader programs through Direct3D 11 and hands the picture back as
 * bytes in CPU memory. Create must succeed first, because the other methods use its device,
 * context, targets and buffers without checking them. Textures, constants and shadow depths set
 * afterwards stay in place from draw to draw. Both draw methods clear their target, let Bind build
 * and set the whole pipeline, draw, and copy the result out with Read.
 */
#include "D3D11Scene.h"

#include <windows.h>

#include <d3d11.h>
#include <wrl/client.h>

#include <cstring>
#include <vector>

using Microsoft::WRL::ComPtr;

// Holds the device objects and the bindings that outlast a draw, which keeps the Direct3D headers
// out of the class's own header.
struct D3D11Scene::Impl
{
    uint32_t size = 0, shadowSize = 0;
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    ComPtr<ID3D11Texture2D> colour, depth, shadow;
    ComPtr<ID3D11RenderTargetView> rtv;
    ComPtr<ID3D11DepthStencilView> dsv, sliceDsv;
    ComPtr<ID3D11Texture2D> slice;
    ComPtr<ID3D11ShaderResourceView> shadowSrv;
    ComPtr<ID3D11SamplerState> sampler;
    // The index is the constant buffer register: b0 scene, b1 material, b2 mesh.
    ComPtr<ID3D11Buffer> constants[3];
    // The index is the t register, so registers passed in must be below 64. An entry left null
    // binds nothing at its register.
    std::vector<ComPtr<ID3D11ShaderResourceView>> textures =
        std::vector<ComPtr<ID3D11ShaderResourceView>>(64);

    ComPtr<ID3D11ShaderResourceView> Texture(uint32_t width, const uint32_t* texels);
    void Bind(const D3D11Pipeline& pipeline, const D3D11Draw& draw, std::vector<ComPtr<IUnknown>>& keep);
    Pixels Read(ID3D11Texture2D* texture, uint32_t subresource, uint32_t bytesPerPixel);
};

D3D11Scene::D3D11Scene() : m(new Impl) {}
// Defaulted here rather than in the header because unique_ptr can only delete Impl where the type
// is complete.
D3D11Scene::~D3D11Scene() = default;

// Returns false as soon as the device cannot be made, or when a later step fails. The steps are
// chained through ok, so after one failure the rest are skipped and their members stay null.
bool D3D11Scene::Create(uint32_t size, uint32_t shadowSize)
{
    m->size = size;
    m->shadowSize = shadowSize;
    // The only level asked for: hull and domain shaders need 11_0, so a lesser device makes the
    // creation fail instead of the later draws.
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                 &m->device, nullptr, &m->context)))
        return false;
    ID3D11Device* d = m->device.Get();
    // One description serves all the textures below. Each block changes only the fields that
    // differ, so their order matters: the shadow textures inherit the single mip level and sample
    // count from here.
    D3D11_TEXTURE2D_DESC desc = {
        size, size, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET,
        0,    0};
    bool ok = SUCCEEDED(d->CreateTexture2D(&desc, nullptr, &m->colour)) &&
              SUCCEEDED(d->CreateRenderTargetView(m->colour.Get(), nullptr, &m->rtv));
    desc.Format = DXGI_FORMAT_D32_FLOAT;
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    ok = ok && SUCCEEDED(d->CreateTexture2D(&desc, nullptr, &m->depth)) &&
         SUCCEEDED(d->CreateDepthStencilView(m->depth.Get(), nullptr, &m->dsv));
    // The shadow map is filled from the CPU (the Direct3D 12 shadow pass's result); only its R32 view is
    // needed here.
    desc.Width = desc.Height = shadowSize;
    // With three slices and no view description, the shader resource view covers the whole array.
    desc.ArraySize = 3;
    desc.Format = DXGI_FORMAT_R32_FLOAT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    ok = ok && SUCCEEDED(d->CreateTexture2D(&desc, nullptr, &m->shadow)) &&
         SUCCEEDED(d->CreateShaderResourceView(m->shadow.Get(), nullptr, &m->shadowSrv));
    // One shadow slice that the shadow programs can draw into (slice 0 of their records).
    desc.ArraySize = 1;
    // The texture is typeless, so it has no format that a default view could take over; the view
    // description below has to name D32_FLOAT itself.
    desc.Format = DXGI_FORMAT_R32_TYPELESS;
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    D3D11_DEPTH_STENCIL_VIEW_DESC sliceView = {};
    sliceView.Format = DXGI_FORMAT_D32_FLOAT;
    sliceView.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    ok = ok && SUCCEEDED(d->CreateTexture2D(&desc, nullptr, &m->slice)) &&
         SUCCEEDED(d->CreateDepthStencilView(m->slice.Get(), &sliceView, &m->sliceDsv));
    D3D11_SAMPLER_DESC sampler = {D3D11_FILTER_ANISOTROPIC,
                                  D3D11_TEXTURE_ADDRESS_WRAP,
                                  D3D11_TEXTURE_ADDRESS_WRAP,
                                  D3D11_TEXTURE_ADDRESS_WRAP,
                                  -0.5f,
                                  16,
                                  D3D11_COMPARISON_NEVER,
                                  {0, 0, 0, 0},
                                  0.0f,
                                  D3D11_FLOAT32_MAX};
    ok = ok && SUCCEEDED(d->CreateSamplerState(&sampler, &m->sampler));
    // Byte sizes of b0, b1 and b2. Constant buffers must be multiples of 16 bytes. These three
    // already are, so the rounding leaves them alone; a size of 84 would become (84 + 15) / 16 *
    // 16 = 96.
    const UINT sizes[3] = {960, 80, 8400};
    for (int i = 0; i < 3 && ok; ++i)
    {
        D3D11_BUFFER_DESC b = {
            (sizes[i] + 15) / 16 * 16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        ok = SUCCEEDED(d->CreateBuffer(&b, nullptr, &m->constants[i]));
    }
    return ok;
}

// Makes a square texture with one mip level from width * width tightly packed RGBA8 texels, and
// returns null if either creation fails. The view holds its own reference to the texture, so the
// local pointer may go.
ComPtr<ID3D11ShaderResourceView> D3D11Scene::Impl::Texture(uint32_t width, const uint32_t* texels)
{
    D3D11_TEXTURE2D_DESC desc = {width,
                                 width,
                                 1,
                                 1,
                                 DXGI_FORMAT_R8G8B8A8_UNORM,
                                 {1, 0},
                                 D3D11_USAGE_DEFAULT,
                                 D3D11_BIND_SHADER_RESOURCE,
                                 0,
                                 0};
    D3D11_SUBRESOURCE_DATA data = {texels, width * 4, 0};
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11ShaderResourceView> view;
    if (FAILED(device->CreateTexture2D(&desc, &data, &texture)) ||
        FAILED(device->CreateShaderResourceView(texture.Get(), nullptr, &view)))
        return nullptr;
    return view;
}

void D3D11Scene::SetSolidTexture(uint32_t reg, uint32_t rgba)
{
    // Sixteen equal texels fill the 4 x 4 texture.
    std::vector<uint32_t> texels(16, rgba);
    m->textures[reg] = m->Texture(4, texels.data());
}

void D3D11Scene::SetImageTexture(uint32_t reg, const uint32_t* image)
{
    // The image must hold size * size texels, with the size that was given to Create.
    m->textures[reg] = m->Texture(m->size, image);
}

void D3D11Scene::SetConstants(const void* scene, size_t sceneSize, const void* material, size_t materialSize,
                              const void* mesh, size_t meshSize)
{
    // The buffers are padded to 16 bytes; copy each block into a zeroed buffer of that size.
    const void* blocks[3] = {scene, material, mesh};
    const size_t sizes[3] = {sceneSize, materialSize, meshSize};
    for (int i = 0; i < 3; ++i)
    {
        // An update without a box reads as many bytes as the buffer holds, so each block has to
        // round up to the size Create used. A scene block of 950 bytes, for example, becomes 960
        // with ten zeros at the end.
        std::vector<uint8_t> padded((sizes[i] + 15) / 16 * 16, 0);
        std::memcpy(padded.data(), blocks[i], sizes[i]);
        m->context->UpdateSubresource(m->constants[i].Get(), 0, nullptr, padded.data(), 0, 0);
    }
}

// Builds shaders, states and vertex buffers anew for this draw and sets them together with the
// lasting bindings. References to the new objects go into keep, which the caller holds until its
// draw and read-back are done. Targets and viewport are left to the caller.
void D3D11Scene::Impl::Bind(const D3D11Pipeline& p, const D3D11Draw& draw,
                            std::vector<ComPtr<IUnknown>>& keep)
{
    ID3D11DeviceContext* c = context.Get();
    ComPtr<ID3D11VertexShader> vs;
    ComPtr<ID3D11PixelShader> ps;
    ComPtr<ID3D11HullShader> hs;
    ComPtr<ID3D11DomainShader> ds;
    ComPtr<ID3D11GeometryShader> gs;
    ComPtr<ID3D11InputLayout> layout;
    device->CreateVertexShader(p.vs.code, p.vs.size, nullptr, &vs);
    // A stage without code keeps a null pointer, and setting that null below switches off whatever
    // an earlier pipeline had in the stage.
    if (p.ps.code)
        device->CreatePixelShader(p.ps.code, p.ps.size, nullptr, &ps);
    if (p.hs.code)
        device->CreateHullShader(p.hs.code, p.hs.size, nullptr, &hs);
    if (p.ds.code)
        device->CreateDomainShader(p.ds.code, p.ds.size, nullptr, &ds);
    if (p.gs.code)
        device->CreateGeometryShader(p.gs.code, p.gs.size, nullptr, &gs);
    // The vertex shader's bytecode is passed along because the layout is matched against its input
    // signature.
    device->CreateInputLayout(static_cast<const D3D11_INPUT_ELEMENT_DESC*>(p.elements), p.elementCount,
                              p.vs.code, p.vs.size, &layout);
    auto hold = [&keep](IUnknown* object)
    {
        if (object)
            keep.push_back(object);
    };
    for (IUnknown* object : {static_cast<IUnknown*>(vs.Get()), static_cast<IUnknown*>(ps.Get()),
                             static_cast<IUnknown*>(hs.Get()), static_cast<IUnknown*>(ds.Get()),
                             static_cast<IUnknown*>(gs.Get()), static_cast<IUnknown*>(layout.Get())})
        hold(object);
    c->VSSetShader(vs.Get(), nullptr, 0);
    c->PSSetShader(ps.Get(), nullptr, 0);
    c->HSSetShader(hs.Get(), nullptr, 0);
    c->DSSetShader(ds.Get(), nullptr, 0);
    c->GSSetShader(gs.Get(), nullptr, 0);
    c->IASetInputLayout(layout.Get());
    // The patch flag wins over strip, since a hull shader accepts only patch lists.
    c->IASetPrimitiveTopology(p.patch      ? D3D11_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST
                              : draw.strip ? D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP
                                           : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);

    // The common state of the pipelines: source-alpha blending, counter-clockwise front faces, depth
    // LESS_EQUAL with writes.
    D3D11_BLEND_DESC blend = {};
    blend.AlphaToCoverageEnable = p.alphaToCoverage;
    // Alpha is blended as source alpha squared plus what is there: a surface of alpha 0.5 over the
    // cleared target leaves 0.25. Pixels that nothing touched keep alpha 0.
    for (D3D11_RENDER_TARGET_BLEND_DESC& t : blend.RenderTarget)
        t = {TRUE,
             D3D11_BLEND_SRC_ALPHA,
             D3D11_BLEND_INV_SRC_ALPHA,
             D3D11_BLEND_OP_ADD,
             D3D11_BLEND_SRC_ALPHA,
             D3D11_BLEND_ONE,
             D3D11_BLEND_OP_ADD,
             D3D11_COLOR_WRITE_ENABLE_ALL};
    // Scissoring is off, so no scissor rectangle has to be set; depth clipping is on.
    D3D11_RASTERIZER_DESC raster = {D3D11_FILL_SOLID,
                                    p.cullBack ? D3D11_CULL_BACK : D3D11_CULL_NONE,
                                    TRUE,
                                    0,
                                    0.0f,
                                    0.0f,
                                    TRUE,
                                    FALSE,
                                    FALSE,
                                    FALSE};
    D3D11_DEPTH_STENCIL_DESC depth = {};
    // Switching the depth test off stops depth writes too, whatever the write mask says.
    depth.DepthEnable = p.depthTest;
    depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
    ComPtr<ID3D11BlendState> blendState;
    ComPtr<ID3D11RasterizerState> rasterState;
    ComPtr<ID3D11DepthStencilState> depthState;
    device->CreateBlendState(&blend, &blendState);
    device->CreateRasterizerState(&raster, &rasterState);
    device->CreateDepthStencilState(&depth, &depthState);
    hold(blendState.Get());
    hold(rasterState.Get());
    hold(depthState.Get());
    c->OMSetBlendState(blendState.Get(), nullptr, 0xFFFFFFFFu);
    c->RSSetState(rasterState.Get());
    c->OMSetDepthStencilState(depthState.Get(), 0);

    ID3D11Buffer* cbs[3] = {constants[0].Get(), constants[1].Get(), constants[2].Get()};
    ID3D11SamplerState* samplers[1] = {sampler.Get()};
    // All 64 registers are set each time, so a null entry also clears what an earlier draw had
    // bound there.
    std::vector<ID3D11ShaderResourceView*> views(64, nullptr);
    for (size_t i = 0; i < views.size(); ++i)
        views[i] = textures[i].Get();
    c->VSSetConstantBuffers(0, 3, cbs);
    c->PSSetConstantBuffers(0, 3, cbs);
    c->HSSetConstantBuffers(0, 3, cbs);
    c->DSSetConstantBuffers(0, 3, cbs);
    c->GSSetConstantBuffers(0, 3, cbs);
    // Sampler and textures go to the pixel and domain stages only; a program that samples in
    // another stage would find nothing bound by this method.
    c->PSSetSamplers(0, 1, samplers);
    c->DSSetSamplers(0, 1, samplers);
    c->PSSetShaderResources(0, UINT(views.size()), views.data());
    c->DSSetShaderResources(0, UINT(views.size()), views.data());

    D3D11_BUFFER_DESC vb = {
        draw.vertexCount * draw.stride, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    D3D11_SUBRESOURCE_DATA vd = {draw.vertices, 0, 0};
    ComPtr<ID3D11Buffer> vertexBuffer, instanceBuffer;
    device->CreateBuffer(&vb, &vd, &vertexBuffer);
    ID3D11Buffer* buffers[2] = {vertexBuffer.Get(), nullptr};
    // Slot 0 steps by the draw's vertex stride and slot 1 by the 160 bytes of an instance record.
    UINT strides[2] = {draw.stride, 160}, offsets[2] = {0, 0};
    if (draw.instances)
    {
        // The buffer is sized by instanceRecords, while the draw call uses instanceCount, so the
        // two may differ.
        D3D11_BUFFER_DESC ib = {
            draw.instanceRecords * 160, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA id = {draw.instances, 0, 0};
        device->CreateBuffer(&ib, &id, &instanceBuffer);
        buffers[1] = instanceBuffer.Get();
    }
    hold(vertexBuffer.Get());
    hold(instanceBuffer.Get());
    c->IASetVertexBuffers(0, draw.instances ? 2 : 1, buffers, strides, offsets);
}

// Copies one subresource into a staging texture, the kind the CPU may map, and packs its rows into
// Pixels. If the staging texture or the mapping fails, the result is a default-constructed Pixels.
// bytesPerPixel must match the texture's format.
Pixels D3D11Scene::Impl::Read(ID3D11Texture2D* texture, uint32_t subresource, uint32_t bytesPerPixel)
{
    Pixels out;
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    // The staging copy holds a single slice, even when the source is an array.
    desc.ArraySize = 1;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &staging)))
        return out;
    context->CopySubresourceRegion(staging.Get(), 0, 0, 0, 0, texture, subresource, nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped;
    // Mapping for reading waits until the GPU has finished the draw and the copy.
    if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped)))
        return out;
    out.width = desc.Width;
    out.height = desc.Height;
    out.bytesPerPixel = bytesPerPixel;
    out.bytes.resize(size_t(desc.Width) * desc.Height * bytesPerPixel);
    // Mapped rows lie RowPitch bytes apart, which may be more than a row's texels take up, so they
    // are copied one by one. At width 100 and 4 bytes per pixel, row 3 lands at byte 1200 of the
    // output but comes from 3 * RowPitch.
    for (uint32_t y = 0; y < desc.Height; ++y)
        std::memcpy(&out.bytes[size_t(y) * desc.Width * bytesPerPixel],
                    static_cast<const uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch,
                    size_t(desc.Width) * bytesPerPixel);
    context->Unmap(staging.Get(), 0);
    return out;
}

Pixels D3D11Scene::DrawMain(const D3D11Pipeline& pipeline, const D3D11Draw& draw)
{
    ID3D11DeviceContext* c = m->context.Get();
    const float black[4] = {0, 0, 0, 0};
    c->ClearRenderTargetView(m->rtv.Get(), black);
    c->ClearDepthStencilView(m->dsv.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
    ID3D11RenderTargetView* rtvs[1] = {m->rtv.Get()};
    c->OMSetRenderTargets(1, rtvs, m->dsv.Get());
    // Must come before Bind, which reads the texture table. It replaces anything the caller set at
    // register 48.
    m->textures[48] = m->shadowSrv;
    D3D11_VIEWPORT viewport = {0, 0, float(m->size), float(m->size), 0, 1};
    c->RSSetViewports(1, &viewport);
    std::vector<ComPtr<IUnknown>> keep;
    m->Bind(pipeline, draw, keep);
    c->DrawInstanced(draw.vertexCount, draw.instanceCount, 0, 0);
    // Empties the registers Bind filled in both stages, so no texture stays bound as shader input
    // after the draw.
    ID3D11ShaderResourceView* none[64] = {};
    c->PSSetShaderResources(0, 64, none);
    c->DSSetShaderResources(0, 64, none);
    return m->Read(m->colour.Get(), 0, 4);
}

void D3D11Scene::SetShadowSlice(uint32_t slice, const float* depths)
{
    // With one mip level, the subresource index equals the slice number, 0 to 2. Rows of depths
    // are packed at 4 bytes per float.
    m->context->UpdateSubresource(m->shadow.Get(), slice, nullptr, depths, m->shadowSize * 4, 0);
}

// Draws depth only, with no colour target. The target is a texture separate from the shadow map at
// t48, so the two never clash as output and input.
Pixels D3D11Scene::DrawShadowSliceZero(const D3D11Pipeline& pipeline, const D3D11Draw& draw)
{
    ID3D11DeviceContext* c = m->context.Get();
    c->ClearDepthStencilView(m->sliceDsv.Get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
    c->OMSetRenderTargets(0, nullptr, m->sliceDsv.Get());
    D3D11_VIEWPORT viewport = {0, 0, float(m->shadowSize), float(m->shadowSize), 0, 1};
    c->RSSetViewports(1, &viewport);
    std::vector<ComPtr<IUnknown>> keep;
    m->Bind(pipeline, draw, keep);
    c->DrawInstanced(draw.vertexCount, draw.instanceCount, 0, 0);
    // Releases the depth target from the output stage before it is copied.
    c->OMSetRenderTargets(0, nullptr, nullptr);
    // Each pixel's 4 bytes are the bits of one float depth, 1.0 where nothing was drawn.
    return m->Read(m->slice.Get(), 0, 4);
}
