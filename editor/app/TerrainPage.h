// The Terrain page of the main window: the map of the terrain's sections with the selected
// tile and the camera's position on it, the image of the selected tile (texture, heights,
// shadows, zones) shown in the window's display area, the shadow tools, the terrain settings
// (cell size, displacement, POV-Ray height images, the section view) and the terrain files.
//
// Every change to the terrain runs as an edit command through the track document; imports
// and exports of whole files go through the document's ImportFile and ExportFile.
#pragma once

#include "app/MainPage.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class QAction;
class QCheckBox;
class QLabel;
class QComboBox;
class QMenu;
class QSlider;
class TFileDialogService;
class THOVTrackType;
class TMessageBoxService;
class TNumInp;
class TOstTerrain;
class TProgressSink;
class TVellButton;
class TVellDXPanel;

// The terrain map: a picture centred in the control. A left button let go over it reports
// where.
class TTerrainMapView : public QWidget
{
public:
    explicit TTerrainMapView(QWidget* parent = nullptr);
    const QImage& Picture() const { return FPicture; }
    void SetPicture(const QImage& picture);
    // Where the picture's top-left corner lies.
    QPoint PictureOrigin() const;
    std::function<void(int x, int y)> OnLeftUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage FPicture;
};

// The image of the selected tile in the display area, scaled to fit and centred.
class TTerrainImageView : public QWidget
{
public:
    explicit TTerrainImageView(QWidget* parent = nullptr);
    const QImage& Image() const { return FImage; }
    void SetImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FImage;
};

struct TTerrainPageContext
{
    THOVTrackType* Document = nullptr; // may be null: every command then does nothing
    TVellDXPanel* Panel = nullptr;     // may be null (stop/resume drawing, camera, redraw)
    TMessageBoxService* MsgBox = nullptr;
    TFileDialogService* Dialogs = nullptr;
    TProgressSink* Progress = nullptr;      // may be null
    std::function<float()> EyeHeight;       // camera height above ground in the perspective view
    std::function<void()> RefreshAfterOpen; // after "Import a new terrain file" succeeded
    // Draws the 960 x 960 overhead image of the section whose corner is (x0, z0) with the
    // shadow flags; false when it could not be drawn. None: the document's RenderMapImage.
    std::function<bool(QImage& bitmap, int flags, float x0, float z0)> RenderMapImage;
};

// Terrain image kinds: what the display area's image and the import and export buttons work
// on.
namespace TerrainImage
{
constexpr int Texture = 2;
constexpr int Displacement = 3;
constexpr int Shadow = 4;
constexpr int ZoneMap = 5;
constexpr int ParticleMap = 6;
constexpr int ShadowedTexture = 7;
} // namespace TerrainImage

// The texture darkened where the shadow image is not white: both as 24 bits, every byte of
// the texture whose byte at the same place in the shadow image is not 255 is multiplied by
// strength / 100 and rounded. Where the images do not overlap the texture is left as it is.
QImage DarkenByShadow(const QImage& texture, const QImage& shadow, int strength);

class TTerrainPage : public QWidget, public TMainPage
{
    Q_OBJECT

public:
    static constexpr int PixelsPerTile = 32;
    static constexpr const char* ShadowFlagText =
        "You need to have one or both of the Generate "
        "Tree shadows or Object shadows buttons selected.";
    static constexpr const char* DisplacementQuestion =
        "Changing the Displacement strength is experimental and could give strange terrain "
        "artifacts. Do you want to continue?";

    explicit TTerrainPage(QWidget* parent = nullptr);
    ~TTerrainPage() override;

    void SetContext(const TTerrainPageContext& context);
    // The image of the selected tile (`Texture`), for the window's display area.
    QWidget* TextureView() const;
    // After a track was opened (or not): the map, the selected and copied tile, the settings'
    // fields, the detail texture list, and the page's track commands enabled by trackOpen.
    void AfterOpen(bool trackOpen);
    // The window's events: a track opened is AfterOpen; the terrain's edits (also undone or
    // redone) are drawn on the map and the image once the work that made them is done.
    void TrackOpened(bool open) override { AfterOpen(open); }
    void TrackEdited(const TTrackChange& change) override;
    // The document's terrain tiles changed: the map is drawn again.
    void TileMapChanged();
    // Draws the image of the current kind for the selected tile again.
    void RefreshImage();
    // Moves the position marker to the camera's place on the map.
    void UpdatePositionMarker(float cameraX, float cameraZ);
    // Selects the tile (column x, row z, clamped to the terrain) as a click on the map does.
    void SelectTile(int x, int z);
    int SelectedTileX() const { return FSelectedX; }
    int SelectedTileZ() const { return FSelectedZ; }
    int CopiedTileX() const { return FCopiedX; }
    int CopiedTileZ() const { return FCopiedZ; }
    int ImageKind() const { return FKind; }
    void SetImageKind(int kind);
    // "Copy Tile", "Paste Tile", "Import Complete Tile", "Export Complete Tile".
    QMenu* TileMenu() const { return FTileMenu; }

