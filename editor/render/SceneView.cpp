/*
 * Drives a 3D view over an attached gfx device. AttachDevice resets the camera and back-buffer
 * size and remakes device-bound resources. Frame draws an optional shadow-map pass into its own
 * render target, then the renderables under the frame's states and transforms, calling the owner's
 * hooks along the way. DrawOffscreen wraps either drawing in a temporary render target and reads
 * it back into a QImage. The file also keeps a yaw/pitch copy of the camera (FP, FT, FYaw, FPitch)
 * beside the camera itself, maps screen points to rays and planes through the back-buffer-to-panel
 * scale, and routes errors to a callback, a message box or debug output.
 */
#include "render/SceneView.h"

#include "core/Paths.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBoxService.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

using namespace gfx;

namespace
{
std::string Hex8(int code)
{
    char text[16];
    // Negative codes print as their two's-complement bits; for example, -1 becomes "FFFFFFFF".
    std::snprintf(text, sizeof text, "%08X", unsigned(code));
    return text;
}
} // namespace

std::string TSceneView::CreateErrorText(int code)
{
    switch (code)
    {
    case ceWrongVersion:
        return "Incorrect DirectX version.";
    case ceDisplayMode:
        return "GetDisplayMode() error.";
    case ceNoWindowed:
        return "Your card does not support Windowed mode.";
    case ceBackBuffer:
        return "Backbuffer format is not supported.";
    case ceColourDepth:
        return "Only 16 and 32bit color depth is supported, change your desktop to one of these.";
    default:
        return "Can't find a suitable error message.";
    }
}

std::string TSceneView::InitFailureText(int code)
{
    // The ce codes form a range running down from ceWrongVersion to ceColourDepth; only codes
    // inside it get a worded message, and any other code is shown in decimal and hex.
    if (code <= ceWrongVersion && code >= ceColourDepth)
        return "Error initializing 3D Hardware.\r\n" + CreateErrorText(code);
    return "Error initializing 3D Hardware.\r\n\r\nError number: " + std::to_string(code) + " [0x" +
           Hex8(code) + "]";
}

std::string TSceneView::SecondFailureText(int code)
{
    if (code <= ceWrongVersion && code >= ceColourDepth)
        return CreateErrorText(code);
    return "Could not initialize DirectX Graphics.\r\nYou need DirectX 8 or better \r\nand a 16bit "
           "or 32bit desktop to run this program.\r\nError number: " +
           std::to_string(code) + " [0x" + Hex8(code) + "]";
}

TSceneView::TSceneView() : ShadowShaderFile(ProgramFolder() + "shadowmap.glsl")
{
    Camera.SetFarPlane(FarCutOff);
    Camera.SetAspect(float(BackBufferWidth) / float(BackBufferHeight));
}

TSceneView::~TSceneView() = default;

void TSceneView::AttachDevice(TGfxDevice* device)
{
    // Only a real change of device drops the shadow map and shaders, so re-attaching the same
    // device keeps them.
    const bool changed = FDevice != device;
    if (changed)
    {
        // Shader handles belong to the device that made them.
        ReleaseShadowMap();
        FOwnShaders.Clear();
        if (Shaders)
            Shaders->Clear();
    }
    FDevice = device;
    FActive = device != nullptr;
    if (!device)
        return;
    // A shadow map asked for before there was a device is made for this one.
    if (changed && FShadowSize > 0)
        MakeShadowMap();
    // The size the owner chose (640 x 480 unless it set one), then the resolution check's.
    unsigned width = BackBufferWidth, height = BackBufferHeight, depth = 16;
    // The check may change width and height; depth is offered but not read back. Both sizes are
    // raised to at least 1 so the aspect ratio never divides by zero.
    if (OnResolutionCheck)
        OnResolutionCheck(width, height, depth);
    BackBufferWidth = std::max(1u, width);
    BackBufferHeight = std::max(1u, height);
    // Every device of this program draws four stages at once.
    FDualPass = false;
    // FP/FT/FYaw/FPitch are reset to match the camera's new axes: at the origin, looking down +z.
    FP = {0, 0, 0};
    FT = {0, 0, 1};
    FYaw = FPitch = 0.0f;
    Camera.SetAxes({0, 0, 1}, {0, 1, 0}, {0, 0, 0});
    Camera.SetFieldOfView(TDXCamera::DefaultFieldOfView);
    Camera.SetAspect(float(BackBufferWidth) / float(BackBufferHeight));
    Camera.SetNearPlane(1.0f);
    Camera.SetFarPlane(FarCutOff);
    SceneYaw = ScenePitch = 0.0f;
}

