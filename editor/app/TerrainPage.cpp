/*
 * Builds the terrain page: an overhead tile map with a selection frame and a camera dot, buttons
 * choosing which image of the selected tile the display area shows, shadow generation, the
 * terrain's settings, and file import and export. A click on the map picks a tile, and every
 * command then works on that tile through the track document in the page's context, either as
 * edits run by the document or as its numbered import and export calls. AfterOpen has to run after
 * a track is opened or closed: it loads the terrain's values into the boxes, resets the selection
 * and the shadow, and sets which commands are enabled. Terrain edits from anywhere arrive through
 * TrackEdited and are redrawn once on a later pass of the event loop, while commands that redraw
 * at once clear that queued refresh. FUpdating marks changes the page makes to its own controls,
 * so that their handlers do not act on them.
 */
#include "app/TerrainPage.h"

#include "app/BusyCursor.h"
#include "app/PageButton.h"

#include "app/VellDXPanel.h"
#include "codec/VellqTarga.h"
#include "core/StrUtils.h"
#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"
#include "platform/ProgressSink.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"
#include "track/TrackEdits.h"
#include "widgets/NumInp.h"
#include "widgets/VellButton.h"
#include "widgets/VellPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace
{
// The map control: as high as the map of a 7 x 7 terrain (the largest a new track has) and a
// little narrower, so that the page fits its dock beside a scroll bar; such a map loses two
// or three pixels on each side. Larger maps make the control larger.
constexpr int MapWidth = 216;
constexpr int MapHeight = 224;
constexpr int MarkerSide = 34;
constexpr int HereSide = 5;
// Captions of the message boxes for shadow creation, displacement import and image export.
constexpr const char* ShadowCaption = "Shadow generation";
constexpr const char* DisplacementCaption = "Import displacement error";
constexpr const char* ExportCaption = "Export";

// Integer division rounding down, so that points left of or above the picture give negative
// tiles (clamped afterwards).
int FloorDiv(int a, int b)
{
    // Example with b 32: a = -1 gives -((1 + 31) / 32) = -1 and a = -33 gives -2, where plain
    // division gives 0 and -1; a = 40 gives 1.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The frame around the selected tile. A left button let go over it counts as a click on
// the map; any other button pops up the tile menu.
class TTileMarker : public QWidget
{
public:
    explicit TTileMarker(QWidget* parent) : QWidget(parent)
    {
        // No background is filled, so the map shows through inside the frame and only the outline
        // covers it.
        setAttribute(Qt::WA_NoSystemBackground);
        resize(MarkerSide, MarkerSide);
    }
    std::function<void(const QPoint& inParent)> OnLeftUp;
    std::function<void(const QPoint& global)> OnOtherUp;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(QColor(255, 220, 0), 2));
        // Inset by a pixel so that the two-pixel pen lies wholly inside the widget and is not half
        // clipped at its edges.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // The marker sits above the map and so receives the releases over the selected tile; it
    // converts them into the map's coordinates for the left button and into screen coordinates for
    // the menu before passing them on.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QPoint at = event->position().toPoint();
        if (event->button() == Qt::LeftButton)
        {
            if (OnLeftUp)
                OnLeftUp(mapToParent(at));
        }
        else if (OnOtherUp)
            OnOtherUp(mapToGlobal(at));
        // Accepted so that the release does not also travel on to the map underneath.
        event->accept();
    }
};

// The camera's place on the map.
class THereMarker : public QWidget
{
public:
    explicit THereMarker(QWidget* parent) : QWidget(parent)
    {
        // Clicks fall through to the map or the tile marker below, so the camera dot never blocks
        // a tile selection.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(HereSide, HereSide);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 40, 40));
    }
};

// Every box is validated against its range; the range can be replaced later, as AfterOpen does for
// the two section boxes.
TNumInp* MakeNumber(const char* name, TNumDataType type, long double min, long double max)
{
    auto* box = new TNumInp;
    box->setObjectName(name);
    box->SetDatatype(type);
    box->SetRange(min, max);
    box->SetValidate(true);
    box->setMinimumWidth(40);
    return box;
}

TVellGroupBox* MakeGroup(const QString& caption)
{
    auto* group = new TVellGroupBox(caption);
    group->SetShowBitmap(sbBrush);
    return group;
}

QImage Crop976(const QImage& texture)
{
    // A texture 976 wide is cut to its central 960 by 960 block, dropping 8 pixels on each side;
    // any other width passes unchanged.
    return texture.width() == 976 ? texture.copy(8, 8, 960, 960) : texture;
}
} // namespace

// Works on 24-bit copies byte by byte: each colour byte of the texture whose byte at the same
// place in the mask is below 255 is multiplied by strength / 100, and white mask bytes leave it
// alone. Example: strength 70 turns 200 under a grey mask byte into 140; strength 100 leaves it as
// it was and 0 makes it black. A null shadow gives the plain converted texture and a null texture
// an empty image.
QImage DarkenByShadow(const QImage& texture, const QImage& shadow, int strength)
{
    if (texture.isNull())
        return {};
    QImage result = texture.convertToFormat(QImage::Format_RGB888);
    if (shadow.isNull())
        return result;
    const QImage mask = shadow.convertToFormat(QImage::Format_RGB888);
    const double factor = std::clamp(strength, 0, 100) / 100.0;
    // Only the area both images share is touched, so images of different sizes never read or write
    // past a scan line.
    const int rows = std::min(result.height(), mask.height());
    const int bytes = 3 * std::min(result.width(), mask.width());
    for (int y = 0; y < rows; ++y)
    {
        uchar* t = result.scanLine(y);
        const uchar* s = mask.constScanLine(y);
        for (int i = 0; i < bytes; ++i)
            if (s[i] != 255)
                t[i] = uchar(std::lround(t[i] * factor));
    }
    return result;
}

// ---- TTerrainMapView -------------------------------------------------------------------------

TTerrainMapView::TTerrainMapView(QWidget* parent) : QWidget(parent)
{
    // Starts at the fixed size until the first picture arrives.
    setFixedSize(MapWidth, MapHeight);
}

void TTerrainMapView::SetPicture(const QImage& picture)
{
    FPicture = picture;
    // A picture up to MapHeight wide keeps the narrower MapWidth; a wider one widens the control
    // to its own width, and the height never drops below MapHeight. Example: a 220 by 220 picture
    // gives a 216 by 224 control and a PictureOrigin of (-2, 2).
    setFixedSize(picture.width() > MapHeight ? picture.width() : MapWidth,
                 std::max(MapHeight, picture.height()));
    update();
}

QPoint TTerrainMapView::PictureOrigin() const
{
    // Centres the picture; the offset goes negative when the picture is wider than the control,
    // and every map position on this page is taken relative to it.
    return {(width() - FPicture.width()) / 2, (height() - FPicture.height()) / 2};
}

