// The scene's viewpoint and light. Update turns them into the frame's view, projection and light
// constants and copies the scene constants into the device's mapped buffer.
#pragma once

#include "render/GpuFormats.h"

#include <atomic>

class CCommonDevice;

// The camera's look-to view matrix (DirectX::XMMatrixLookToLH, see ScalarMath.h). Returns out.
float* MatrixLookTo(float* out, Float3 eye, Float3 direction, Float3 up);

// Left-handed perspective (near 1, far 3000) for a vertical field of view in degrees, row-major into out.
float* PerspectiveProjection(float* out, float fieldOfViewDegrees, float aspectRatio);

// Left-handed orthographic projection of width and height w between near n and far f, row-major.
float* OrthographicProjection(float* out, float w, float n, float f);

class CCamera
{
public:
    CCamera() = default;

    // Writes the device's scene constants and copies them into its mapped buffer. Always true.
    bool Update(CCommonDevice* device);

    // Written by the UI thread on resize while the frame thread reads it.
    void SetAspectRatio(float aspectRatio) { m_aspectRatio.store(aspectRatio, std::memory_order_relaxed); }
    float AspectRatio() const { return m_aspectRatio.load(std::memory_order_relaxed); }

    float m_view[16] = {};
    float m_projection[16] = {};
    std::atomic<float> m_aspectRatio{0.5625f};
    float m_fieldOfView = 45.0f;
    float m_lookHeight = 0.0f;
    Float3 m_lightPosition = {100.0f, 100.0f, 100.0f};
    float m_lightIntensity = 1.0f;
    Float3 m_lightTarget = {0.0f, 0.0f, 0.0f};
    Float3 m_target = {0.0f, 0.0f, 0.0f};
    Float3 m_eye = {0.0f, 0.0f, 0.0f};
};