void TSceneView::DeviceLost()
{
    // FActive makes the loss reported once; the view stays inactive, and Frame and DrawOffscreen
    // refuse to run, until AttachDevice is given a device.
    if (!FActive)
        return;
    FActive = false;
    ReportError(DeviceLostText, ErrDeviceLost);
    if (OnLostDevice)
        OnLostDevice();
}

TRenderableObject& TSceneView::AddRenderable(std::unique_ptr<TRenderableObject> object)
{
    Renderables.push_back(std::move(object));
    return *Renderables.back();
}

void TSceneView::AddLight(uint32_t colour, uint32_t kind, const TVector3f& position,
                          const TVector3f& direction)
{
    // Each channel is scaled from 0..255 to 0..1, with alpha 0; the same value serves as diffuse,
    // specular and ambient.
    const TColorARGB argb = PlatformColorToARGB(colour);
    const TColorValue value{ColorR(argb) / 255.0f, ColorG(argb) / 255.0f, ColorB(argb) / 255.0f,
                            0.0f};
    TLight light;
    light.Type = kind;
    light.Diffuse = light.Specular = light.Ambient = value;
    light.Position = position;
    light.Direction = direction;
    light.Range = 1000.0f;
    light.Attenuation0 = 1.0f;
    Lights.push_back(light);
    if (kind == LightDirectional)
        FLightView = MatrixLookAtLH(direction, position * 100.0f + direction, {0, 1, 0});
}

void TSceneView::SetFrameStates()
{
    TGfxDevice& d = *FDevice;
    d.SetRenderState(TRenderState::FillMode, WireFrame ? FillWireFrame : FillSolid);
    d.SetRenderState(TRenderState::ShadeMode, 2);
    TColorARGB fogColor = Color;
    // Fog defaults to none; OnFog may turn it on. Linear fog uses start and end, and any other
    // mode uses FogDensity.
    uint32_t fogMode = FogNone;
    float fogStart = 0.0f, fogEnd = FarCutOff;
    if (OnFog)
        OnFog(fogColor, fogMode, fogStart, fogEnd);
    d.SetRenderState(TRenderState::FogEnable, fogMode != FogNone);
    if (fogMode != FogNone)
    {
        d.SetRenderState(TRenderState::FogColor, fogColor);
        d.SetRenderState(TRenderState::FogMode, fogMode);
        if (fogMode == FogLinear)
        {
            d.SetRenderStateF(TRenderState::FogStart, fogStart);
            d.SetRenderStateF(TRenderState::FogEnd, fogEnd);
        }
        else
            d.SetRenderStateF(TRenderState::FogDensity, FogDensity);
        d.SetRenderState(TRenderState::RangeFogEnable, FogRange);
    }
    if (UseLights)
        Lighting.Apply(d);
    else
        d.SetRenderState(TRenderState::Lighting, 0);
    d.SetRenderState(TRenderState::ZEnable, 1);
    d.SetRenderState(TRenderState::ZWriteEnable, 1);
    d.SetRenderState(TRenderState::AlphaBlendEnable, AlphaBlend);
    // With blending, alpha test passes only alpha greater than 0, so fully transparent texels
    // write neither colour nor depth.
    d.SetRenderState(TRenderState::AlphaTestEnable, AlphaBlend);
    if (AlphaBlend)
    {
        d.SetRenderState(TRenderState::SrcBlend, BlendSrcAlpha);
        d.SetRenderState(TRenderState::DestBlend, BlendInvSrcAlpha);
        d.SetRenderState(TRenderState::AlphaRef, 0);
        d.SetRenderState(TRenderState::AlphaFunc, CmpGreater);
    }
    d.SetRenderState(TRenderState::CullMode, Culling ? CullCCW : CullNone);
}