void TTerrainMapView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!FPicture.isNull())
        p.drawImage(PictureOrigin(), FPicture);
}

void TTerrainMapView::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button selects. x and y are in the control's coordinates, not the picture's.
    if (event->button() == Qt::LeftButton && OnLeftUp)
    {
        const QPoint at = event->position().toPoint();
        OnLeftUp(at.x(), at.y());
    }
    event->accept();
}

// ---- TTerrainImageView -----------------------------------------------------------------------

TTerrainImageView::TTerrainImageView(QWidget* parent) : QWidget(parent)
{
    setObjectName("Texture");
    setMinimumSize(64, 64);
}

void TTerrainImageView::SetImage(const QImage& image)
{
    FImage = image;
    update();
}

void TTerrainImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(48, 48, 48));
    if (FImage.isNull())
        return;
    // As large as fits, in proportion, in the middle; pixels stay sharp when enlarged so that
    // the samples of a height map can be told apart.
    const QSize size = FImage.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    // Smoothing only when the image is shrunk; an enlarged image keeps hard pixel edges.
    p.setRenderHint(QPainter::SmoothPixmapTransform, size.width() < FImage.width());
    p.drawImage(target, FImage);
}

// ---- TTerrainPage ----------------------------------------------------------------------------

TTerrainPage::TTerrainPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("TerrainPage");
    BuildPage();
    // Shown in the window's display area, which takes it over; until then the page owns it.
    FTexture = new TTerrainImageView;
    UpdateTrackCommands();
    SetImageKind(TerrainImage::Displacement);
}

TTerrainPage::~TTerrainPage()
{
    // Deleted here only while nothing parents the view, so a view taken over by the display area
    // is not deleted twice.
    if (FTexture && !FTexture->parent())
        delete FTexture.data();
}

