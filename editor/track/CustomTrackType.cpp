/*
 * Supplies the do-nothing defaults of the track type interface, plus a few helpers that every
 * document shares. Initialise records the render panel and then runs RegisterPlugIns and
 * MountResources. Finalise runs BeforeRelease, ReleaseResources and UnregisterPlugIns, so
 * overrides hook in through those virtual calls. Tool buttons and mode changes come back through
 * the virtuals ToolButtonClick, ToolButtonLatchChanged and ModeChanged. Notifications go out
 * through the OnChange and OnProgress handlers, and each is skipped when unset. A file-wide flag
 * records whether the game was found.
 */
#include "track/CustomTrackType.h"

#include "core/StrUtils.h"
#include "ride/KexParticleSystem.h"
#include "ride/KexPlayer.h"

#include <QImage>

namespace
{
// One value is shared by every track type instance. It is read through GameMissing and written
// only through SetGameMissing.
bool g_GameMissing = false;
}

bool GameMissing()
{
    return g_GameMissing;
}
void SetGameMissing(bool missing)
{
    g_GameMissing = missing;
}

// The flags argument is ignored. Every instance owns its particle system from construction onward.
TCustomTrackType::TCustomTrackType(int) : FParticles(std::make_unique<TKexParticleSystem>()) {}

TCustomTrackType::~TCustomTrackType() = default;

int TCustomTrackType::Reserved0()
{
    return 0;
}
void TCustomTrackType::GetErrorText(int, std::string&) {}
void TCustomTrackType::GetFileFilter(std::string&) {}
void TCustomTrackType::GetTypeName(std::string&) {}
void TCustomTrackType::GetFileExtensions(std::string&) {}
int TCustomTrackType::Reserved5()
{
    return 0;
}
void TCustomTrackType::MountResources() {}
void TCustomTrackType::RegisterPlugIns() {}
void TCustomTrackType::GetPackageName(std::string& text)
{
    text.clear();
}
void TCustomTrackType::GetTrackName(std::string& text)
{
    text.clear();
}
int TCustomTrackType::GetObjectCount()
{
    return 0;
}
void TCustomTrackType::GetObjectName(int, std::string& text)
{
    text.clear();
}
int TCustomTrackType::GetSplineCount()
{
    return 0;
}
void TCustomTrackType::GetSplinePath(int, std::string& text)
{
    text.clear();
}
int TCustomTrackType::GetTreeCount()
{
    return 0;
}
int TCustomTrackType::GetTreeTypeCount()
{
    return 0;
}
void TCustomTrackType::GetTreeTypeName(int, std::string& text)
{
    text.clear();
}
void TCustomTrackType::GetHomePosition(TVector3f& point)
{
    point = FHome;
}

// Intersects the panel's screen ray with the plane y = 0. When there is no panel, no ray, or the
// ray runs parallel to the plane, gx and gz keep whatever the caller put in them.
void TCustomTrackType::ScreenToGround(int x, int y, float& gx, float& gz)
{
    // The ground plane y = 0 under the screen point.
    TVector3f origin, dir;
    if (!FRenderPanel || !FRenderPanel->ScreenRay(x, y, origin, dir) || dir.y == 0.0f)
        return;
    // This is the ray parameter where the height reaches zero: origin y 10 and direction y -2 give
    // t 5, so gx becomes origin.x + 5 * dir.x.
    const float t = -origin.y / dir.y;
    gx = origin.x + dir.x * t;
    gz = origin.z + dir.z * t;
}

void TCustomTrackType::ToolButtonClick(TToolButton*) {}
void TCustomTrackType::ToolButtonLatchChanged(TToolButton*, bool&) {}
void TCustomTrackType::ModeChanged() {}
void TCustomTrackType::ReleaseResources() {}
void TCustomTrackType::UnregisterPlugIns() {}
void TCustomTrackType::BeforeRelease() {}
void TCustomTrackType::StopRide() {}

int TCustomTrackType::Initialise(TRenderView* renderPanel, TWukOptions*)
{
    // The panel is stored first so that RegisterPlugIns and MountResources overrides can already
    // reach it. The base always reports 0.
    FRenderPanel = renderPanel;
    RegisterPlugIns();
    MountResources();
    return 0;
}

int TCustomTrackType::Finalise()
{
    // BeforeRelease runs while resources are still mounted. Then they are released and the
    // plug-ins are unregistered, the reverse of Initialise.
    BeforeRelease();
    ReleaseResources();
    UnregisterPlugIns();
    return 0;
}

int TCustomTrackType::AfterOpen()
{
    return 0;
}
int TCustomTrackType::CloseTrack()
{
    return 0;
}
void TCustomTrackType::FillPickList(void*, int, TStringItems&) {}
void TCustomTrackType::FillCheckList(TPropertyTreeView*, int, TStringItems&) {}
bool TCustomTrackType::PropertyChanged(const TPropertyRecord&)
{
    return false;
}
int TCustomTrackType::ExecuteCommand(void*, int, int64_t)
{
    return 0;
}
bool TCustomTrackType::IsModified()
{
    return false;
}
void TCustomTrackType::FillSceneProperties(TPropertyTreeView*) {}
int TCustomTrackType::NewTrack()
{
    return 0;
}
int TCustomTrackType::OpenTrack(const std::string&)
{
    // The base opens nothing, and -1 reports the failure, as PackTrack does.
    return -1;
}
int TCustomTrackType::PackTrack(const std::string&)
{
    return -1;
}
void TCustomTrackType::Reserved43() {}
void TCustomTrackType::Reserved44(const std::string&) {}
void TCustomTrackType::Reserved45() {}