bool TSceneView::Frame(uint32_t targetWidth, uint32_t targetHeight)
{
    // FRendering stops a hook from starting a frame inside a frame.
    if (!FActive || !FDevice || FRendering)
        return false;
    FRendering = true;
    if (OnFrameTime)
        OnFrameTime(uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count()));
    TGfxDevice& d = *FDevice;
    FShadowDrawn = false;
    // The shadow pass switches the render target and restores it, so it must finish before this
    // frame's clear and BeginScene.
    if (ShadowsOn && FShadowMap)
        ShadowPass();
    TViewport viewport;
    // The viewport follows the target's size, but the aspect ratio comes from the back buffer, so
    // a target of another shape stretches the picture.
    viewport.Width = std::max(1u, targetWidth);
    viewport.Height = std::max(1u, targetHeight);
    d.SetViewport(viewport);
    d.Clear(ClearTarget | ClearZBuffer, Color, 1.0f);
    d.BeginScene();
    if (InitialiseBeforeRender)
        SetFrameStates();
    Camera.SetFarPlane(FarCutOff);
    Camera.SetAspect(float(std::max(1u, BackBufferWidth)) / float(std::max(1u, BackBufferHeight)));
    TMatrix4f view;
    Camera.BuildView(view);
    d.SetTransform(TTransform::View, view);
    d.SetTransform(TTransform::Projection, FrameProjection(float(std::max(1u, BackBufferWidth)) /
                                                           float(std::max(1u, BackBufferHeight))));
    d.SetTransform(TTransform::World, MatrixRotationYawPitchRoll(SceneYaw, ScenePitch, 0.0f));
    for (auto& object : Renderables)
        object->Render(d);
    if (OnAfterRender)
        OnAfterRender();
    d.EndScene();
    if (OnSceneEnded)
        OnSceneEnded();
    FRendering = false;
    return true;
}

TMatrix4f TSceneView::FrameProjection(float aspect) const
{
    // The negated test also treats a NaN width as perspective. Ortho height is width over aspect:
    // 640 wide at aspect 4/3 gives 480. The far plane is kept at least 1 beyond the near plane.
    if (!(OrthographicWidth > 0.0f))
        return Camera.Projection();
    return MatrixOrthoLH(OrthographicWidth, OrthographicWidth / std::max(aspect, 1e-6f),
                         Camera.NearPlane(), std::max(Camera.NearPlane() + 1.0f, FarCutOff));
}

bool TSceneView::DrawOffscreen(const std::function<bool(uint32_t, uint32_t)>& draw,
                               const std::function<uint32_t(uint32_t)>& pixel, QImage& bitmap)
{
    if (!FActive || !FDevice || FRendering)
        return false;
    TGfxDevice& d = *FDevice;
    // The target is sized to the back buffer, not the panel.
    auto target =
        d.CreateRenderTarget(std::max(1u, BackBufferWidth), std::max(1u, BackBufferHeight));
    if (!target || d.SetRenderTarget(target) != Ok)
        return false;
    const uint32_t w = target->Width(), h = target->Height();
    std::vector<uint32_t> pixels;
    FToImage = true;
    // FToImage is set only while draw runs. The short-circuit skips the read-back when draw fails,
    // and a buffer shorter than w*h counts as failure.
    const bool read =
        draw(w, h) && d.ReadRenderTarget(*target, pixels) == Ok && pixels.size() >= size_t(w) * h;
    FToImage = false;
    // The normal target comes back whether or not reading worked.
    d.SetRenderTarget(nullptr);
    if (!read)
        return false;
    bitmap = QImage(int(w), int(h), QImage::Format_RGB32);
    for (uint32_t y = 0; y < h; ++y)
    {
        auto* line = reinterpret_cast<uint32_t*>(bitmap.scanLine(int(y)));
        for (uint32_t x = 0; x < w; ++x)
            line[x] = pixel(pixels[size_t(y) * w + x]);
    }
    return true;
}