void TTerrainPage::BuildPage()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);

    TerrainMap = new TTerrainMapView;
    TerrainMap->setObjectName("TerrainMap");
    // Clicks on the bare map and the left clicks passed on by the tile marker both reach
    // MapClicked in map coordinates.
    TerrainMap->OnLeftUp = [this](int x, int y) { MapClicked(x, y); };
    layout->addWidget(TerrainMap, 0, Qt::AlignHCenter);
    auto* marker = new TTileMarker(TerrainMap);
    marker->setObjectName("TileMarker");
    marker->OnLeftUp = [this](const QPoint& at) { MapClicked(at.x(), at.y()); };
    // Any other button released over the selected tile opens the tile menu at the pointer.
    marker->OnOtherUp = [this](const QPoint& global) { PopupTileMenu(global); };
    marker->hide();
    TileMarker = marker;
    HereMarker = new THereMarker(TerrainMap);
    HereMarker->setObjectName("HereMarker");
    HereMarker->hide();

    FTileMenu = new QMenu(this);
    FTileMenu->setObjectName("TileMenu");
    CopyTileItem = FTileMenu->addAction("Copy Tile", this, [this] { CopyTile(); });
    PasteTileItem = FTileMenu->addAction("Paste Tile", this, [this] { PasteTile(); });
    ImportTileItem = FTileMenu->addAction("Import Complete Tile", this, [this] { ImportTile(); });
    ExportTileItem = FTileMenu->addAction("Export Complete Tile", this, [this] { ExportTile(); });

    // What the display area shows of the selected tile.
    auto* images = MakeGroup("Tile image");
    auto* imageGrid = new QGridLayout(images);
    imageGrid->setSpacing(2);
    // One latching button per row. Kind is stored in the button's tag property, which SetImageKind
    // reads back to find the button to latch.
    const struct
    {
        TVellButton** Button;
        const char* Name;
        const char* Caption;
        const char* Hint;
        int Kind;
    } kinds[] = {
        {&ShowTexture, "ShowTexture", "Texture", "Texture", TerrainImage::Texture},
        {&ShowDisplacement, "ShowDisplacement", "Heights", "Displacement",
         TerrainImage::Displacement},
        {&ShowShadowBtn, "ShowShadowBtn", "Shadows", "Show Shadows", TerrainImage::Shadow},
        {&ZoneMapBtn, "ZoneMapBtn", "Zones", "Zone map", TerrainImage::ZoneMap},
        {&ParticleBtn, "ParticleBtn", "Particles", "Particle map", TerrainImage::ParticleMap},
        {&ShowShadowTexBtn, "ShowShadowTexBtn", "Shadowed", "Show Shadowed Textures",
         TerrainImage::ShadowedTexture},
    };
    int i = 0;
    for (const auto& k : kinds)
    {
        TVellButton* button = MakePageButton(nullptr, k.Name, k.Caption, k.Hint, true);
        button->setProperty("tag", k.Kind);
        const int kind = k.Kind;
        // Acts only on a latch the user made: SetImageKind latches buttons with FUpdating set, and
        // a repeat of the current kind is ignored.
        button->OnLatchChanged = [this, kind](TVellButton*, bool& latched)
        {
            if (latched && !FUpdating && kind != FKind)
                SetImageKind(kind);
        };
        // Two buttons per grid row, so the six buttons fill rows 0 to 2 and the check box takes
        // row 3.
        imageGrid->addWidget(button, i / 2, i % 2);
        button->SetGroupIndex(1);
        *k.Button = button;
        ++i;
    }
    POVRayChk = new QCheckBox("POV Ray");
    POVRayChk->setObjectName("POVRayChk");
    POVRayChk->setToolTip("POV Ray");
    // Switches the terrain's height map mode and redraws the image. AfterOpen sets the box under
    // FUpdating, so loading the mode from a terrain does not write it back.
    connect(POVRayChk, &QCheckBox::toggled, this,
            [this](bool checked)
            {
                if (FUpdating)
                    return;
                if (TOstTerrain* terrain = Terrain())
                    terrain->SetHeightMapMode(checked);
                RefreshImage();
            });
    imageGrid->addWidget(POVRayChk, 3, 0, 1, 2);
    layout->addWidget(images);

    // Shadows cast onto the selected tile's texture.
    auto* shadows = MakeGroup("Shadows");
    auto* shadowGrid = new QGridLayout(shadows);
    shadowGrid->setSpacing(2);
    GenTreeShadBtn =
        MakePageButton(nullptr, "GenTreeShadBtn", "Trees", "Generate tree shadows", true);
    // Bit 4 of FShadowFlags stands for tree shadows and, below, bit 2 for object shadows;
    // CreateShadows needs at least one of them.
    GenTreeShadBtn->OnLatchChanged = [this](TVellButton*, bool& latched)
    { FShadowFlags = latched ? FShadowFlags | 4 : FShadowFlags & ~4; };
    GenObjShadBtn =
        MakePageButton(nullptr, "GenObjShadBtn", "Objects", "Generate Object Shadows", true);
    GenObjShadBtn->OnLatchChanged = [this](TVellButton*, bool& latched)
    { FShadowFlags = latched ? FShadowFlags | 2 : FShadowFlags & ~2; };
    TreeShadowBtn = MakePageButton(nullptr, "TreeShadowBtn", "Create", "Create shadows");
    connect(TreeShadowBtn, &QToolButton::clicked, this, [this] { CreateShadows(false); });
    AddShadowBtn = MakePageButton(nullptr, "AddShadowBtn", "Add", "Add extra shadows");
    connect(AddShadowBtn, &QToolButton::clicked, this, [this] { CreateShadows(true); });
    ApplyShadowBtn =
        MakePageButton(nullptr, "ApplyShadowBtn", "Apply", "Apply shadowed texture to terrain");
    connect(ApplyShadowBtn, &QToolButton::clicked, this, [this] { ApplyShadow(); });
    ShadowStrengthBar = new QSlider(Qt::Horizontal);
    ShadowStrengthBar->setObjectName("ShadowStrength");
    ShadowStrengthBar->setToolTip("Shadow strength");
    ShadowStrengthBar->setRange(0, 100);
    // The slider runs opposite to FShadowStrength: slider 100 is strength 0, which DarkenByShadow
    // turns into black shadows, and slider 30 is strength 70.
    ShadowStrengthBar->setValue(100 - FShadowStrength);
    connect(ShadowStrengthBar, &QSlider::valueChanged, this,
            [this](int position)
            {
                FShadowStrength = 100 - position;
                // The shadowed texture shows the new strength (there is none without shadows).
                if (!FShadow.isNull())
                {
                    if (FKind == TerrainImage::ShadowedTexture)
                        RefreshImage();
                    else
                        SetImageKind(TerrainImage::ShadowedTexture);
                }
            });
    shadowGrid->addWidget(GenTreeShadBtn, 0, 0);
    shadowGrid->addWidget(GenObjShadBtn, 0, 1);
    shadowGrid->addWidget(TreeShadowBtn, 1, 0);
    shadowGrid->addWidget(AddShadowBtn, 1, 1);
    shadowGrid->addWidget(ApplyShadowBtn, 2, 0, 1, 2);
    shadowGrid->addWidget(new QLabel("Strength"), 3, 0);
    shadowGrid->addWidget(ShadowStrengthBar, 3, 1);
    layout->addWidget(shadows);

    // The terrain's own settings.
    auto* settings = MakeGroup("Terrain");
    auto* settingsGrid = new QGridLayout(settings);
    settingsGrid->setSpacing(2);
    // Cell size and displacement take floats from 0 up; the two section boxes get their real
    // ranges from the terrain in AfterOpen.
    GridScale = MakeNumber("GridScale", TNumDataType::dtSingle, 0, 10000.0L);
    GridScale->setToolTip("Cell size");
    DispEdit = MakeNumber("DispEdit", TNumDataType::dtSingle, 0, 10000000.0L);
    DispEdit->setToolTip("Displacement strength");
    SectionView = MakeNumber("SectionView", TNumDataType::dtLongint, 0, 4095);
    SectionView->setToolTip("Section view: vertex column");
    VertIndex = MakeNumber("VertIndex", TNumDataType::dtLongint, 0, 4095);
    VertIndex->setToolTip("Section view: vertex row");
    WeldBtn = MakePageButton(nullptr, "WeldBtn", "Weld tile",
                             "Weld the edges of the selected tile to the tiles around it");
    connect(WeldBtn, &QToolButton::clicked, this, [this] { Weld(); });
    settingsGrid->addWidget(new QLabel("Cell size"), 0, 0);
    settingsGrid->addWidget(GridScale, 0, 1);
    settingsGrid->addWidget(new QLabel("Displacement"), 1, 0);
    settingsGrid->addWidget(DispEdit, 1, 1);
    settingsGrid->addWidget(new QLabel("View column"), 2, 0);
    settingsGrid->addWidget(SectionView, 2, 1);
    settingsGrid->addWidget(new QLabel("View row"), 3, 0);
    settingsGrid->addWidget(VertIndex, 3, 1);
    settingsGrid->addWidget(WeldBtn, 4, 0, 1, 2);
    WeldResult = new QLabel;
    WeldResult->setObjectName("WeldResult");
    WeldResult->setWordWrap(true);
    settingsGrid->addWidget(WeldResult, 5, 0, 1, 2);
    settingsGrid->setColumnStretch(1, 1);
    // Each field acts on Enter and when it is left with a new value.
    connect(GridScale, &TCustomNumInp::Changed, this, [this] { GridScaleChanged(); });
    connect(GridScale, &TCustomNumInp::Exited, this, [this] { GridScaleChanged(); });
    connect(DispEdit, &TCustomNumInp::Changed, this, [this] { DispEditChanged(); });
    connect(DispEdit, &TCustomNumInp::Exited, this, [this] { DispEditChanged(); });
    // Enter shows the vertex normal again even with unchanged numbers; leaving the box does so
    // only for new numbers.
    connect(SectionView, &TCustomNumInp::Changed, this, [this] { SectionViewChanged(true); });
    connect(SectionView, &TCustomNumInp::Exited, this, [this] { SectionViewChanged(false); });
    connect(VertIndex, &TCustomNumInp::Changed, this, [this] { SectionViewChanged(true); });
    connect(VertIndex, &TCustomNumInp::Exited, this, [this] { SectionViewChanged(false); });
    layout->addWidget(settings);

    // Images and terrain files in and out.
    auto* files = MakeGroup("Files");
    auto* filesGrid = new QGridLayout(files);
    filesGrid->setSpacing(2);
    ImportMapBtn = MakePageButton(nullptr, "ImportMapBtn", "Import map", "Import a map file");
    connect(ImportMapBtn, &QToolButton::clicked, this, [this] { ImportMap(); });
    ExportMapBtn = MakePageButton(nullptr, "ExportMapBtn", "Export map", "Export");
    connect(ExportMapBtn, &QToolButton::clicked, this, [this] { ExportMap(); });
    ImportTrnBtn =
        MakePageButton(nullptr, "ImportTrnBtn", "Import TRN", "Import a new terrain file");
    connect(ImportTrnBtn, &QToolButton::clicked, this, [this] { ImportTerrain(); });
    TRNSaveBtn = MakePageButton(nullptr, "TRNSaveBtn", "Export TRN", "Export the TRN file");
    connect(TRNSaveBtn, &QToolButton::clicked, this, [this] { ExportTerrain(); });
    DetailTexSelectBox = new QComboBox;
    DetailTexSelectBox->setObjectName("DetailTexSelectBox");
    DetailTexSelectBox->setToolTip("Detail texture");
    DetailTexSelectBox->setMinimumContentsLength(8);
    DetailTexSelectBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Choosing an entry hands its text, with the selected tile's column and row as floats, to the
    // document's import call 6; without an open track nothing happens.
    connect(DetailTexSelectBox, &QComboBox::activated, this,
            [this](int index)
            {
                if (FTrackOpen && FContext.Document && index >= 0)
                    FContext.Document->ImportFile(6,
                                                  DetailTexSelectBox->itemText(index).toStdString(),
                                                  float(FSelectedX), float(FSelectedZ));
            });
    filesGrid->addWidget(ImportMapBtn, 0, 0);
    filesGrid->addWidget(ExportMapBtn, 0, 1);
    filesGrid->addWidget(ImportTrnBtn, 1, 0);
    filesGrid->addWidget(TRNSaveBtn, 1, 1);
    filesGrid->addWidget(new QLabel("Detail texture"), 2, 0, 1, 2);
    filesGrid->addWidget(DetailTexSelectBox, 3, 0, 1, 2);
    layout->addWidget(files);
    layout->addStretch(1);
}

