// ze2 render: one frame of the 3D view of a track, drawn offscreen and written as PNG.
#include "Ze2.h"
#include "Ze2TrackSession.h"

#include "archive/KexIniFile.h"
#include "core/StrUtils.h"
#include "platform/DocumentViews.h"
#include "render/RideDisplay.h"
#include "render/SceneView.h"
#include "render/TrackDrawing.h"
#include "render/TrackView.h"
#include "render/gfx/GLDevice.h"
#include "render/gfx/HeadlessContext.h"
#include "ride/KexRideControls.h"
#include "scene/HovScene.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ze2
{
namespace
{
// The offscreen frame's colour and depth buffers take 4 bytes a pixel each. Together they stay
// within this budget (134217728 pixels, 16384x8192 for example), so that no size asks for more
// memory than a machine has; the picture read back and its PNG come on top of it.
constexpr uint64_t kFrameBudget = uint64_t(1) << 30;
constexpr uint64_t kFrameBytesPerPixel = 8;

// The offscreen view as the document sees it during a ride: its camera, nothing else.
class TOffscreenRenderView : public TRenderView
{
public:
    explicit TOffscreenRenderView(TSceneView& view) : FView(view) {}
    void Invalidate() override {}
    void SetKeyboardFocus() override {}
    bool ScreenRay(int, int, TVector3f&, TVector3f&) override { return false; }
    void SetCursorShape(int) override {}
    TDXCamera* ViewCamera() override { return &FView.Camera; }

private:
    TSceneView& FView;
};

int Render(const TArgs& args)
{
    if (args.Positional.size() != 2)
        return ExitUsage;
    uint32_t width = 960, height = 540;
    std::vector<double> size;
    if (!ParseNumbers(args, "--size", "WxH", 'x', 2, IntegerRule(1, 16384), size))
        return ExitUsage;
    if (!size.empty())
    {
        width = uint32_t(size[0]);
        height = uint32_t(size[1]);
        const uint64_t bytes = uint64_t(width) * height * kFrameBytesPerPixel;
        if (bytes > kFrameBudget)
        {
            const auto mib = [](uint64_t n) { return std::to_string((n + (1u << 20) - 1) >> 20); };
            Error("--size: " + args.Value("--size") + " needs " + mib(bytes) +
                  " MiB of colour and depth buffers; a frame may take at most " +
                  mib(kFrameBudget) + " MiB (" +
                  std::to_string(kFrameBudget / kFrameBytesPerPixel) +
                  " pixels, 16384x8192 for example)");
            return ExitUsage;
        }
    }
    // --map X,Z: the overhead image of section (X, Z) instead of a view.
    std::vector<double> section;
    if (!ParseNumbers(args, "--map", "X,Z", ',', 2, IntegerRule(0, THovTRNfile::MaxSections - 1),
                      section))
        return ExitUsage;
    const bool map = !section.empty();
    const int mapX = map ? int(section[0]) : -1, mapZ = map ? int(section[1]) : -1;
    // --ride-seconds T: a test ride of T seconds first, then its frame with the display.
    float rideSeconds = 0, throttle = 0, steer = 0;
    const bool ride = args.Find("--ride-seconds").has_value();
    if (!ParseNumber(args, "--ride-seconds", NumberRule(0.001, 600), rideSeconds) ||
        !ParseNumber(args, "--throttle", NumberRule(0, 1), throttle) ||
        !ParseNumber(args, "--steer", NumberRule(-1, 1), steer))
        return ExitUsage;
    if (ride && map)
    {
        Error("--ride-seconds cannot be used with --map");
        return ExitUsage;
    }
    std::vector<double> camera;
    if (!ParseNumbers(args, "--camera", "PX,PY,PZ,TX,TY,TZ", ',', 6, NumberRule(-1000000, 1000000),
                      camera))
        return ExitUsage;
    const bool ownCamera = !camera.empty();
    TVector3f position{}, target{};
    if (ownCamera)
    {
        position = {float(camera[0]), float(camera[1]), float(camera[2])};
        target = {float(camera[3]), float(camera[4]), float(camera[5])};
    }

    // A track opens through the document, as in the editor; a bare terrain file loads on its
    // own, with the home position of an empty document.
    TTrackSession session(args);
    TOstTerrain& terrain = session.Ground();
    if (SameText(ExtractFileExt(args.Positional[0]), ".trn"))
    {
        if (!LoadTerrainModel(args.Positional[0], terrain))
            return ExitFailed;
    }
    else if (session.Open(args.Positional[0], false) != 0)
        return ExitFailed;
    if (!ownCamera)
    {
        TVector3f home{};
        session.Document->GetHomePosition(home);
        position = home + TVector3f{0.0f, 150.0f, -200.0f};
        target = home;
    }

    gfx::THeadlessContext context;
    if (!context.Create(width, height))
    {
        Error("cannot make an offscreen OpenGL 3.3 context: " + context.Error());
        return ExitFailed;
    }
    int result = ExitOk;
    QImage image;
    {
        gfx::TGLDevice device;
        device.SetTargetSize(width, height);
        TSceneView view;
        view.BackBufferWidth = width;
        view.BackBufferHeight = height;
        view.WireFrame = args.Has("--wire");
        view.FarCutOff = 5000.0f;
        view.OnError = [&result](const std::string& text, int)
        {
            Error(text);
            result = ExitFailed;
        };
        view.AttachDevice(&device);
        view.SetPanelSize(int(width), int(height));
        TTrackDrawing& drawing = AssembleTrackView(view, *session.Document);
        drawing.DrawSky = !args.Has("--no-sky");
        drawing.DrawObjects = !args.Has("--no-objects");
        // The shadows the scene's sun throws from the objects and trees, through the view's
        // shadow map as in the editor.
        if (args.Has("--shadows"))
        {
            view.OnRenderShadowMap = [&](gfx::TGfxDevice& d) { drawing.RenderShadowMap(d); };
            view.ShadowsOn = view.CreateShadowMap(TSceneView::ShadowMapSize, 0.0f);
            if (!view.ShadowsOn)
                Error("the shadow map could not be made: " + device.LastError());
            const THOVScene* scene = session.Document->Scene();
            if (scene && !scene->CastsShadows)
                Error("the track's sun casts no shadows (Cast Shadows is off in its lighting)");
        }
        view.PlaceCamera(position, target);
        TOffscreenRenderView rideView(view);
        TScriptedRideControls controls;
        // However this scope is left, the ride ends before the view goes.
        struct TRideEnd
        {
            THOVTrackType& Doc;
            ~TRideEnd()
            {
                Doc.EndRide();
                Doc.SetRideControls(nullptr);
                Doc.SetRenderPanel(nullptr);
            }
        } rideEnd{*session.Document};
        if (ride)
        {
            // One physics step per 16 ms frame, the camera following, as the window rides.
            THOVTrackType& doc = *session.Document;
            controls.Values[RideAction::Accelerate] = throttle;
            controls.Values[RideAction::SteerLeft] = std::max(0.0f, steer);
            controls.Values[RideAction::SteerRight] = std::max(0.0f, -steer);
            doc.SetRenderPanel(&rideView);
            doc.SetRideControls(&controls);
            if (!doc.StartRide())
            {
                Error("the ride could not start");
                return ExitFailed;
            }
            bool physics = doc.RidePass(0.0f);
            for (float t = 0.0f; physics && t < rideSeconds - 1e-4f; t += 0.016f)
                physics = doc.RidePass(0.016f);
            if (!physics)
                result = ExitFailed;
        }
        if (map)
        {
            if (mapX >= terrain.SectionsX() || mapZ >= terrain.SectionsY())
            {
                Error("--map " + args.Value("--map") + " is outside the terrain's " +
                      std::to_string(terrain.SectionsX()) + " x " +
                      std::to_string(terrain.SectionsY()) + " sections");
                return ExitUsage;
            }
            const float side = terrain.TileSpacing() * 256.0f;
            if (!drawing.RenderMapImage(image, 0, float(mapX) * side, float(mapZ) * side))
            {
                Error("the map image could not be drawn");
                return ExitFailed;
            }
        }
        else if (!view.Frame(width, height))
        {
            Error("the frame could not be drawn");
            return ExitFailed;
        }
        if (!device.LastError().empty())
            Error(device.LastError());
        if (!map)
            image = context.ReadPixels();
        if (ride)
        {
            THOVTrackType& doc = *session.Document;
            TRideDisplay display;
            display.LoadImages(doc);
            QPainter painter(&image);
            display.Paint(painter, doc, image.height(), QFont());
        }
    }
    if (!image.save(QString::fromStdString(args.Positional[1]), "PNG"))
    {
        Error("cannot write " + args.Positional[1]);
        return ExitFailed;
    }
    Line({args.Positional[1], std::to_string(image.width()), std::to_string(image.height())});
    return result;
}
} // namespace

void AddRenderCommands(TCommandTable& table)
{
    table.push_back({"render",
                     "FILE OUT.png [--size WxH] [--camera PX,PY,PZ,TX,TY,TZ] [--map X,Z] "
                     "[--no-sky] [--no-objects] [--shadows] [--wire] "
                     "[--ride-seconds T [--throttle X] [--steer S]]",
                     Render,
                     {"--size", "--camera", "--map", "--ride-seconds", "--throttle", "--steer"}});
}
} // namespace ze2