    // Whether the dialogs of the terrain images speak of the track (true) or the perimeter.
    bool TrackOrPerimeter = true;
    bool TrackOpen() const { return FTrackOpen; }
    // The last rendered shadow image (null when none) and the page's shadow settings.
    const QImage& ShadowImage() const { return FShadow; }
    int ShadowStrength() const { return FShadowStrength; }
    int ShadowFlags() const { return FShadowFlags; }
    // The image shown in the display area.
    const QImage& Image() const { return FImage; }
    // The map picture as drawn from the document (32 pixels per tile).
    const QImage& MapPicture() const { return FMapPicture; }
    // Whether "Paste Tile" may run now: a copied tile other than the selected one, whose
    // section shows other storage than the selected one.
    bool CanPaste() const;

    // The page's commands, as its controls run them.
    void CopyTile();
    void PasteTile();
    void ImportTile();
    void ExportTile();
    void ImportMap();
    void ExportMap();
    void ImportTerrain();
    void ExportTerrain();
    void Weld();
    void CreateShadows(bool add);
    void ApplyShadow();

    // The controls, under the names the window and the tests know them by.
    TTerrainMapView* TerrainMap = nullptr;
    QWidget* TileMarker = nullptr;
    QWidget* HereMarker = nullptr;
    TVellButton* ShowTexture = nullptr;
    TVellButton* ShowDisplacement = nullptr;
    TVellButton* ShowShadowBtn = nullptr;
    TVellButton* ZoneMapBtn = nullptr;
    TVellButton* ParticleBtn = nullptr;
    TVellButton* ShowShadowTexBtn = nullptr;
    TVellButton* TreeShadowBtn = nullptr;
    TVellButton* AddShadowBtn = nullptr;
    TVellButton* GenTreeShadBtn = nullptr;
    TVellButton* GenObjShadBtn = nullptr;
    TVellButton* ApplyShadowBtn = nullptr;
    QSlider* ShadowStrengthBar = nullptr; // `ShadowStrength`
    QCheckBox* POVRayChk = nullptr;
    TNumInp* SectionView = nullptr;
    TNumInp* VertIndex = nullptr;
    TNumInp* GridScale = nullptr;
    TNumInp* DispEdit = nullptr;
    TVellButton* ImportMapBtn = nullptr;
    TVellButton* ExportMapBtn = nullptr;
    TVellButton* ImportTrnBtn = nullptr;
    TVellButton* TRNSaveBtn = nullptr;
    TVellButton* WeldBtn = nullptr;
    QLabel* WeldResult = nullptr; // what the last weld changed
    QComboBox* DetailTexSelectBox = nullptr;
    QAction* CopyTileItem = nullptr;
    QAction* PasteTileItem = nullptr;
    QAction* ImportTileItem = nullptr;
    QAction* ExportTileItem = nullptr;

private:
    void BuildPage();
    // The document's terrain while a track is open; null otherwise.
    TOstTerrain* Terrain() const;
    bool Ready() const { return Terrain() != nullptr; }
    TMessageBoxService& MsgBox() const;
    TFileDialogService& Dialogs() const;
    // The map was clicked at (x, y) of TerrainMap with the left button.
    void MapClicked(int x, int y);
    // The tile menu at the global point.
    void PopupTileMenu(const QPoint& global);
    // Where the map picture's top-left corner lies in TerrainMap.
    QPoint MapOrigin() const;
    void PlaceTileMarker();
    void UpdateKindControls();
    void UpdateTrackCommands();
    QImage KindImage(int kind) const;
    void ShowDisplacementValue();
    void SetDispValue(float value);
    void SetGridValue(float value);
    void FillDetailTextures();
    // The camera put back on the ground at eye height.
    void CameraToGround();
    bool RenderShadowImage(QImage& bitmap, int flags, float x0, float z0);
    std::string ImageDialogTitle(bool import) const;

    void GridScaleChanged();
    void DispEditChanged();
    void SectionViewChanged(bool always);
    void DocumentEdited();

    TTerrainPageContext FContext;
    QPointer<TTerrainImageView> FTexture;
    QMenu* FTileMenu = nullptr;
    bool FRefreshQueued = false;

    bool FTrackOpen = false;
    int FSelectedX = 0, FSelectedZ = 0;
    int FCopiedX = -1, FCopiedZ = -1;
    int FKind = TerrainImage::Displacement;
    int FShadowStrength = 50;
    int FShadowFlags = 0;
    QImage FShadow;
    QImage FImage;
    QImage FMapPicture;
    // The values the fields showed when last set or applied, so that leaving a field
    // unchanged does nothing.
    float FGridShown = 0.0f;
    float FDispShown = 0.0f;
    long FSectionShown = -1, FVertShown = -1;
    bool FUpdating = false;
};