void TTerrainPage::SetContext(const TTerrainPageContext& context)
{
    FContext = context;
    // The number boxes show their own validation messages through the same service as the page.
    for (TNumInp* box : {GridScale, DispEdit, SectionView, VertIndex})
        box->Messages = context.MsgBox;
}

void TTerrainPage::TrackEdited(const TTrackChange& change)
{
    // Edits from anywhere (undo and redo among them) show on the map and the image.
    if (change.Owner == TEditOwner::Terrain)
        DocumentEdited();
}

QWidget* TTerrainPage::TextureView() const
{
    return FTexture.data();
}

TOstTerrain* TTerrainPage::Terrain() const
{
    // Null without an open track, without a document, without a terrain or when the terrain has no
    // heights; most commands on the page then do nothing.
    if (!FTrackOpen || !FContext.Document)
        return nullptr;
    TOstTerrain* terrain = FContext.Document->Terrain();
    return terrain && terrain->HasHeights() ? terrain : nullptr;
}

TMessageBoxService& TTerrainPage::MsgBox() const
{
    return MessagesOr(FContext.MsgBox);
}

TFileDialogService& TTerrainPage::Dialogs() const
{
    return FContext.Dialogs ? *FContext.Dialogs : NoFileDialogs();
}

void TTerrainPage::AfterOpen(bool trackOpen)
{
    // A track counts as open only when there is also a document to work on.
    FTrackOpen = trackOpen && FContext.Document;
    // The previous track's shadow, its pending refresh, its copied tile and its weld report do not
    // carry over.
    FShadow = QImage();
    FRefreshQueued = false;
    TileMapChanged();
    FCopiedX = FCopiedZ = -1;
    WeldResult->clear();
    FSelectedX = FMapPicture.width() / 64;
    FSelectedZ = FMapPicture.height() / 64;
    PlaceTileMarker();

    // Held while the boxes and the check box take the terrain's values, so that their handlers do
    // not treat them as edits.
    FUpdating = true;
    if (const TOstTerrain* terrain = Terrain())
    {
        SetGridValue(terrain->TileSpacing());
        SetDispValue(terrain->HeightRange());
        // Each section spans 256 vertex columns: 3 sections across allow columns 0 to 767, and no
        // sections still leave 0 to 0.
        SectionView->SetRange(0, std::max(0, 256 * terrain->SectionsX() - 1));
        VertIndex->SetRange(0, std::max(0, 256 * terrain->SectionsY() - 1));
        POVRayChk->setChecked(terrain->HeightMapMode());
    }
    // The last shown section values start from what the boxes hold, so leaving a box without
    // typing does nothing.
    FSectionShown = long(SectionView->StoredValue());
    FVertShown = long(VertIndex->StoredValue());
    FUpdating = false;

    FillDetailTextures();
    UpdateTrackCommands();
    SetImageKind(TerrainImage::Displacement);
    // Places the camera dot at once instead of waiting for the next camera move.
    if (FContext.Panel)
    {
        const TVector3f at = FContext.Panel->Camera.GetPosition();
        UpdatePositionMarker(at.x, at.z);
    }
}

void TTerrainPage::TileMapChanged()
{
    // Gets the overhead map from the document; without a document the map is blank, and
    // PlaceTileMarker then hides the frame.
    if (FContext.Document)
        FContext.Document->GetTileMap(FMapPicture, PixelsPerTile);
    else
        FMapPicture = QImage();
    TerrainMap->SetPicture(FMapPicture);
    PlaceTileMarker();
    if (FContext.Panel)
        FContext.Panel->Invalidate();
}

QPoint TTerrainPage::MapOrigin() const
{
    return TerrainMap->PictureOrigin();
}

void TTerrainPage::PlaceTileMarker()
{
    // Rows count from the bottom: tile row 0 is the lowest strip of the picture, so the frame's
    // top lies down - 1 - FSelectedZ strips below the picture's top. Example: down 7 and row 0 put
    // it 6 strips down. The frame starts a pixel up and left of the tile so that it surrounds it.
    const int down = FMapPicture.height() / PixelsPerTile;
    if (FMapPicture.isNull() || down == 0)
    {
        TileMarker->hide();
        return;
    }
    const QPoint origin = MapOrigin();
    TileMarker->setGeometry(origin.x() + FSelectedX * PixelsPerTile - 1,
                            origin.y() + (down - 1 - FSelectedZ) * PixelsPerTile - 1, MarkerSide,
                            MarkerSide);
    TileMarker->show();
    // The frame is raised above the map and the camera dot above the frame.
    TileMarker->raise();
    HereMarker->raise();
}

void TTerrainPage::UpdatePositionMarker(float cameraX, float cameraZ)
{
    const TOstTerrain* terrain = FContext.Document ? FContext.Document->Terrain() : nullptr;
    if (!terrain || !terrain->HasHeights() || FMapPicture.isNull())
    {
        HereMarker->hide();
        return;
    }
    // The terrain's world width and depth; the camera's place truncated and kept on it.
    const long across = std::lround(terrain->SectionsX() * terrain->TileSpacing() * 256.0);
    const long deep = std::lround(terrain->SectionsY() * terrain->TileSpacing() * 256.0);
    if (across <= 0 || deep <= 0)
    {
        HereMarker->hide();
        return;
    }
    // NaN or infinity puts the dot at 0; other values are cut toward zero and kept between 0 and
    // the limit.
    const auto place = [](float value, long limit)
    {
        if (!std::isfinite(value))
            return 0L;
        return long(std::clamp(std::trunc(double(value)), 0.0, double(limit)));
    };
    const long u = place(cameraX, across), v = place(cameraZ, deep);
    const int w = FMapPicture.width(), h = FMapPicture.height();
    const QPoint origin = MapOrigin();
    // x follows world x, while picture y runs against world z: v 0 is the picture's bottom edge
    // and v = deep its top. Example: across 1024, a picture 224 wide and camera x 512 give an x
    // offset of 112.
    HereMarker->move(origin.x() + int(std::lround(double(u) * w / double(across))),
                     origin.y() + int(std::lround(h * (1.0 - double(v) / double(deep)))));
    HereMarker->show();
    HereMarker->raise();
}

