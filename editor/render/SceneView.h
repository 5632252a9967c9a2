// The drawing side of the 3D view, without the window: camera, lights, the renderables, the
// frame's render states and the mapping between screen and world. The render panel of the
// main window is one; the command-line renderer and the tests use it on a headless context.
#pragma once

#include "archive/KexShaderManager.h"
#include "core/DXCamera.h"
#include "render/DX8Object.h"
#include "render/KexLighting.h"

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TMessageBoxService;

class TSceneView
{
public:
    // Failure codes of the device creation, with their texts.
    enum : int
    {
        ceWrongVersion = -1,
        ceDisplayMode = -2,
        ceNoWindowed = -3,
        ceBackBuffer = -4,
        ceColourDepth = -5,
    };
    static std::string CreateErrorText(int code);
    // "Error initializing 3D Hardware." followed by the code's text or number.
    static std::string InitFailureText(int code);
    // The text reported when the second attempt failed too.
    static std::string SecondFailureText(int code);
    static constexpr const char* DeviceLostText =
        "Gfx Device lost - The program should be restarted if you want to use the 3D view.";

    TSceneView();
    virtual ~TSceneView();
    TSceneView(const TSceneView&) = delete;
    TSceneView& operator=(const TSceneView&) = delete;

    // --- properties ---
    bool AlphaBlend = false;
    bool FogRange = false;
    float FogDensity = 0.0f;
    bool MouseControl = false;
    TColorARGB AmbientColor = 0;
    bool Culling = false;
    float FarCutOff = 1000.0f;
    bool InitialiseBeforeRender = true;
    TColorARGB Color = 0xff3a4e68u; // clear colour
    bool WireFrame = false;
    unsigned BackBufferWidth = 640;
    unsigned BackBufferHeight = 480;
    bool UseLights = true;

    // --- events ---
    std::function<void(TColorARGB& color, uint32_t& mode, float& start, float& end)> OnFog;
    std::function<void()> OnAfterRender;
    std::function<void()> OnSceneEnded;
    std::function<void()> OnCameraMoved;
    std::function<void(gfx::TGfxDevice&)> OnRenderShadowMap;
    std::function<void(gfx::TGfxDevice&)> OnRenderShadow;
    std::function<void(unsigned& width, unsigned& height, unsigned& depth)> OnResolutionCheck;
    std::function<void(const std::string& text, int code)> OnError;
    // What the view works with, set by its owner: the shared shader manager (none: a manager
    // of the view's own) and the message box errors without OnError and warnings go to
    // (none: stderr).
    TKexShaderManager* Shaders = nullptr;
    TMessageBoxService* Messages = nullptr;
    std::function<void()> OnLostDevice;
    // Told the time in milliseconds at the start of every frame (frame timing, the ride).
    std::function<void(uint64_t milliseconds)> OnFrameTime;

    // --- device ---
    // Takes the device (not owned) and sets the defaults: camera at the origin looking along
    // +z, the back buffer size from OnResolutionCheck, the lists emptied. Null: inactive.
    void AttachDevice(gfx::TGfxDevice* device);
    gfx::TGfxDevice* Device() const { return FDevice; }
    bool Active() const { return FActive; }
    bool Rendering() const { return FRendering; }
    // The device stopped working: one error report, and no frames any more.
    void DeviceLost();

    // Draws one frame into a target of that size (the viewport covers it). False when no
    // frame was drawn (inactive, or a frame already in progress).
    bool Frame(uint32_t targetWidth, uint32_t targetHeight);
    // Draws one frame into an off-screen picture of the back buffer's size. False when the
    // device cannot make or read the target, or no frame was drawn.
    bool RenderToImage(QImage& bitmap);
    // True while a frame is drawn into a picture rather than for the screen.
    bool DrawingToImage() const { return FToImage; }

    // --- contents ---
    TDXCamera Camera;
    TKexLighting Lighting;
    std::vector<gfx::TLight> Lights;
    // Drawn in order; owned.
    std::vector<std::unique_ptr<TRenderableObject>> Renderables;
    TRenderableObject& AddRenderable(std::unique_ptr<TRenderableObject> object);
    // Kind 1 point, 2 spot, 3 directional; colour in the platform layout (red lowest).
    void AddLight(uint32_t colour, uint32_t kind, const TVector3f& position,
                  const TVector3f& direction);
    // The view matrix of the last directional light added, for shadows.
    const TMatrix4f& LightView() const { return FLightView; }
    // Scene rotation (yaw, pitch) applied as the world matrix of the frame.
    float SceneYaw = 0.0f;
    float ScenePitch = 0.0f;
    // Above 0: frames and shadow images are drawn with an orthographic projection this many
    // units wide (high by the back buffer's shape) instead of the camera's perspective, so
    // that the ground shows at its place whatever its height (the overhead map).
    float OrthographicWidth = 0.0f;

