/*
 * Turns the camera's and light's positions into the matrices and vectors of the device's scene
 * constants, then copies the whole block to mapped memory if there is any. The light's matrices
 * come first, because both views are built in m_view, which must end up holding the camera's.
 */
#include "render/CCamera.h"

#include "modeldata/Matrix.h"
#include "render/CCommonDevice.h"
#include "render/ScalarMath.h"

#include <cstring>

namespace
{
constexpr float kDepthScale = 1.0003334f; // far / (far - near) for near 1, far 3000
const float kMirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Z is up, so a view direction straight up or down leaves the look-to matrix without a defined
// side axis.
const Float3 kUp = {0.0f, 0.0f, 1.0f};

// The three shadow-map slices: width (and height), near and far of each orthographic light projection.
struct LightVolume
{
    float width, nearPlane, farPlane;
};
const LightVolume kLightVolumes[3] = {{100, 100, 400}, {300, 100, 1000}, {1000, 100, 2000}};

} // namespace

float* MatrixLookTo(float* out, Float3 eye, Float3 direction, Float3 up)
{
    return DirectX::XMMatrixLookToLH(out, eye, direction, up);
}

float* PerspectiveProjection(float* out, float fieldOfViewDegrees, float aspectRatio)
{
    // Half the angle in radians: 90 degrees gives about 0.785 and a cotangent near 1. An angle of
    // 0 would make the sine below a zero divisor.
    const float halfAngle = fieldOfViewDegrees / 360.0f * 2.0f * 3.14159f * 0.5f;
    float sine = 0.0f;
    float cosine = 0.0f;
    DirectX::XMScalarSinCos(&sine, &cosine, halfAngle);
    const float cot = cosine / sine;
    // Only the x scale depends on the aspect ratio, so the field of view is vertical. After the
    // division by w = z, depth 1 maps to 0 and 3000 to about 1.
    const float m[16] = {cot / aspectRatio, 0, 0, 0, 0, cot, 0, 0, 0, 0, kDepthScale, 1, 0, 0,
                         -kDepthScale,      0};
    std::memcpy(out, m, sizeof m);
    return out;
}

float* OrthographicProjection(float* out, float w, float n, float f)
{
    // Depth is linear here: with n 100 and f 400, z 250 gives 250/300 - 100/300 = 0.5.
    const float m[16] = {2.0f / w,     0, 0, 0, 0, 2.0f / w, 0, 0, 0, 0, 1.0f / (f - n), 0, 0, 0,
                         -n / (f - n), 1};
    std::memcpy(out, m, sizeof m);
    return out;
}

bool CCamera::Update(CCommonDevice* device)
{
    SceneConstants& constants = device->m_sceneConstants;
    float look[16];

    const Float3 toLightTarget = {m_lightTarget.x - m_lightPosition.x, m_lightTarget.y - m_lightPosition.y,
                                  m_lightTarget.z - m_lightPosition.z};
    MatrixLookTo(look, m_lightPosition, toLightTarget, kUp);
    MatrixMultiply(m_view, look, kMirror);
    // Must be stored before the camera's view overwrites m_view.
    StoreTransposed(constants.lightView, m_view);

    PerspectiveProjection(m_projection, m_fieldOfView, AspectRatio());

    for (int i = 0; i < 3; ++i)
    {
        float ortho[16];
        OrthographicProjection(ortho, kLightVolumes[i].width, kLightVolumes[i].nearPlane,
                               kLightVolumes[i].farPlane);
        StoreTransposed(constants.lightProjection[i], ortho);
    }

    // The look height raises only the point aimed at; targetPosition below keeps the target
    // itself.
    const Float3 toTarget = {m_target.x - m_eye.x, m_target.y - m_eye.y, m_target.z + m_lookHeight - m_eye.z};
    MatrixLookTo(look, m_eye, toTarget, kUp);
    MatrixMultiply(m_view, look, kMirror);
    StoreTransposed(constants.view, m_view);
    StoreTransposed(constants.projection, m_projection);

    // Only entry 0 of each array is filled, so clearing keeps the other lights at zero.
    std::memset(constants.lightColor, 0, sizeof constants.lightColor);
    std::memset(constants.lightPosition, 0, sizeof constants.lightPosition);
    constants.lightColor[0] = {1.0f, 1.0f, 1.0f, m_lightIntensity};
    constants.lightPosition[0] = {m_lightPosition.x, m_lightPosition.y, m_lightPosition.z, 0.0f};
    constants.targetPosition = {m_target.x, m_target.y, m_target.z, 0.0f};
    constants.frameParams = {0.0f, float(device->m_renderWidth), float(device->m_renderHeight), 0.0f};

    if (device->m_mappedSceneConstants)
    {
        std::memcpy(device->m_mappedSceneConstants, &constants, sizeof constants);
    }
    return true;
}