void TTerrainPage::MapClicked(int x, int y)
{
    if (!Terrain())
        return;
    const QPoint origin = MapOrigin();
    const int down = FMapPicture.height() / PixelsPerTile;
    // Example: with down 7, a click in the picture's top strip gives row 6 and one in its bottom
    // strip row 0; clicks beside the picture give tiles out of range, which SelectTile clamps.
    SelectTile(FloorDiv(x - origin.x(), PixelsPerTile),
               down - 1 - FloorDiv(y - origin.y(), PixelsPerTile));
}

void TTerrainPage::SelectTile(int x, int z)
{
    const int across = FMapPicture.width() / PixelsPerTile;
    const int down = FMapPicture.height() / PixelsPerTile;
    if (across <= 0 || down <= 0)
        return;
    // Clamped, so a click beside the picture selects the nearest edge tile instead of nothing.
    FSelectedX = std::clamp(x, 0, across - 1);
    FSelectedZ = std::clamp(z, 0, down - 1);
    PlaceTileMarker();
    ShowDisplacementValue();
    RefreshImage();
}

void TTerrainPage::ShowDisplacementValue()
{
    if (const TOstTerrain* terrain = Terrain())
        SetDispValue(terrain->HeightRange());
}

namespace
{
// Shows the value in the box even when the box holds it already (its text may have been
// typed over since).
void ShowNumber(TNumInp* box, float value)
{
    if (box->SetValue(value))
        box->ShowValue();
}
} // namespace

void TTerrainPage::SetDispValue(float value)
{
    // FUpdating is saved and restored rather than cleared, so a call inside a larger update leaves
    // it set. FDispShown takes the value as the box holds it after its own conversion.
    const bool was = FUpdating;
    FUpdating = true;
    ShowNumber(DispEdit, value);
    FDispShown = DispEdit->AsSingle();
    FUpdating = was;
}

void TTerrainPage::SetGridValue(float value)
{
    const bool was = FUpdating;
    FUpdating = true;
    ShowNumber(GridScale, value);
    FGridShown = GridScale->AsSingle();
    FUpdating = was;
}

// Kinds outside the six are ignored. The matching button is latched under FUpdating so that its
// latch handler does not call back here; then the image is rebuilt.
void TTerrainPage::SetImageKind(int kind)
{
    if (kind < TerrainImage::Texture || kind > TerrainImage::ShadowedTexture)
        return;
    FKind = kind;
    const bool was = FUpdating;
    FUpdating = true;
    for (TVellButton* button :
         {ShowTexture, ShowDisplacement, ShowShadowBtn, ZoneMapBtn, ParticleBtn, ShowShadowTexBtn})
        if (button->property("tag").toInt() == kind)
            button->SetLatched(true);
    FUpdating = was;
    RefreshImage();
}

// The shadow kind answers from FShadow even without a terrain; the terrain's images are asked for
// with the row first and the column second.
QImage TTerrainPage::KindImage(int kind) const
{
    if (kind == TerrainImage::Shadow)
        return FShadow;
    const TOstTerrain* terrain = Terrain();
    if (!terrain)
        return {};
    switch (kind)
    {
    case TerrainImage::Texture:
        return terrain->TextureMapImage(FSelectedZ, FSelectedX);
    case TerrainImage::Displacement:
        return terrain->DisplacementMapImage(FSelectedZ, FSelectedX);
    case TerrainImage::ZoneMap:
        return terrain->ZoneMapImage(FSelectedZ, FSelectedX);
    case TerrainImage::ShadowedTexture:
        // The shadowed image is computed anew from the current texture, shadow and strength each
        // time and never stored.
        return DarkenByShadow(Crop976(terrain->TextureMapImage(FSelectedZ, FSelectedX)), FShadow,
                              FShadowStrength);
    default:
        return {}; // the terrain keeps no particle map
    }
}

// The view gets the image, then the import and export buttons follow the current kind.
void TTerrainPage::RefreshImage()
{
    FImage = KindImage(FKind);
    if (FTexture)
        FTexture->SetImage(FImage);
    UpdateKindControls();
}

void TTerrainPage::UpdateKindControls()
{
    // The shadow kinds keep whatever import tooltip the previous kind set, since import is
    // disabled for them.
    switch (FKind)
    {
    case TerrainImage::Texture:
        ImportMapBtn->setToolTip("Import new tile texture.");
        ExportMapBtn->setToolTip("Export this texture.");
        break;
    case TerrainImage::Displacement:
        ImportMapBtn->setToolTip("Import new displacement map.");
        ExportMapBtn->setToolTip("Export this displacement map.");
        break;
    case TerrainImage::ZoneMap:
        ImportMapBtn->setToolTip("Import new zone map.");
        ExportMapBtn->setToolTip("Export this zone map.");
        break;
    case TerrainImage::Shadow:
    case TerrainImage::ShadowedTexture:
        ExportMapBtn->setToolTip("Export this shadow texture map.");
        break;
    default:
        break;
    }
    const bool shadow = !FShadow.isNull();
    // Import is allowed only for texture, heights and zones; export is refused only for the shadow
    // kind while there is no shadow. The particle kind may export but has no image, which
    // ExportMap reports.
    ImportMapBtn->setEnabled(FTrackOpen && (FKind == TerrainImage::Texture ||
                                            FKind == TerrainImage::Displacement ||
                                            FKind == TerrainImage::ZoneMap));
    ExportMapBtn->setEnabled(FTrackOpen && (FKind != TerrainImage::Shadow || shadow));
    AddShadowBtn->setEnabled(FTrackOpen && shadow);
    ApplyShadowBtn->setEnabled(FTrackOpen && shadow);
    // Both shadow views stay off until CreateShadows has made a shadow.
    ShowShadowBtn->setEnabled(shadow);
    ShowShadowTexBtn->setEnabled(shadow);
}

void TTerrainPage::UpdateTrackCommands()
{
    const TOstTerrain* terrain = Terrain();
    TRNSaveBtn->setEnabled(FTrackOpen);
    ImportTrnBtn->setEnabled(FTrackOpen);
    TreeShadowBtn->setEnabled(FTrackOpen);
    // A weld needs neighbours, hence more than one section across.
    WeldBtn->setEnabled(FTrackOpen && terrain && terrain->SectionsX() > 1);
    for (TNumInp* box : {GridScale, DispEdit, SectionView, VertIndex})
        box->setEnabled(terrain != nullptr);
    UpdateKindControls();
}