bool TCustomTrackType::PickObject(int& id, const TVector3f&, const TVector3f&)
{
    // Clears the out id even when nothing is hit, so callers never read a stale value.
    id = 0;
    return false;
}

bool TCustomTrackType::SelectObject(int, bool, bool, int)
{
    return false;
}
int TCustomTrackType::GetSelectedObject()
{
    return -1;
}
void TCustomTrackType::FillObjectProperties(int, TPropertyTreeView*, int&) {}
void TCustomTrackType::FillObjectList(TStringItems& list)
{
    list.clear();
}
int TCustomTrackType::SetSelectionTransform(const TVector3f&, int)
{
    return 0;
}
int TCustomTrackType::NudgeSelection(const TVector3f&, int, int)
{
    return 0;
}
void TCustomTrackType::CreateToolButtons(TToolBarHost*) {}
int TCustomTrackType::CreateToolWindows(TDockHost*, TDockHost*)
{
    return 0;
}
void TCustomTrackType::SaveToolWindowLayout(TDockHost*, TDockHost*) {}
void TCustomTrackType::ViewActivated(int) {}
void TCustomTrackType::EditAt(int, const TVector3f&, int, int) {}
void TCustomTrackType::PlaceAt(int, int, float, const TVector3f&, int, int) {}
void TCustomTrackType::ClickAt(int, const TVector3f&) {}
void TCustomTrackType::SnapSelectionToGround() {}
int TCustomTrackType::SaveCameraPath(TKexSplinePath*)
{
    return 0;
}
void TCustomTrackType::Reserved65() {}
void TCustomTrackType::Render(TRenderContext*) {}
void TCustomTrackType::PaintOverlay(TCanvasView*) {}
void TCustomTrackType::RenderShadows() {}
void TCustomTrackType::RenderMapImage(QImage&, int, int, int) {}
void TCustomTrackType::RenderShadowMap(TGfxDevice*) {}
bool TCustomTrackType::LoadSpline(int)
{
    return false;
}
bool TCustomTrackType::FillModelTree(TModelTreeView*, bool)
{
    return false;
}
void TCustomTrackType::GetModelCaption(int, std::string& text)
{
    // This is the only string getter here that fills in text instead of clearing it.
    text = "Unknown";
}
void TCustomTrackType::ImportFile(int, const std::string&, float, float) {}
void TCustomTrackType::ExportFile(int, const std::string&, float, float) {}
void TCustomTrackType::SelectResource(int, int, int) {}
void TCustomTrackType::LoadSettings(TWukOptions*) {}
void TCustomTrackType::SaveSettings(TWukOptions*) {}
void TCustomTrackType::MouseMove(unsigned, int, int) {}
void TCustomTrackType::MouseDown(int, unsigned, int, int) {}
void TCustomTrackType::MouseUp(int, unsigned, int, int) {}
bool TCustomTrackType::FindGame()
{
    return false;
}

bool TCustomTrackType::CanOpen(const std::string& fileName)
{
    // The extension is lowered before matching, and a name without one is never openable.
    const std::string ext = LowerCase(ExtractFileExt(fileName));
    if (ext.empty())
        return false;
    std::string extensions;
    GetFileExtensions(extensions);
    // A plain substring search in the GetFileExtensions text. The base leaves that text empty, so
    // the base CanOpen returns false for every name.
    return extensions.find(ext) != std::string::npos;
}

void TCustomTrackType::GetTileMap(QImage&, int) {}

TToolButton* TCustomTrackType::AddToolButton(TToolBarHost* parent, const std::string& caption,
                                             int tag, const std::string& bitmapName,
                                             const std::string& hint, bool latching)
{
    // Returns nullptr when there is no tool bar or when the host returns no button.
    if (!parent)
        return nullptr;
    TToolButton* button = parent->AddToolButton(caption, tag, bitmapName, hint, latching);
    if (!button)
        return nullptr;
    // The handlers capture this and call the virtuals, so a subclass's override receives the click
    // and latch events.
    button->OnClick = [this](TToolButton* sender) { ToolButtonClick(sender); };
    button->OnLatchChanged = [this](TToolButton* sender, bool& latched)
    { ToolButtonLatchChanged(sender, latched); };
    return button;
}

void TCustomTrackType::NotifyChange(int code)
{
    // Without a subscriber the change code is dropped. ReportProgress treats a missing OnProgress
    // the same way.
    if (OnChange)
        OnChange(this, code);
}

void TCustomTrackType::ReportProgress(const std::string& text, int position)
{
    if (OnProgress)
        OnProgress(text, position);
}

void TCustomTrackType::SetMode(int mode)
{
    // Setting the current mode again does nothing, so ModeChanged fires only on a real change.
    if (mode == FMode)
        return;
    FMode = mode;
    ModeChanged();
}
