// The game's device, root signature and pipeline states, as the program makes them (CCommonDevice1 on a
// child window of a popup, shader objects from the game folder), plus test pipelines (ids from 100) that
// pair the game's vertex, hull and domain shaders with its texture-free pixel shaders (ps5, the normal
// view, and ps7, depth only), so that placement, skinning and tessellation can be checked on drivers that
// cannot bind descriptor tables; their shadow pipelines (107, 111, 117) declare no colour target.
#pragma once

#include "tests/shaderasm_gpu/GpuBench.h"

#include <map>

class CCommonDevice1;

// The device of the test program, with root signature, shaders and pipelines; null when start-up failed.
CCommonDevice1* SceneDevice();
// Every pipeline by id; false when one is missing or cannot be made.
bool ScenePipelines(CCommonDevice1& device, std::map<int, ComPtr<ID3D12PipelineState>>& out);
bool IsPatchPipeline(int id);
// The same pipeline (0 to 17) as programs and state for the Direct3D 11 path.
struct D3D11Pipeline;
D3D11Pipeline D3D11PipelineOf(CCommonDevice1& device, int id);