void TTerrainPage::FillDetailTextures()
{
    DetailTexSelectBox->clear();
    if (FContext.Document)
    {
        TStringItems items;
        // The command gets the list's address as its 64-bit argument; whatever entries the list
        // holds afterwards become the combo box items.
        FContext.Document->ExecuteCommand(nullptr, 0, int64_t(reinterpret_cast<intptr_t>(&items)));
        for (const TStringItem& item : items)
            DetailTexSelectBox->addItem(QString::fromStdString(item.Text));
    }
    // Selects the first entry, or none when the box is empty.
    DetailTexSelectBox->setCurrentIndex(DetailTexSelectBox->count() > 0 ? 0 : -1);
    DetailTexSelectBox->setEnabled(FTrackOpen && DetailTexSelectBox->count() > 0);
}

// Paste needs a copied tile other than the selected one, both inside the terrain's sections and
// with two different section nodes. It is refused when both sections already use the same section
// tile block and the same block for each of their 16 by 16 tiles.
bool TTerrainPage::CanPaste() const
{
    const TOstTerrain* terrain = Terrain();
    if (!terrain || FCopiedX < 0 || FCopiedZ < 0 ||
        (FCopiedX == FSelectedX && FCopiedZ == FSelectedZ))
        return false;
    if (FCopiedX >= terrain->SectionsX() || FCopiedZ >= terrain->SectionsY() ||
        FSelectedX >= terrain->SectionsX() || FSelectedZ >= terrain->SectionsY())
        return false;
    const THovTRNfile* file = terrain->File();
    const TTrnNode* from = file->SectionNode(FCopiedZ, FCopiedX);
    const TTrnNode* to = file->SectionNode(FSelectedZ, FSelectedX);
    if (!from || !to || from == to)
        return false;
    // The same geometry: the same section tile block and the same block for every tile.
    if (from->TileIndex() != to->TileIndex())
        return true;
    // t covers the 256 tiles as row t / 16 and column t % 16; the first block that differs allows
    // the paste.
    for (int t = 0; t < 256; ++t)
        if (file->TileIndexOf(FCopiedZ, FCopiedX, t / 16, t % 16) !=
            file->TileIndexOf(FSelectedZ, FSelectedX, t / 16, t % 16))
            return true;
    return false;
}

void TTerrainPage::PopupTileMenu(const QPoint& global)
{
    // The entries are enabled afresh at each popup, from the state at that moment.
    const bool ready = Terrain() != nullptr;
    CopyTileItem->setEnabled(ready);
    PasteTileItem->setEnabled(CanPaste());
    ImportTileItem->setEnabled(ready);
    ExportTileItem->setEnabled(ready);
    FTileMenu->popup(global);
}

void TTerrainPage::CopyTile()
{
    if (!Terrain())
        return;
    // Only the tile's place is kept; nothing is read from the terrain yet.
    FCopiedX = FSelectedX;
    FCopiedZ = FSelectedZ;
}

void TTerrainPage::PasteTile()
{
    if (!CanPaste())
        return;
    // Rendering is paused for the whole edit, and an exception from it is shown in a message box
    // rather than leaving the handler.
    TPanelPause pause(FContext.Panel);
    try
    {
        if (FContext.Document->Execute(
                TrackEdits::CopySection(FSelectedZ, FSelectedX, FCopiedZ, FCopiedX)))
        {
            // Cleared because the map and the image are redrawn right here; the refresh queued by
            // TrackEdited then returns without drawing.
            FRefreshQueued = false;
            TileMapChanged();
            RefreshImage();
            // The pasted ground may lie at another height, so the camera is put back over it.
            CameraToGround();
        }
    }
    catch (const std::exception& e)
    {
        MsgBox().ShowMessageBox(e.what(), "Paste Tile");
    }
}

void TTerrainPage::CameraToGround()
{
    const TOstTerrain* terrain = Terrain();
    if (!FContext.Panel || !terrain)
        return;
    TVector3f at = FContext.Panel->Camera.GetPosition();
    // Without an eye height callback the camera is set 10 units above the ground.
    const float eye = FContext.EyeHeight ? FContext.EyeHeight() : 10.0f;
    at.y = terrain->GetHeight(at.x, at.z) + eye;
    FContext.Panel->Camera.SetPosition(at);
    // Other views hear of the move through OnCameraMoved before the dot and the panel are redrawn.
    if (FContext.Panel->OnCameraMoved)
        FContext.Panel->OnCameraMoved();
    UpdatePositionMarker(at.x, at.z);
    FContext.Panel->Invalidate();
}

void TTerrainPage::ImportTile()
{
    if (!Terrain())
        return;
    TFileDialogRequest request;
    request.Title = "Select a Tile file to import";
    request.Filter = "ZE2 Tile files (*.tile)|*.tile";
    request.MustExist = true;
    std::string name;
    if (!Dialogs().OpenFile(request, name))
        return;
    {
        // The busy cursor lasts only for the import; the redraw below runs after it is restored.
        TBusyCursor busy;
        FContext.Document->ImportFile(7, name, float(FSelectedX), float(FSelectedZ));
    }
    FRefreshQueued = false;
    TileMapChanged();
    RefreshImage();
}

void TTerrainPage::ExportTile()
{
    if (!Terrain())
        return;
    TFileDialogRequest request;
    request.Title = "Export a Tile file to ";
    request.Filter = "ZE2 Tile files (*.tile)|*.tile";
    std::string name;
    if (!Dialogs().SaveFile(request, name))
        return;
    if (!SameText(ExtractFileExt(name), ".tile"))
        name += ".tile";
    TBusyCursor busy;
    // Like every numbered import and export call, the selected tile goes along as a float column
    // and row.
    FContext.Document->ExportFile(8, name, float(FSelectedX), float(FSelectedZ));
}

std::string TTerrainPage::ImageDialogTitle(bool import) const
{
    std::string what;
    switch (FKind)
    {
    case TerrainImage::Displacement:
        what = "Displacment map";
        break;
    case TerrainImage::ZoneMap:
        what = "Zone map";
        break;
    case TerrainImage::ParticleMap:
        what = "Particle map";
        break;
    case TerrainImage::Shadow:
    case TerrainImage::ShadowedTexture:
        what = import ? "Texture map" : "Shadow mask";
        break;
    default:
        what = "Texture map";
        break;
    }
    // Example: importing zones on a perimeter gives "Importing Perimeter Zone map".
    return std::string(import ? "Importing " : "Saving ") +
           (TrackOrPerimeter ? "Track " : "Perimeter ") + what;
}