bool TSceneView::RenderToImage(QImage& bitmap)
{
    return DrawOffscreen([this](uint32_t w, uint32_t h) { return Frame(w, h); },
                         [](uint32_t p) { return p | 0xff000000u; }, bitmap);
}

bool TSceneView::CreateShadowMap(uint32_t size, float height)
{
    FreeShadowMap();
    // The size is kept even when making the map fails, so AttachDevice can try again on the next
    // device.
    FShadowSize = size;
    FShadowHeight = height;
    return MakeShadowMap();
}

bool TSceneView::MakeShadowMap()
{
    ReleaseShadowMap();
    if (!FDevice || FShadowSize == 0)
        return false;
    FShadowMap = FDevice->CreateRenderTarget(FShadowSize, FShadowSize);
    if (!FShadowMap)
        return false;
    TKexShaderManager& shaders = Shaders ? *Shaders : FOwnShaders;
    TGfxDevice* device = FDevice;
    // Shaders are assembled on the device the map was made for; a result of 0 counts as failure
    // and releases the map.
    shaders.Assemble = [device](const std::string& source, std::string& error)
    { return device->CreatePixelShader(source, error); };
    FShadowShader = shaders.PixelShaderFromFile(ShadowShaderFile);
    if (FShadowShader == 0)
    {
        ReleaseShadowMap();
        return false;
    }
    return true;
}

void TSceneView::FreeShadowMap()
{
    // FreeShadowMap also forgets the size, so no later device gets a map; ReleaseShadowMap keeps
    // it.
    ReleaseShadowMap();
    FShadowSize = 0;
}

void TSceneView::ReleaseShadowMap()
{
    FShadowMap.reset();
    FShadowShader = 0;
    FShadowAimed = FShadowDrawn = false;
}

TShadowMapping TSceneView::Shadow() const
{
    TShadowMapping shadow;
    shadow.Map = FShadowMap;
    if (FShadowAimed)
    {
        shadow.LightView = FShadowView;
        shadow.LightProjection = FShadowProjection;
        // Clip space to the map: x and y from -1..1 to 0..1 (the map's rows run as they were
        // drawn, bottom up), the depth as it is.
        TMatrix4f bias = TMatrix4f::Identity();
        bias.m[0][0] = bias.m[1][1] = 0.5f;
        bias.m[3][0] = bias.m[3][1] = 0.5f;
        // With this bias, clip x of -1 maps to 0 and +1 maps to 1, and the same for y.
        shadow.ToMap = MatrixMultiply(MatrixMultiply(FShadowView, FShadowProjection), bias);
    }
    else
    {
        shadow.LightView = FLightView;
        // The fallback is a square perspective from the last directional light's view, with near
        // plane 1 and far plane at least 2.
        shadow.LightProjection =
            MatrixPerspectiveFovLH(Camera.FieldOfView(), 1.0f, 1.0f, std::max(2.0f, FarCutOff));
    }
    // Drawn needs both an aimed pass and a map that still exists.
    shadow.Drawn = FShadowDrawn && FShadowMap;
    shadow.DualPass = FDualPass;
    shadow.ClearColor = Color;
    return shadow;
}