    // --- shadows ---
    // The side of the shadow map the window and ze2 draw with.
    static constexpr uint32_t ShadowMapSize = 2048;
    // A size x size shadow map the frame renders first while ShadowsOn (OnRenderShadowMap
    // aims it with AimShadowMap and draws the casters, through the pixel shader of
    // ShadowShaderFile, loaded by the shader manager). False, shadows off, when the device
    // cannot make the map or the shader. Asked for before the view has a device, the map is
    // made when it gets one (and again for a new device).
    bool CreateShadowMap(uint32_t size, float height);
    std::string ShadowShaderFile;
    void FreeShadowMap();
    bool ShadowsOn = false;
    // How far from the camera the shadow map reaches.
    float ShadowDistance = 600.0f;
    // Inside OnRenderShadowMap: aims the map along the light (towardsLight: the light's
    // position minus its target) at the part of the view up to ShadowDistance that lies
    // between the heights lowest and highest (where the shadows fall: the ground), reaching
    // towards the light as far as casters up to the height top can stand, and puts the
    // light's view and projection on the device. False, and no shadows this frame, outside
    // the pass, for a light at or near the horizon (shadows without end) or when the view
    // sees nothing between those heights.
    bool AimShadowMap(const TVector3f& towardsLight, float lowest, float highest, float top);
    // Whether a caster inside that sphere can cast into the part of the view the aimed map
    // covers.
    bool ShadowCasterInMap(const TVector3f& centre, float radius) const;
    // What the shadow-mapped drawing of meshes needs; no map until CreateShadowMap.
    TShadowMapping Shadow() const;
    // A black and white image of the back buffer's size: white where nothing was drawn by
    // OnRenderShadow, black elsewhere. False when it could not be rendered or read.
    bool RenderShadowImage(QImage& bitmap);

    // --- screen and world ---
    // The size the view is shown at; projection and picking scale by it / the back buffer.
    void SetPanelSize(int width, int height);
    float ScaleX() const;
    float ScaleY() const;
    TViewMapping Mapping() const;
    void ProjectPoint(const TVector3f& world, int& x, int& y) const;
    bool PickOnPlane(int x, int y, TVector3f& world, float height) const;
    // The world ray under a point of the panel (origin on the near plane, unit direction).
    bool ScreenRay(int x, int y, TVector3f& origin, TVector3f& direction) const;

    // --- camera operations (each ends with OnCameraMoved and Invalidate) ---
    void MoveCamera(float dx, float dy, float dz);
    void TurnCamera(float yawStep, float pitchStep);
    void WalkCamera(float forward, float height);
    // Puts the camera at position looking at target (free camera).
    void PlaceCamera(const TVector3f& position, const TVector3f& target);
    // Puts the camera at position looking along look with the given up direction; unlike
    // PlaceCamera this can look straight down (the top-down view).
    void PlaceCameraAxes(const TVector3f& position, const TVector3f& look, const TVector3f& up);
    TVector3f CameraPosition() const { return FP; }
    TVector3f CameraTarget() const { return FT; }
    float Yaw() const { return FYaw; }
    float Pitch() const { return FPitch; }

    // Mouse control: button 1 left, 2 right.
    void MouseDown(int button, int x, int y);
    void MouseMove(int buttons, bool shift, int x, int y);

    // Every "W" + "x" + "H" of modes once, in order; the index of the back buffer's size, -1
    // when it is not among them.
    int ListModes(const std::vector<std::pair<int, int>>& modes,
                  std::vector<std::string>& strings) const;

    // DualPass: the shadow-mapped drawing in two passes. The device draws four stages at
    // once, so a request is stored.
    bool DualPass() const { return FDualPass; }
    bool SetDualPass(bool value);

    void ReportError(const std::string& text, int code);
    void ReportWarning(const std::string& text);

    // Asks for a new frame (the panel repaints; elsewhere nothing).
    virtual void Invalidate() {}
    // The size the view is shown at (the panel answers its own).
    virtual int PanelWidth() const { return FPanelWidth; }
    virtual int PanelHeight() const { return FPanelHeight; }

private:
    // Draws into an off-screen target of the back buffer's size (draw is given its size and
    // says whether it drew) and reads it back, each pixel through pixel.
    bool DrawOffscreen(const std::function<bool(uint32_t, uint32_t)>& draw,
                       const std::function<uint32_t(uint32_t)>& pixel, QImage& bitmap);
    void SetFrameStates();
    void ShadowPass();
    // The projection of frames: the camera's, or the orthographic one; aspect width / height.
    TMatrix4f FrameProjection(float aspect) const;
    // Rebuilds the view, then OnCameraMoved and Invalidate.
    void CameraChanged();
    // The map of the size asked for, on the device there is; released keeps the request.
    bool MakeShadowMap();
    void ReleaseShadowMap();

    gfx::TGfxDevice* FDevice = nullptr;
    bool FActive = false;
    bool FRendering = false;
    bool FDualPass = true;
    bool FToImage = false;
    int FPanelWidth = 640;
    int FPanelHeight = 480;
    TVector3f FP{0, 0, 0};
    TVector3f FT{0, 0, 1};
    float FYaw = 0.0f;
    float FPitch = 0.0f;
    int FMouseX = 0, FMouseY = 0;
    TMatrix4f FLightView = TMatrix4f::Identity();
    std::shared_ptr<gfx::TGfxTexture> FShadowMap;
    unsigned FShadowShader = 0;
    // The aimed map: the light's view (centred on the covered part) and projection, the
    // half side and the depth range of the box it covers, in the light's view.
    TMatrix4f FShadowView = TMatrix4f::Identity();
    TMatrix4f FShadowProjection = TMatrix4f::Identity();
    float FShadowHalf = 0.0f, FShadowNear = 0.0f, FShadowFar = 0.0f;
    bool FInShadowPass = false;
    bool FShadowAimed = false;
    bool FShadowDrawn = false;
    // Used when the program published no shader manager (ze2, tests).
    TKexShaderManager FOwnShaders;
    float FShadowHeight = 0.0f;
    uint32_t FShadowSize = 0;
};