void TTerrainPage::ImportMap()
{
    // There is no particle map to import. The shadow kinds fall to the default branch below and
    // import a texture, as their dialog title says.
    if (!Terrain() || FKind == TerrainImage::ParticleMap)
        return;
    TFileDialogRequest request;
    request.Title = ImageDialogTitle(true);
    request.Filter = FKind == TerrainImage::ZoneMap ? "16 Color bitmap file (*.bmp)|*.bmp"
                                                    : "Wuk Targa file (*.tga)|*.tga";
    request.MustExist = true;
    std::string name;
    if (!Dialogs().OpenFile(request, name))
        return;
    const float x = float(FSelectedX), z = float(FSelectedZ);
    {
        TBusyCursor busy;
        TProgressScope progress(FContext.Progress);
        switch (FKind)
        {
        case TerrainImage::Displacement:
        {
            QImage map;
            TVellqTarga reader;
            bool read = false;
            // Starts with the reader's general text and is replaced by the reader's own message or
            // an exception's, so a failed read is reported with some text.
            std::string error = TVellqTarga::InvalidText;
            try
            {
                read = reader.LoadFromFile(name, TVellqTarga::tmKeep, map);
                if (!read && !reader.ErrorText().empty())
                    error = reader.ErrorText();
            }
            catch (const std::exception& e)
            {
                error = e.what();
            }
            if (!read)
            {
                MsgBox().ShowMessageBox(error, DisplacementCaption);
                // Returning here ends the busy cursor and the progress scope without any edit.
                return;
            }
            // The heights go in as an edit run by the document; zones and textures go through its
            // numbered import calls below.
            FContext.Document->Execute(
                TrackEdits::ImportDisplacementMap(FSelectedZ, FSelectedX, map));
            break;
        }
        case TerrainImage::ZoneMap:
            FContext.Document->ImportFile(3, name, x, z);
            break;
        default:
            // Only the texture import redraws the overhead map straight away.
            FContext.Document->ImportFile(1, name, x, z);
            FRefreshQueued = false;
            TileMapChanged();
            break;
        }
    }
    // Cleared so that the refresh queued by the edit does not repeat this one.
    FRefreshQueued = false;
    RefreshImage();
}

void TTerrainPage::ExportMap()
{
    if (!Terrain())
        return;
    // Both shadow kinds export the shadow mask itself, not the darkened texture.
    const QImage image = FKind == TerrainImage::Shadow || FKind == TerrainImage::ShadowedTexture
                             ? FShadow
                             : KindImage(FKind);
    if (image.isNull())
    {
        MsgBox().ShowMessageBox("There is no image to export.", ExportCaption);
        return;
    }
    TFileDialogRequest request;
    request.Title = ImageDialogTitle(false);
    request.Filter = "Targa file (*.tga)|*.tga|Bitmap file (*.bmp)|*.bmp";
    request.FilterIndex = 1;
    std::string name;
    int filter = 1;
    // Filter 1 is Targa and 2 bitmap; a cancelled dialog exports nothing.
    if (!Dialogs().SaveFileFiltered(request, name, filter))
        return;
    // The chosen filter decides the format, whatever extension was typed.
    const bool bitmap = filter == 2;
    name = ChangeFileExt(name, bitmap ? ".bmp" : ".tga");
    TBusyCursor busy;
    bool written = false;
    if (bitmap)
    {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // conversion or save leaves an existing file as it was.
        QSaveFile file(QString::fromStdString(name));
        written = file.open(QIODevice::WriteOnly) &&
                  image.convertToFormat(QImage::Format_RGB888).save(&file, "BMP") && file.commit();
    }
    else
        written = TVellqTarga().SaveToFile(name, image, TVellqTarga::td24);
    if (!written)
        MsgBox().ShowMessageBox("The image could not be written to " + name, ExportCaption);
}

void TTerrainPage::ImportTerrain()
{
    if (!FTrackOpen || !FContext.Document)
        return;
    TFileDialogRequest request;
    request.Title = "Load Terrain file";
    request.Filter = "Ostrel Terrain file (*.trn)|*.trn";
    request.MustExist = true;
    std::string name;
    if (!Dialogs().OpenFile(request, name))
        return;
    // Whether the terrain changed tells whether the import took.
    THOVTrackType& document = *FContext.Document;
    // If neither counter moves, the import is taken as refused and the page is left as it was.
    const uint64_t owner = document.OwnerVersion(TEditOwner::Terrain);
    const uint32_t version = document.Terrain()->Version();
    {
        TPanelPause pause(FContext.Panel);
        TBusyCursor busy;
        document.ImportFile(5, name, float(FSelectedX), float(FSelectedZ));
    }
    if (document.OwnerVersion(TEditOwner::Terrain) == owner &&
        document.Terrain()->Version() == version)
        return;
    // A taken import can change the terrain's size and settings, so the whole page is rebuilt,
    // through the window's refresh when the context has one.
    if (FContext.RefreshAfterOpen)
        FContext.RefreshAfterOpen();
    else
        AfterOpen(FTrackOpen);
}

void TTerrainPage::ExportTerrain()
{
    if (!FTrackOpen || !FContext.Document)
        return;
    TFileDialogRequest request;
    request.Title = "Exporting Terrain file";
    request.Filter = "HOV Terrain file (*.trn)|*.trn";
    std::string name;
    if (!Dialogs().SaveFile(request, name))
        return;
    // Unlike the tile export, .trn is added only when the name has no extension at all.
    if (ExtractFileExt(name).empty())
        name += ".trn";
    TBusyCursor busy;
    FContext.Document->ExportFile(7, name, float(FSelectedX), float(FSelectedZ));
}

void TTerrainPage::Weld()
{
    const TOstTerrain* terrain = Terrain();
    if (!terrain || terrain->SectionsX() < 2)
        return;
    // Counted before the weld runs, from the terrain as it still is.
    const int changes = terrain->WeldChanges(FSelectedX, FSelectedZ);
    bool welded = false;
    {
        TPanelPause pause(FContext.Panel);
        TBusyCursor busy;
        welded = FContext.Document->Execute(TrackEdits::WeldSection(FSelectedX, FSelectedZ));
    }
    // The author sees what the weld did: at the flat edges of a new track, nothing.
    const QString tile = QString("The tile at column %1, row %2").arg(FSelectedX).arg(FSelectedZ);
    if (!welded)
        WeldResult->setText(tile + " was not welded.");
    else if (changes > 0)
        WeldResult->setText(
            QString("%1 was welded to the tiles around it: %2 edge heights changed.")
                .arg(tile)
                .arg(changes));
    else
        WeldResult->setText(tile + " already met the tiles around it: no heights changed.");
    FRefreshQueued = false;
    RefreshImage();
}