bool TSceneView::AimShadowMap(const TVector3f& towardsLight, float lowest, float highest, float top)
{
    FShadowAimed = false;
    // Aiming works only from inside OnRenderShadowMap during ShadowPass.
    if (!FInShadowPass || !FDevice || !FShadowMap)
        return false;
    const float length = std::sqrt(VectorDot(towardsLight, towardsLight));
    // A zero, infinite or NaN direction, or a height band that is reversed or not finite, leaves
    // the map unaimed.
    if (!std::isfinite(length) || length <= 0.0f || !std::isfinite(lowest) ||
        !std::isfinite(highest) || highest < lowest || !std::isfinite(top))
        return false;
    const TVector3f light = towardsLight * (1.0f / length);
    // A sun this low throws shadows longer than any map holds.
    if (light.y < 0.05f)
        return false;

    // The view's frustum up to the shadows' reach, cut to the heights where shadows fall:
    // the corners inside and where the edges cross the two heights.
    const TVector3f eye = Camera.GetPosition();
    const TVector3f look = Vec3Normalize(Camera.GetLook());
    const TVector3f up = Vec3Normalize(Camera.GetUp());
    const TVector3f right = Vec3Normalize(VectorCross(up, look));
    const float aspect =
        float(std::max(1u, BackBufferWidth)) / float(std::max(1u, BackBufferHeight));
    const float tanHalf = std::tan(Camera.FieldOfView() / 2.0f);
    const float nearPlane = Camera.NearPlane();
    const float farPlane = std::max(nearPlane + 1.0f, std::min(FarCutOff, ShadowDistance));
    TVector3f corner[8];
    for (int k = 0; k < 8; ++k)
    {
        // Bit 0 of k picks right or left, bit 1 up or down, and bit 2 far or near; the Edges table
        // joins the corners that differ in one bit.
        const float d = (k & 4) ? farPlane : nearPlane;
        // An orthographic view is a box, a perspective one widens with the distance.
        const float h = OrthographicWidth > 0.0f ? OrthographicWidth / 2.0f / aspect : d * tanHalf;
        const float w = h * aspect;
        corner[k] = eye + look * d + right * ((k & 1) ? w : -w) + up * ((k & 2) ? h : -h);
    }
    std::vector<TVector3f> points;
    for (const TVector3f& c : corner)
        if (c.y >= lowest && c.y <= highest)
            points.push_back(c);
    static constexpr int Edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                         {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : Edges)
    {
        const TVector3f& a = corner[edge[0]];
        const TVector3f& b = corner[edge[1]];
        for (const float h : {lowest, highest})
            if ((a.y - h) * (b.y - h) < 0.0f)
                points.push_back(a + (b - a) * ((h - a.y) / (b.y - a.y)));
    }
    if (points.empty())
        return false;

    // Looking along the light; the box round those points in the light's view, square, its
    // side a whole number of steps and its middle on a texel, so that the map's texels stay
    // where they are on the ground while the camera moves.
    const TVector3f lightUp = std::fabs(light.y) > 0.99f ? TVector3f{0, 0, 1} : TVector3f{0, 1, 0};
    const TMatrix4f turn = MatrixLookAtLH({0, 0, 0}, light * -1.0f, lightUp);
    float minX = 1e30f, minY = 1e30f, minZ = 1e30f, maxX = -1e30f, maxY = -1e30f, maxZ = -1e30f;
    for (const TVector3f& p : points)
    {
        const TVector3f q = Vec3TransformCoord(p, turn);
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
        minZ = std::min(minZ, q.z);
        maxZ = std::max(maxZ, q.z);
    }
    constexpr float Step = 16.0f;
    // Two units of margin, then rounded up to 16: a 30-unit spread gives ceil(32/16)*16 = 32. With
    // a 1024-texel map one texel is 32/1024 = 0.03125, and the centre snaps to multiples of that.
    const float side = std::ceil((std::max(maxX - minX, maxY - minY) + 2.0f) / Step) * Step;
    const float texel = side / float(std::max(1u, FShadowMap->Width()));
    const float cx = std::round((minX + maxX) / 2.0f / texel) * texel;
    const float cy = std::round((minY + maxY) / 2.0f / texel) * texel;
    // Casters up to the top stand this far towards the light from where their shadows fall.
    FShadowNear = minZ - (std::max(top, highest) - lowest) / light.y - 1.0f;
    FShadowFar = maxZ + 1.0f;
    FShadowHalf = side / 2.0f;
    FShadowView = MatrixMultiply(turn, MatrixTranslation(-cx, -cy, 0.0f));
    FShadowProjection = MatrixOrthoLH(side, side, FShadowNear, FShadowFar);
    FDevice->SetTransform(TTransform::View, FShadowView);
    FDevice->SetTransform(TTransform::Projection, FShadowProjection);
    FShadowAimed = true;
    return true;
}