bool TTerrainPage::RenderShadowImage(QImage& bitmap, int flags, float x0, float z0)
{
    // A renderer from the context comes first. Otherwise the document draws with the corner cut to
    // whole units, and success means a non-null image.
    if (FContext.RenderMapImage)
        return FContext.RenderMapImage(bitmap, flags, x0, z0);
    FContext.Document->RenderMapImage(bitmap, flags, int(x0), int(z0));
    return !bitmap.isNull();
}

void TTerrainPage::CreateShadows(bool add)
{
    const TOstTerrain* terrain = Terrain();
    if (!terrain)
        return;
    // With neither tree nor object shadows chosen the user is told and nothing is drawn.
    if ((FShadowFlags & 6) == 0)
    {
        MsgBox().ShowMessageBox(ShadowFlagText, ShadowCaption);
        return;
    }
    // Adding needs a shadow to add to.
    if (add && FShadow.isNull())
        return;
    // Bit 8 marks an addition; the render then starts from the existing shadow turned back to the
    // overhead view.
    const int flags = (FShadowFlags & 6) | (add ? 8 : 0);
    const float side = terrain->SectionSize();
    // The overhead image looks down with +x to the left and +z down, the tile's texture
    // image with +x to the right and +z up: the shadow image is kept turned half round, so
    // that it lies over the texture as the shadows lie on the ground.
    QImage bitmap = add ? FShadow.mirrored(true, true) : QImage();
    bool drawn = false;
    {
        TPanelPause pause(FContext.Panel);
        TBusyCursor busy;
        drawn =
            RenderShadowImage(bitmap, flags, float(FSelectedX) * side, float(FSelectedZ) * side);
    }
    if (!drawn || bitmap.isNull())
    {
        MsgBox().ShowMessageBox("The shadow image could not be drawn.", ShadowCaption);
        return;
    }
    // Stored turned back into the texture's orientation and as 24-bit RGB, the form DarkenByShadow
    // reads.
    FShadow = bitmap.convertToFormat(QImage::Format_RGB888).mirrored(true, true);
    UpdateKindControls();
    // Shows the new shadow; switching to the shadow kind refreshes the image as well.
    if (FKind == TerrainImage::Shadow)
        RefreshImage();
    else
        SetImageKind(TerrainImage::Shadow);
}

void TTerrainPage::ApplyShadow()
{
    const TOstTerrain* terrain = Terrain();
    if (!terrain || FShadow.isNull())
        return;
    // The same 960-pixel crop that the shadowed view shows.
    const QImage texture = Crop976(terrain->TextureMapImage(FSelectedZ, FSelectedX));
    if (texture.isNull())
        return;
    // The texture map image shows the section with its last row on top, and the import reads
    // its top row first: turned back over, the section keeps its orientation.
    const QImage shadowed = DarkenByShadow(texture, FShadow, FShadowStrength).mirrored(false, true);
    {
        TBusyCursor busy;
        TProgressScope progress(FContext.Progress);
        // The darkened texture replaces the tile's texture in a single edit run by the document.
        FContext.Document->Execute(TrackEdits::ImportTextureMap(FSelectedZ, FSelectedX, shadowed));
    }
    FRefreshQueued = false;
    TileMapChanged();
    // The view switches to the plain texture, which now carries the shadows.
    SetImageKind(TerrainImage::Texture);
}

void TTerrainPage::GridScaleChanged()
{
    if (FUpdating)
        return;
    TOstTerrain* terrain = Terrain();
    if (!terrain)
    {
        SetGridValue(FGridShown);
        return;
    }
    const float value = GridScale->AsSingle();
    // Leaving the box without a change does nothing.
    if (value == FGridShown)
        return;
    // Zero, negative or NaN cell sizes put the last shown value back.
    if (!(value > 0.0f))
    {
        SetGridValue(FGridShown);
        return;
    }
    const float old = terrain->TileSpacing();
    // When the document refuses the edit, the box shows the terrain's current spacing again.
    if (!FContext.Document->Execute(TrackEdits::SetTileSpacing(value)))
    {
        SetGridValue(old);
        return;
    }
    // The world grows or shrinks with the cells: the camera and the displacement with it.
    const float ratio = value / old;
    if (TVellDXPanel* panel = FContext.Panel)
    {
        panel->Camera.SetPosition(panel->Camera.GetPosition() * ratio);
        if (panel->OnCameraMoved)
            panel->OnCameraMoved();
        panel->Invalidate();
    }
    SetDispValue(FDispShown * ratio);
    SetGridValue(value);
}

void TTerrainPage::DispEditChanged()
{
    if (FUpdating)
        return;
    TOstTerrain* terrain = Terrain();
    if (!terrain)
    {
        SetDispValue(FDispShown);
        return;
    }
    const float value = DispEdit->AsSingle();
    if (value == FDispShown)
        return;
    if (!(value > 0.0f))
    {
        SetDispValue(FDispShown);
        return;
    }
    // The change goes ahead only on a yes to the question; otherwise the box goes back.
    if (!MsgBox().ShowMessageBox(DisplacementQuestion, "Edit Displacement", false, true))
    {
        SetDispValue(FDispShown);
        return;
    }
    const float old = FDispShown;
    // Keeps the camera at the same place relative to the scaled heights: old 50 and new 100 move a
    // camera at height 20 to 40.
    if (TVellDXPanel* panel = FContext.Panel; panel && old > 0.0f)
    {
        TVector3f at = panel->Camera.GetPosition();
        at.y *= value / old;
        panel->Camera.SetPosition(at);
        if (panel->OnCameraMoved)
            panel->OnCameraMoved();
    }
    // The edit's result is not checked; the box shows the new value either way.
    FContext.Document->Execute(TrackEdits::SetDisplacement(value));
    SetDispValue(value);
    if (FContext.Panel)
        FContext.Panel->Invalidate();
}

// always is true for Enter and false for leaving the box.
void TTerrainPage::SectionViewChanged(bool always)
{
    if (FUpdating)
        return;
    const TOstTerrain* terrain = Terrain();
    if (!terrain)
        return;
    const long a = SectionView->AsLongint(), b = VertIndex->AsLongint();
    if (!always && a == FSectionShown && b == FVertShown)
        return;
    FSectionShown = a;
    FVertShown = b;
    terrain->ShowVertexNormal(int(a), int(b));
}

void TTerrainPage::DocumentEdited()
{
    // Several changes in a row are drawn once, when the work that made them is done.
    if (FRefreshQueued)
        return;
    FRefreshQueued = true;
    // A zero timer runs after the current event is handled. Commands that redraw on their own
    // clear FRefreshQueued first, and the callback then returns without drawing again.
    QTimer::singleShot(0, this,
                       [this]
                       {
                           if (!FRefreshQueued)
                               return;
                           FRefreshQueued = false;
                           TileMapChanged();
                           RefreshImage();
                       });
}