bool TSceneView::ShadowCasterInMap(const TVector3f& centre, float radius) const
{
    if (!FShadowAimed)
        return false;
    const TVector3f q = Vec3TransformCoord(centre, FShadowView);
    const float reach = FShadowHalf + radius;
    // A sphere is kept if it overlaps the map's square across, widened by its radius, and the
    // near-to-far depth range.
    return std::fabs(q.x) <= reach && std::fabs(q.y) <= reach && q.z + radius >= FShadowNear &&
           q.z - radius <= FShadowFar;
}

void TSceneView::ShadowPass()
{
    TGfxDevice& d = *FDevice;
    // The viewport and target are saved so the main frame continues unchanged afterwards.
    const TViewport old = d.State().Viewport;
    // The frame goes on into what it was drawn into (an off-screen picture, or the panel).
    const std::shared_ptr<TGfxTexture> target = d.RenderTarget();
    if (d.SetRenderTarget(FShadowMap) != Ok)
    {
        DebugOutput("Error: Couldn't set the shadow map as render target");
        return;
    }
    TViewport viewport;
    viewport.Width = FShadowMap->Width();
    viewport.Height = FShadowMap->Height();
    d.SetViewport(viewport);
    d.SetRenderState(TRenderState::ZEnable, 1);
    d.SetRenderState(TRenderState::ZWriteEnable, 1);
    d.SetRenderState(TRenderState::AlphaBlendEnable, 0);
    d.SetRenderState(TRenderState::AlphaTestEnable, 0);
    d.SetRenderState(TRenderState::Dither, 1);
    d.SetRenderState(TRenderState::Ambient, 0);
    d.SetRenderState(TRenderState::NormalizeNormals, 1);
    // The map is cleared to white at full depth; lit or empty texels stay white.
    d.Clear(ClearTarget | ClearZBuffer, 0xffffffffu, 1.0f);
    d.BeginScene();
    // Until the drawing aims the map, the last directional light's view.
    FShadowAimed = false;
    const TShadowMapping shadow = Shadow();
    d.SetTransform(TTransform::View, shadow.LightView);
    d.SetTransform(TTransform::Projection, shadow.LightProjection);
    d.SetPixelShader(FShadowShader);
    FInShadowPass = true;
    if (OnRenderShadowMap)
        OnRenderShadowMap(d);
    FInShadowPass = false;
    // The map counts as drawn only if the hook aimed it; otherwise Shadow() reports it as not
    // drawn.
    FShadowDrawn = FShadowAimed;
    d.SetPixelShader(0);
    d.EndScene();
    d.SetRenderTarget(target);
    d.SetViewport(old);
}

bool TSceneView::RenderShadowImage(QImage& bitmap)
{
    const auto draw = [this](uint32_t w, uint32_t h)
    {
        TGfxDevice& d = *FDevice;
        // This path bypasses Frame, so it sets the re-entry guard itself.
        FRendering = true;
        TViewport viewport;
        viewport.Width = w;
        viewport.Height = h;
        d.SetViewport(viewport);
        d.Clear(ClearTarget | ClearZBuffer, 0xffffffffu, 1.0f);
        d.BeginScene();
        d.SetRenderState(TRenderState::ShadeMode, 1);
        d.SetRenderState(TRenderState::AlphaBlendEnable, 1);
        d.SetRenderState(TRenderState::SrcBlend, BlendSrcAlpha);
        d.SetRenderState(TRenderState::DestBlend, BlendInvSrcAlpha);
        TMatrix4f view;
        Camera.BuildView(view);
        d.SetTransform(TTransform::View, view);
        d.SetTransform(TTransform::Projection,
                       OrthographicWidth > 0.0f
                           ? FrameProjection(1.0f)
                           : MatrixPerspectiveFovLH(Camera.FieldOfView(), 1.0f, 1.0f,
                                                    std::max(2.0f, FarCutOff)));
        d.SetTransform(TTransform::World, TMatrix4f::Identity());
        if (OnRenderShadow)
            OnRenderShadow(d);
        d.EndScene();
        d.SetRenderState(TRenderState::AlphaBlendEnable, 0);
        FRendering = false;
        return true;
    };
    // White where nothing was drawn, black elsewhere.
    return DrawOffscreen(
        draw,
        [](uint32_t p) { return (p | 0xff000000u) == 0xffffffffu ? 0xffffffffu : 0xff000000u; },
        bitmap);
}

void TSceneView::SetPanelSize(int width, int height)
{
    // Sizes below 1 are raised to 1 so ScaleX and ScaleY never divide by zero.
    FPanelWidth = std::max(1, width);
    FPanelHeight = std::max(1, height);
}

float TSceneView::ScaleX() const
{
    // Panel pixels per back-buffer pixel: a 1280-wide panel over a 640-wide buffer gives 2.
    return float(std::max(1, PanelWidth())) / float(std::max(1u, BackBufferWidth));
}

float TSceneView::ScaleY() const
{
    return float(std::max(1, PanelHeight())) / float(std::max(1u, BackBufferHeight));
}

TViewMapping TSceneView::Mapping() const
{
    TViewMapping mapping;
    mapping.Viewport.Width = std::max(1u, BackBufferWidth);
    mapping.Viewport.Height = std::max(1u, BackBufferHeight);
    mapping.SceneWorld = MatrixRotationYawPitchRoll(SceneYaw, ScenePitch, 0.0f);
    mapping.ScaleX = ScaleX();
    mapping.ScaleY = ScaleY();
    return mapping;
}

void TSceneView::ProjectPoint(const TVector3f& world, int& x, int& y) const
{
    ::ProjectPoint(Camera, Mapping(), world, x, y);
}

bool TSceneView::PickOnPlane(int x, int y, TVector3f& world, float height) const
{
    return ::PickOnPlane(Camera, Mapping(), x, y, world, height);
}

bool TSceneView::ScreenRay(int x, int y, TVector3f& origin, TVector3f& direction) const
{
    const TViewMapping m = Mapping();
    // Panel coordinates are divided by the scale to back-buffer coordinates, then unprojected at
    // depth 0 and depth 1.
    const TVector3f screen{float(x) / m.ScaleX, float(y) / m.ScaleY, 0.0f};
    const TVector3f nearPoint =
        Vec3Unproject(screen, m.Viewport, Camera.Projection(), Camera.View(), m.SceneWorld);
    const TVector3f farPoint = Vec3Unproject({screen.x, screen.y, 1.0f}, m.Viewport,
                                             Camera.Projection(), Camera.View(), m.SceneWorld);
    const TVector3f d = farPoint - nearPoint;
    // A NaN or zero-length ray fails instead of being normalised.
    if (!std::isfinite(d.x) || VectorDot(d, d) <= 0.0f)
        return false;
    origin = nearPoint;
    direction = Vec3Normalize(d);
    return true;
}

void TSceneView::CameraChanged()
{
    // Projection and picking between frames see the camera as it now is.
    Camera.SetAspect(float(std::max(1u, BackBufferWidth)) / float(std::max(1u, BackBufferHeight)));
    TMatrix4f view;
    Camera.BuildView(view);
    if (OnCameraMoved)
        OnCameraMoved();
    Invalidate();
}

void TSceneView::MoveCamera(float dx, float dy, float dz)
{
    Camera.Move({dx, dy, dz}, false);
    // Position and target move together, so the look direction is kept.
    FP = FP + TVector3f{dx, dy, dz};
    FT = FT + TVector3f{dx, dy, dz};
    CameraChanged();
}

void TSceneView::TurnCamera(float yawStep, float pitchStep)
{
    Camera.Rotate({pitchStep, yawStep, 0.0f});
    FYaw += yawStep;
    FPitch += pitchStep;
    // Pitch is measured from straight up: at pitch pi/2 and yaw 0 the offset is (0, 0, 1), one
    // unit ahead along +z.
    FT = FP + TVector3f{std::sin(FYaw) * std::sin(FPitch), std::cos(FPitch),
                        std::cos(FYaw) * std::sin(FPitch)};
    CameraChanged();
}

void TSceneView::WalkCamera(float forward, float height)
{
    // The camera walks along its look and is then held at the given height; FP follows the yaw
    // alone, keeping its copy level.
    Camera.Move({0.0f, 0.0f, forward}, true);
    TVector3f position = Camera.GetPosition();
    position.y = height;
    Camera.SetPosition(position);
    const TVector3f before = FP;
    FP.x += forward * std::sin(FYaw);
    FP.z += forward * std::cos(FYaw);
    FP.y = height;
    FT = FT + (FP - before);
    CameraChanged();
}

void TSceneView::PlaceCamera(const TVector3f& position, const TVector3f& target)
{
    Camera.SetPosition(position);
    Camera.LookAt(target, false);
    FP = position;
    FT = target;
    const TVector3f d = target - position;
    const float length = std::sqrt(VectorDot(d, d));
    // These invert TurnCamera's formula: the yaw from x over z, and the pitch as the angle from
    // +y.
    FYaw = std::atan2(d.x, d.z);
    FPitch = length > 0.0f ? std::acos(std::clamp(d.y / length, -1.0f, 1.0f)) : 0.0f;
    CameraChanged();
}

void TSceneView::PlaceCameraAxes(const TVector3f& position, const TVector3f& look,
                                 const TVector3f& up)
{
    Camera.SetAxes(look, up, position);
    FP = position;
    FT = position + look;
    FYaw = std::atan2(look.x, look.z);
    // The pitch is read from look.y clamped to -1..1, so acos never gets a value outside its
    // domain.
    FPitch = std::acos(std::clamp(look.y, -1.0f, 1.0f));
    CameraChanged();
}

void TSceneView::MouseDown(int, int x, int y)
{
    FMouseX = x;
    FMouseY = y;
}

void TSceneView::MouseMove(int buttons, bool shift, int x, int y)
{
    if (!MouseControl || (buttons & 3) == 0)
        return;
    // Moves under 2 pixels on both axes are ignored without moving the anchor, so a slow drag
    // still adds up.
    if (std::abs(FMouseX - x) < 2 && std::abs(FMouseY - y) < 2)
        return;
    const float dx = float(FMouseX - x), dy = float(FMouseY - y);
    constexpr float Pi = 3.14159265358979f;
    // Bit 1 turns: 10 pixels gives 10*pi/60, or 30 degrees. Other buttons move 0.1 unit per pixel,
    // vertically with Shift, else across and forward.
    if (buttons & 1)
        TurnCamera(dx * Pi / 60.0f, dy * Pi / 60.0f);
    else if (shift)
        MoveCamera(0.0f, dy / 10.0f, 0.0f);
    else
        MoveCamera(dx / 10.0f, 0.0f, -dy / 10.0f);
    FMouseX = x;
    FMouseY = y;
}

int TSceneView::ListModes(const std::vector<std::pair<int, int>>& modes,
                          std::vector<std::string>& strings) const
{
    strings.clear();
    int current = -1;
    for (const auto& [w, h] : modes)
    {
        const std::string text = std::to_string(w) + "x" + std::to_string(h);
        // Modes differing only in depth or rate repeat the same text; only the first is kept, so
        // the index returned counts distinct sizes.
        if (std::find(strings.begin(), strings.end(), text) != strings.end())
            continue;
        if (unsigned(w) == BackBufferWidth && unsigned(h) == BackBufferHeight)
            current = int(strings.size());
        strings.push_back(text);
    }
    // -1 when no listed size matches the back buffer.
    return current;
}

bool TSceneView::SetDualPass(bool value)
{
    FDualPass = value;
    return false;
}

void TSceneView::ReportError(const std::string& text, int code)
{
    // OnError takes precedence; without it a message box is shown, and without that the text goes
    // to debug output.
    if (OnError)
        OnError(text, code);
    else if (Messages)
        Messages->ShowMessageBox(text, "Error.", false, false);
    else
        DebugOutput("Error: " + text);
}

void TSceneView::ReportWarning(const std::string& text)
{
    // Warnings skip OnError and go only to a message box or debug output.
    if (Messages)
        Messages->ShowMessageBox(text, "Warning.", false, false);
    else
        DebugOutput("Warning: " + text);
}
