// The Terrain page over a document with a small flat terrain of our own: choosing tiles on
// the map, copying a section onto another, images in and out, shadows, the terrain settings
// and the position marker.
#include "app/TerrainPage.h"
#include "app/VellDXPanel.h"
#include "codec/VellqTarga.h"
#include "core/Streams.h"
#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"
#include "render/SceneView.h"
#include "render/TrackDrawing.h"
#include "render/TrackView.h"
#include "render/gfx/GLDevice.h"
#include "render/gfx/HeadlessContext.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"
#include "track/Services.h"
#include "track/TrackEdits.h"
#include "widgets/NumInp.h"
#include "widgets/VellButton.h"

#include "TestUtil.h"
#include "app/ScriptedServices.h"
#include "render/SampleTrackFixture.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace
{
// The flat terrain's cell size and height range. GridScale and DispEdit show these two values when
// a track opens.
constexpr float Spacing = 2.0f;
constexpr float Range = 100.0f;

// The document with its file commands recorded and a detail texture list of its own.
class TRecordingTrack : public THOVTrackType
{
public:
    using THOVTrackType::THOVTrackType;

    // One recorded ImportFile or ExportFile call. X and Z hold the selected tile's column and row
    // as floats; -1 means not set.
    struct TCall
    {
        bool Export = false;
        int Kind = 0;
        std::string Name;
        float X = -1, Z = -1;
    };
    std::vector<TCall> Calls;
    std::vector<std::string> DetailTextures;
    // Runs inside ImportFile, so a test can change the terrain while an import is happening, as
    // the terrain-refresh case does.
    std::function<void(int kind)> OnImport;

    // Records the call and never passes it to the base, so no file is read. The page sees only
    // what OnImport does.
    void ImportFile(int kind, const std::string& name, float x, float z) override
    {
        Calls.push_back({false, kind, name, x, z});
        if (OnImport)
            OnImport(kind);
    }
    void ExportFile(int kind, const std::string& name, float x, float z) override
    {
        Calls.push_back({true, kind, name, x, z});
    }
    // A code of 0 with a nonzero parameter is a request to fill the list the parameter points to;
    // it is answered from DetailTextures and returns 1. Every other code goes to the real
    // document. The page's detail texture box is filled this way.
    int ExecuteCommand(void* sender, int code, int64_t parameter) override
    {
        if (code != 0 || parameter == 0)
            return THOVTrackType::ExecuteCommand(sender, code, parameter);
        auto* list = reinterpret_cast<TStringItems*>(intptr_t(parameter));
        for (const std::string& name : DetailTextures)
            list->push_back({name, 0});
        return 1;
    }
};

// A 257 x 257 height map of one grey value.
QImage GreyMap(int value)
{
    // 257 x 257 is the size of a section's displacement map, as the image-kind test shows.
    QImage map(257, 257, QImage::Format_RGB888);
    map.fill(QColor(value, value, value));
    return map;
}

// Member order matters. Box and Files come before the services built over them, and Page comes
// after Doc, so the page is destroyed first. The destructor unsubscribes before either goes.
class TerrainPageTest : public ::testing::Test
{
protected:
    // The page goes before the document: it hears no more of it.
    ~TerrainPageTest() override { Doc.UnsubscribeChanges(Listening); }

    // A flat terrain of tiles x tiles sections (all sharing one storage) as an open track.
    void Open(int tiles)
    {
        // The arguments are the tiles across, 0, the height range and the cell size. Every section
        // shares one storage until Distinct separates them.
        ASSERT_TRUE(Ground.CreateFlatTerrain(tiles, 0.0f, Range, Spacing));
        OpenPage();
    }
    void OpenPage()
    {
        TTerrainPageContext context;
        context.Document = &Doc;
        context.Panel = &Panel;
        context.MsgBox = &Box;
        context.Dialogs = &Files;
        // The camera is placed 7 units above the ground after a paste moves it, as the paste test
        // checks.
        context.EyeHeight = [] { return 7.0f; };
        context.RefreshAfterOpen = [this] { ++Refreshes; };
        // Records each call with the bitmap the page passed in, then hands back ShadowToDraw.
        // Returns false while that image is null, which stands for a render that drew nothing.
        context.RenderMapImage = [this](QImage& bitmap, int flags, float x0, float z0)
        {
            Renders.push_back({flags, x0, z0, bitmap});
            bitmap = ShadowToDraw;
            return !bitmap.isNull();
        };
        Page.SetContext(context);
        // The document's edits reach the page as the window passes them on.
        if (Listening < 0)
            Listening =
                Doc.SubscribeChanges([this](const TTrackChange& c) { Page.TrackEdited(c); });
        Page.AfterOpen(true);
        if (!Page.isVisible())
        {
            Page.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&Page));
        }
    }
    // Gives every section storage of its own with its own grey height: 20 + 40 per section.
    void Distinct()
    {
        // DefaultAnswer answers the "Replace just this tile?" question yes, so each import gets
        // its own storage. On 2 x 2 the greys are 20, 60, 100 and 140: row 0 column 1 is index 1,
        // giving 20 + 40 = 60.
        Box.DefaultAnswer = true; // replace just this tile
        for (int r = 0; r < Ground.SectionsY(); ++r)
            for (int c = 0; c < Ground.SectionsX(); ++c)
                ASSERT_TRUE(Doc.Execute(TrackEdits::ImportDisplacementMap(
                    r, c, GreyMap(20 + 40 * (r * Ground.SectionsX() + c)))));
        // Later questions are answered No again and Shown starts empty. processEvents delivers the
        // queued change notices to the page.
        Box.DefaultAnswer = false;
        Box.Shown.clear();
        QCoreApplication::processEvents();
    }
    QImage Heights(int row, int column) const
    {
        // Images are converted to one format so they can be compared directly with ==.
        return Ground.DisplacementMapImage(row, column).convertToFormat(QImage::Format_RGB888);
    }
    QPoint Origin() const { return Page.TerrainMap->PictureOrigin(); }
    // Pops the tile menu up over the selected tile and tells whether Paste is offered.
    bool PasteOffered()
    {
        // (17, 17) is the middle of the 34-pixel tile marker.
        QTest::mouseClick(Page.TileMarker, Qt::RightButton, {}, QPoint(17, 17));
        EXPECT_TRUE(Page.TileMenu()->isVisible());
        const bool offered = Page.PasteTileItem->isEnabled();
        Page.TileMenu()->hide();
        return offered;
    }
    static void Enter(TNumInp* box, const QString& text)
    {
        box->setText(text);
        // Return commits the value; setText alone only changes the box's text.
        QTest::keyClick(box, Qt::Key_Return);
    }

    struct TRender
    {
        int Flags;
        float X0, Z0;
        QImage Given;
    };

    TTempDir Dir;
    TScriptedMsgBox Box;
    TScriptedFileDialogs Files;
    TServices Services{ScriptedServiceSetup(Box, Files)};
    TRecordingTrack Doc{Services};
    TOstTerrain& Ground = *Doc.Terrain();
    TVellDXPanel Panel;
    TTerrainPage Page;
    int Listening = -1;
    int Refreshes = 0;
    std::vector<TRender> Renders;
    // What the render callback hands back. A null image makes the render report failure.
    QImage ShadowToDraw;
};
} // namespace

TEST_F(TerrainPageTest, OpeningSelectsTheMiddleTileAndFillsTheFields)
{
    Doc.DetailTextures = {"mud_d", "grass_d"};
    Open(2);
    // Each tile takes 32 map pixels, so 2 tiles give 64 x 64. The middle tile of 2 is index 1 both
    // ways. -1 means nothing has been copied.
    EXPECT_EQ(Page.MapPicture().size(), QSize(64, 64));
    EXPECT_EQ(Page.SelectedTileX(), 1);
    EXPECT_EQ(Page.SelectedTileZ(), 1);
    EXPECT_EQ(Page.CopiedTileX(), -1);
    EXPECT_EQ(Page.CopiedTileZ(), -1);
    EXPECT_FLOAT_EQ(Page.GridScale->AsSingle(), Spacing);
    EXPECT_FLOAT_EQ(Page.DispEdit->AsSingle(), Range);
    EXPECT_EQ(Page.ImageKind(), TerrainImage::Displacement);
    EXPECT_TRUE(Page.ShowDisplacement->Latched());
    EXPECT_FALSE(Page.ShowShadowBtn->isEnabled());
    EXPECT_FALSE(Page.ShowShadowTexBtn->isEnabled());
    ASSERT_EQ(Page.DetailTexSelectBox->count(), 2);
    EXPECT_EQ(Page.DetailTexSelectBox->currentIndex(), 0);
    for (const char* name : {"TerrainMap", "TileMarker", "HereMarker", "ShadowStrength",
                             "POVRayChk", "SectionView", "VertIndex", "DetailTexSelectBox"})
        EXPECT_NE(Page.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(Page.TextureView()->objectName(), "Texture");
    // The page fits its dock, 233 pixels wide, beside a scroll bar.
    EXPECT_LE(Page.sizeHint().width(), 233 - 12);
}

TEST_F(TerrainPageTest, ClickingTheMapSelectsTheTileUnderTheMouseCountingRowsFromTheBottom)
{
    Open(2);
    Distinct();
    const QPoint o = Origin();
    // Rows are counted from the bottom, so the upper half of the picture (y below 32) is Z = 1.
    // Points outside the picture go to the nearest tile: (2, 2) lies beyond the top left and
    // selects column 0, row 1. The last pixel, (63, 63), selects column 1, row 0.
    const struct
    {
        QPoint At;
        int X, Z;
    } cases[] = {
        {o + QPoint(1, 1), 0, 1},   {o + QPoint(37, 5), 1, 1}, {o + QPoint(5, 37), 0, 0},
        {o + QPoint(40, 40), 1, 0}, {QPoint(2, 2), 0, 1},   // beyond the top left
        {QPoint(214, 222), 1, 0},   {QPoint(214, 2), 1, 1}, // beyond the other corners
        {o + QPoint(63, 63), 1, 0},
    };
    for (const auto& c : cases)
    {
        // The box is changed without Return. Selecting a tile refills it from the terrain, so it
        // shows Range again.
        Page.DispEdit->setText("5");
        QTest::mouseClick(Page.TerrainMap, Qt::LeftButton, {}, c.At);
        EXPECT_EQ(Page.SelectedTileX(), c.X) << c.At.x() << "," << c.At.y();
        EXPECT_EQ(Page.SelectedTileZ(), c.Z) << c.At.x() << "," << c.At.y();
        // The marker sits one pixel outside its 32-pixel tile. Column 1, row 0 gives a 34 x 34
        // rectangle at o + (31, 31).
        EXPECT_EQ(Page.TileMarker->geometry(),
                  QRect(o.x() + 32 * c.X - 1, o.y() + 32 * (1 - c.Z) - 1, 34, 34));
        EXPECT_FLOAT_EQ(Page.DispEdit->AsSingle(), Range);
        // Distinct's own grey per section shows that the page displays the selected section's map.
        EXPECT_EQ(Page.Image().convertToFormat(QImage::Format_RGB888), Heights(c.Z, c.X));
    }
    // The other buttons over the map do not select.
    QTest::mouseClick(Page.TerrainMap, Qt::RightButton, {}, o + QPoint(5, 5));
    EXPECT_EQ(Page.SelectedTileX(), 1);
    EXPECT_EQ(Page.SelectedTileZ(), 0);
}

TEST_F(TerrainPageTest, PasteIsOfferedOnlyForAnotherTileOfOtherGeometryAndUndoes)
{
    Open(2);
    EXPECT_FALSE(PasteOffered()); // nothing copied
    Page.SelectTile(0, 0);
    Page.CopyTileItem->trigger();
    EXPECT_EQ(Page.CopiedTileX(), 0);
    EXPECT_EQ(Page.CopiedTileZ(), 0);
    EXPECT_FALSE(PasteOffered()); // the copied tile itself
    Page.SelectTile(1, 0);
    // Before Distinct, every section shares one storage, so a paste would change nothing and is
    // not offered.
    EXPECT_FALSE(PasteOffered()); // all four sections show one storage

    Distinct();
    const QImage source = Heights(0, 0), before = Heights(0, 1);
    ASSERT_NE(source, before);
    EXPECT_TRUE(PasteOffered());
    // After the paste, the camera's height becomes the ground height under it plus the context's
    // eye height of 7.
    Panel.Camera.SetPosition({600.0f, 500.0f, 20.0f});
    Page.PasteTileItem->trigger();
    EXPECT_EQ(Heights(0, 1), source);
    EXPECT_EQ(Page.Image().convertToFormat(QImage::Format_RGB888), source);
    EXPECT_EQ(Doc.History().back()->Text(), "Copy section");
    EXPECT_FLOAT_EQ(Panel.Camera.GetPosition().y, Ground.GetHeight(600.0f, 20.0f) + 7.0f);
    EXPECT_TRUE(Panel.RenderEnabled);
    // The pasted section now shares the source's storage, so a second paste is not offered.
    EXPECT_FALSE(PasteOffered()); // now the same storage

    // The paste was an edit: undoing it brings the section back, and the page shows it.
    ASSERT_TRUE(Doc.UndoLast());
    // Undo is a document change, and its notice must reach the page before the page's image is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(Heights(0, 1), before);
    EXPECT_EQ(Page.Image().convertToFormat(QImage::Format_RGB888), before);
}

TEST_F(TerrainPageTest, ADisplacementMapChangesOnlyTheSelectedTile)
{
    Open(2);
    QImage map(257, 257, QImage::Format_RGB888);
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 257; ++x)
        {
            // (x + 3y) mod 256 gives a pattern unlike the flat map's, so a wrong tile or
            // orientation shows up.
            const int v = (x + 3 * y) % 256;
            map.setPixelColor(x, y, QColor(v, v, v));
        }
    const std::string path = Dir.File("heights.tga");
    ASSERT_TRUE(TVellqTarga().SaveToFile(path, map, TVellqTarga::td24));
    const QImage flat = Heights(0, 0);

    Page.SelectTile(1, 1);
    // Yes limits the import to tile (1, 1); the other three must stay flat.
    Box.Answers = {true}; // replace just this tile
    Files.Answers = {path};
    QTest::mouseClick(Page.ImportMapBtn, Qt::LeftButton);
    ASSERT_EQ(Files.Requests.size(), 1u);
    EXPECT_EQ(Files.Requests[0].Title, "Importing Track Displacment map");
    EXPECT_EQ(Files.Requests[0].Filter, "Wuk Targa file (*.tga)|*.tga");
    ASSERT_FALSE(Box.Shown.empty());
    EXPECT_EQ(Box.Shown[0].Caption, "Replace just this tile?");
    EXPECT_EQ(Heights(1, 1), map);
    EXPECT_EQ(Heights(0, 0), flat);
    EXPECT_EQ(Heights(0, 1), flat);
    EXPECT_EQ(Heights(1, 0), flat);
    EXPECT_EQ(Page.Image().convertToFormat(QImage::Format_RGB888), map);
    ASSERT_EQ(Doc.History().size(), 1u);

    // Files that are no 24-bit TGA are refused with the terrain's words; nothing changes.
    QImage eight(257, 257, QImage::Format_Grayscale8);
    eight.fill(7);
    const struct
    {
        std::string Path;
        const char* Text;
    } bad[] = {
        {Dir.Write("junk.tga", std::string("no picture here")), TVellqTarga::InvalidText},
        {Dir.File("grey.tga"), "The displacement map is not a 24bit TGA file."},
    };
    // tdKeep writes the grey image at its own 8-bit depth.
    ASSERT_TRUE(TVellqTarga().SaveToFile(bad[1].Path, eight, TVellqTarga::tdKeep));
    for (const auto& b : bad)
    {
        Box.Shown.clear();
        Files.Answers = {b.Path};
        Page.ImportMap();
        ASSERT_EQ(Box.Shown.size(), 1u) << b.Path;
        EXPECT_EQ(Box.Shown[0].Text, b.Text);
        EXPECT_EQ(Box.Shown[0].Caption, "Import displacement error");
        EXPECT_EQ(Doc.History().size(), 1u);
        EXPECT_EQ(Heights(1, 1), map);
    }
}

TEST_F(TerrainPageTest, ImageKindsSetTheHintsAndWhatCanBeImportedOrExported)
{
    Open(2);
    // In order: the hints a kind does not name stay as the last kind left them.
    const struct
    {
        int Kind;
        TVellButton* Button;
        const char* ImportHint;
        const char* ExportHint;
        bool Import, Export;
        QSize Image;
    } cases[] = {
        {2,
         Page.ShowTexture,
         "Import new tile texture.",
         "Export this texture.",
         true,
         true,
         {960, 960}},
        {3,
         Page.ShowDisplacement,
         "Import new displacement map.",
         "Export this displacement map.",
         true,
         true,
         {257, 257}},
        {4,
         Page.ShowShadowBtn,
         "Import new displacement map.",
         "Export this shadow texture map.",
         false,
         false,
         {0, 0}}, // no shadow image yet
        {5,
         Page.ZoneMapBtn,
         "Import new zone map.",
         "Export this zone map.",
         true,
         true,
         {257, 257}},
        {6, Page.ParticleBtn, "Import new zone map.", "Export this zone map.", false, true, {0, 0}},
        {7,
         Page.ShowShadowTexBtn,
         "Import new zone map.",
         "Export this shadow texture map.",
         false,
         true,
         {960, 960}},
    };
    for (const auto& c : cases)
    {
        // Shadow buttons are disabled until a shadow exists, so those kinds are set directly
        // instead of by clicking.
        if (c.Button->isEnabled())
            QTest::mouseClick(c.Button, Qt::LeftButton);
        else
            Page.SetImageKind(c.Kind);
        EXPECT_EQ(Page.ImageKind(), c.Kind);
        EXPECT_TRUE(c.Button->Latched()) << c.Kind;
        EXPECT_EQ(Page.ImportMapBtn->toolTip(), c.ImportHint) << c.Kind;
        EXPECT_EQ(Page.ExportMapBtn->toolTip(), c.ExportHint) << c.Kind;
        EXPECT_EQ(Page.ImportMapBtn->isEnabled(), c.Import) << c.Kind;
        EXPECT_EQ(Page.ExportMapBtn->isEnabled(), c.Export) << c.Kind;
        EXPECT_EQ(Page.Image().size(), c.Image) << c.Kind;
    }
    // Kind 6 has nothing to write.
    Page.SetImageKind(TerrainImage::ParticleMap);
    Page.ExportMap();
    EXPECT_TRUE(Files.Requests.empty());
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Text, "There is no image to export.");
}

TEST_F(TerrainPageTest, FileCommandsReachTheDocumentWithTheirKindsForTheSelectedTile)
{
    Doc.DetailTextures = {"mud_d", "grass_d"};
    Open(2);
    Page.SelectTile(1, 0);
    // Each case runs twice: once cancelled with an empty answer, once answered, so two requests
    // are recorded. Exports add the filter's extension to a bare name ("b" becomes "b.tile"). The
    // kind the document receives is its own number, not the page's image kind.
    const struct
    {
        std::function<void()> Run;
        std::string Answer;
        std::string Title, Filter;
        bool Export;
        int Kind;
        std::string Name;
    } cases[] = {
        {[&] { Page.SetImageKind(2), Page.ImportMap(); }, "t.tga", "Importing Track Texture map",
         "Wuk Targa file (*.tga)|*.tga", false, 1, "t.tga"},
        {[&] { Page.TrackOrPerimeter = false, Page.SetImageKind(5), Page.ImportMap(); }, "z.bmp",
         "Importing Perimeter Zone map", "16 Color bitmap file (*.bmp)|*.bmp", false, 3, "z.bmp"},
        {[&] { Page.ImportTileItem->trigger(); }, "a.tile", "Select a Tile file to import",
         "ZE2 Tile files (*.tile)|*.tile", false, 7, "a.tile"},
        {[&] { Page.ExportTileItem->trigger(); }, "b", "Export a Tile file to ",
         "ZE2 Tile files (*.tile)|*.tile", true, 8, "b.tile"},
        {[&] { Page.ImportTerrain(); }, "c.trn", "Load Terrain file",
         "Ostrel Terrain file (*.trn)|*.trn", false, 5, "c.trn"},
        {[&] { Page.ExportTerrain(); }, "d", "Exporting Terrain file",
         "HOV Terrain file (*.trn)|*.trn", true, 7, "d.trn"},
    };
    for (const auto& c : cases)
    {
        Doc.Calls.clear();
        Files.Requests.clear();
        Files.Answers = {""}; // cancelled: nothing happens
        c.Run();
        EXPECT_TRUE(Doc.Calls.empty()) << c.Title;
        Files.Answers = {c.Answer};
        c.Run();
        ASSERT_EQ(Files.Requests.size(), 2u) << c.Title;
        EXPECT_EQ(Files.Requests[1].Title, c.Title);
        EXPECT_EQ(Files.Requests[1].Filter, c.Filter);
        ASSERT_EQ(Doc.Calls.size(), 1u) << c.Title;
        EXPECT_EQ(Doc.Calls[0].Export, c.Export) << c.Title;
        EXPECT_EQ(Doc.Calls[0].Kind, c.Kind) << c.Title;
        EXPECT_EQ(Doc.Calls[0].Name, c.Name);
        EXPECT_EQ(Doc.Calls[0].X, 1.0f);
        EXPECT_EQ(Doc.Calls[0].Z, 0.0f);
    }
    // The terrain import refreshes the window only when it replaced the terrain.
    EXPECT_EQ(Refreshes, 0);
    // This import replaces the terrain with a 3 x 3 one. The earlier terrain imports left it as it
    // was and caused no refresh.
    Doc.OnImport = [&](int) { ASSERT_TRUE(Ground.CreateFlatTerrain(3, 0.0f, Range, Spacing)); };
    Files.Answers = {"e.trn"};
    Page.ImportTerrain();
    EXPECT_EQ(Refreshes, 1);

    // Choosing a detail texture imports it by name.
    Doc.Calls.clear();
    Page.DetailTexSelectBox->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal a user's choice would send is emitted
    // here directly.
    Q_EMIT Page.DetailTexSelectBox->activated(1);
    ASSERT_EQ(Doc.Calls.size(), 1u);
    EXPECT_EQ(Doc.Calls[0].Kind, 6);
    EXPECT_EQ(Doc.Calls[0].Name, "grass_d");

    // Without an open track the commands show no dialogs.
    Page.AfterOpen(false);
    Files.Requests.clear();
    Page.ImportTerrain();
    Page.ExportTerrain();
    Page.ImportMap();
    EXPECT_TRUE(Files.Requests.empty());
}

TEST_F(TerrainPageTest, TheExportFollowsTheChosenFilterWhateverExtensionWasTyped)
{
    Open(2);
    Distinct();
    Page.SelectTile(1, 0);
    const QImage heights = Heights(0, 1);
    // The chosen filter decides the format: 2 writes BMP and 1 writes TGA. The typed extension is
    // replaced by the filter's, and a bare name gets one. No file is written under the typed name.
    const struct
    {
        int Filter;
        const char* Typed;
        const char* Written;
        const char* NotWritten;
    } cases[] = {
        {2, "map.tga", "map.bmp", "map.tga"},
        {1, "other.bmp", "other.tga", "other.bmp"},
        {1, "plain", "plain.tga", "plain"},
    };
    for (const auto& c : cases)
    {
        Files.Requests.clear();
        Files.Answers = {Dir.File(c.Typed)};
        Files.FilterAnswers = {c.Filter};
        QTest::mouseClick(Page.ExportMapBtn, Qt::LeftButton);
        ASSERT_EQ(Files.Requests.size(), 1u);
        EXPECT_EQ(Files.Requests[0].Title, "Saving Track Displacment map");
        EXPECT_EQ(Files.Requests[0].Filter, "Targa file (*.tga)|*.tga|Bitmap file (*.bmp)|*.bmp");
        EXPECT_FALSE(QFile::exists(QString::fromStdString(Dir.File(c.NotWritten)))) << c.Typed;
        QImage written;
        // The BMP is read by Qt and the TGA by the program's own codec, so each file is checked in
        // the format the filter chose.
        if (c.Filter == 2)
            ASSERT_TRUE(written.load(QString::fromStdString(Dir.File(c.Written)), "BMP"));
        else
            ASSERT_TRUE(
                TVellqTarga().LoadFromFile(Dir.File(c.Written), TVellqTarga::tmTrue, written));
        EXPECT_EQ(written.convertToFormat(QImage::Format_RGB888), heights) << c.Written;
    }
}

TEST(TerrainPageShadows, DarkeningScalesTheBytesUnderNonWhiteShadowBytes)
{
    QImage texture(2, 1, QImage::Format_RGB888);
    texture.setPixelColor(0, 0, QColor(200, 100, 51));
    texture.setPixelColor(1, 0, QColor(10, 20, 30));
    QImage shadow(1, 1, QImage::Format_RGB888); // smaller: the second pixel stays
    shadow.setPixelColor(0, 0, QColor(255, 0, 254));
    // A shadow byte of 255 leaves the texture byte unchanged; any other byte scales it to strength
    // percent. At 50, green 100 under 0 becomes 50, and blue 51 under 254 becomes 25.5, rounded to
    // 26. Strength 0 zeroes those bytes, and 100 leaves every byte unchanged.
    const struct
    {
        int Strength;
        QColor First;
    } cases[] = {{50, QColor(200, 50, 26)}, {0, QColor(200, 0, 0)}, {100, QColor(200, 100, 51)}};
    for (const auto& c : cases)
    {
        const QImage dark = DarkenByShadow(texture, shadow, c.Strength);
        EXPECT_EQ(dark.pixelColor(0, 0), c.First) << c.Strength;
        EXPECT_EQ(dark.pixelColor(1, 0), QColor(10, 20, 30));
    }
}

TEST_F(TerrainPageTest, ShadowsNeedAFlagAndDarkenTheTileTheyAreAppliedTo)
{
    Open(2);
    Page.SelectTile(1, 0);
    // With no shadow flag set, the page refuses with a message, asks for no render, and leaves Add
    // disabled.
    QTest::mouseClick(Page.TreeShadowBtn, Qt::LeftButton);
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Text, TTerrainPage::ShadowFlagText);
    EXPECT_EQ(Box.Shown[0].Caption, "Shadow generation");
    EXPECT_TRUE(Renders.empty());
    EXPECT_FALSE(Page.AddShadowBtn->isEnabled());

    // A shadow over the image's top-left quarter.
    ShadowToDraw = QImage(960, 960, QImage::Format_RGB888);
    ShadowToDraw.fill(Qt::white);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 480; ++x)
            ShadowToDraw.setPixelColor(x, y, Qt::black);
    QTest::mouseClick(Page.GenObjShadBtn, Qt::LeftButton);
    EXPECT_EQ(Page.ShadowFlags(), 2);
    QTest::mouseClick(Page.TreeShadowBtn, Qt::LeftButton);
    ASSERT_EQ(Renders.size(), 1u);
    EXPECT_EQ(Renders[0].Flags, 2);
    // The render starts at the tile's corner: column 1 times 256 cells times the cell size of 2
    // gives 512, and row 0 gives 0.
    EXPECT_FLOAT_EQ(Renders[0].X0, 256.0f * Spacing);
    EXPECT_FLOAT_EQ(Renders[0].Z0, 0.0f);
    EXPECT_EQ(Page.ImageKind(), TerrainImage::Shadow);
    EXPECT_TRUE(Page.ShowShadowBtn->isEnabled());
    EXPECT_TRUE(Page.ShowShadowBtn->Latched());
    EXPECT_TRUE(Page.ShowShadowTexBtn->isEnabled());
    EXPECT_TRUE(Page.AddShadowBtn->isEnabled());
    EXPECT_TRUE(Page.ApplyShadowBtn->isEnabled());
    EXPECT_TRUE(Page.ExportMapBtn->isEnabled());
    // Turned half round, to lie over the tile's texture image as over the ground.
    const QImage shown = ShadowToDraw.mirrored(true, true);
    EXPECT_EQ(Page.Image(), shown);

    // More shadows are drawn over the image there is, with both flags.
    QTest::mouseClick(Page.GenTreeShadBtn, Qt::LeftButton);
    QTest::mouseClick(Page.AddShadowBtn, Qt::LeftButton);
    ASSERT_EQ(Renders.size(), 2u);
    // The tree button adds flag 4 to the object flag 2, and Add adds 8. The page passes back the
    // unrotated image it holds so the new shadows are drawn onto it.
    EXPECT_EQ(Renders[1].Flags, 2 | 4 | 8);
    EXPECT_EQ(Renders[1].Given, ShadowToDraw);

    // The strength shows on the shadowed texture, which applied becomes the tile's texture
    // the right way up.
    const QImage texture = Ground.TextureMapImage(0, 1).convertToFormat(QImage::Format_RGB888);
    // Strength is 100 minus the bar's value, so 60 gives 40. Moving the bar also switches the view
    // to the shadowed texture.
    Page.ShadowStrengthBar->setValue(60);
    EXPECT_EQ(Page.ShadowStrength(), 40);
    EXPECT_EQ(Page.ImageKind(), TerrainImage::ShadowedTexture);
    const QImage shadowed = Page.Image().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(shadowed, DarkenByShadow(texture, shown, 40));
    QTest::mouseClick(Page.ApplyShadowBtn, Qt::LeftButton);
    EXPECT_EQ(Doc.History().back()->Text(), "Import texture map");
    EXPECT_EQ(Page.ImageKind(), TerrainImage::Texture);
    const QImage applied = Ground.TextureMapImage(0, 1).convertToFormat(QImage::Format_RGB888);
    // Sampling one point in each quadrant shows the applied texture matching the shadowed image as
    // displayed, not rotated again.
    for (const QPoint at : {QPoint(100, 100), QPoint(700, 100), QPoint(100, 700), QPoint(700, 700)})
        EXPECT_EQ(applied.pixelColor(at), shadowed.pixelColor(at)) << at.x() << "," << at.y();
    ASSERT_TRUE(Doc.UndoLast());
    EXPECT_EQ(Ground.TextureMapImage(0, 1).convertToFormat(QImage::Format_RGB888), texture);
}

TEST_F(TerrainPageTest, WeldingNeedsMoreThanOneTileAcross)
{
    // One section, cut out of a larger terrain.
    ASSERT_TRUE(Ground.CreateFlatTerrain(2, 0.0f, Range, Spacing));
    TMemoryStream section;
    Ground.File()->ExportSection(0, 0, &section);
    ASSERT_TRUE(Ground.LoadFromMemory(section.Memory(), size_t(section.Size())));
    ASSERT_EQ(Ground.SectionsX(), 1);
    OpenPage();
    EXPECT_FALSE(Page.WeldBtn->isEnabled());
    EXPECT_TRUE(Page.TRNSaveBtn->isEnabled());
    // Calling Weld directly while the button is disabled makes no edit.
    Page.Weld();
    EXPECT_TRUE(Doc.History().empty());

    ASSERT_TRUE(Ground.CreateFlatTerrain(2, 0.0f, Range, Spacing));
    Page.AfterOpen(true);
    EXPECT_TRUE(Page.WeldBtn->isEnabled());
    QTest::mouseClick(Page.WeldBtn, Qt::LeftButton);
    ASSERT_EQ(Doc.History().size(), 1u);
    EXPECT_EQ(Doc.History().back()->Text(), "Weld section");
    EXPECT_TRUE(Panel.RenderEnabled);
    // The page says what the weld did: the flat sections met already.
    const QString tile = QString("The tile at column %1, row %2")
                             .arg(Page.SelectedTileX())
                             .arg(Page.SelectedTileZ());
    EXPECT_EQ(Page.WeldResult->text(), tile + " already met the tiles around it: no heights "
                                              "changed.");
    // Raised on its own, the tile's whole rim is taken down to the tiles around it.
    ASSERT_TRUE(Ground.MakeSectionUnique(Page.SelectedTileZ(), Page.SelectedTileX()));
    QImage raised = Ground.DisplacementMapImage(Page.SelectedTileZ(), Page.SelectedTileX());
    raised.fill(QColor(90, 90, 90));
    ASSERT_TRUE(Doc.Execute(
        TrackEdits::ImportDisplacementMap(Page.SelectedTileZ(), Page.SelectedTileX(), raised)));
    QTest::mouseClick(Page.WeldBtn, Qt::LeftButton);
    EXPECT_EQ(Page.WeldResult->text(),
              tile + " was welded to the tiles around it: 1084 edge heights changed.");

    // With no track open, every terrain command is disabled.
    Page.AfterOpen(false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{Page.WeldBtn, Page.TRNSaveBtn, Page.ExportMapBtn,
                                         Page.ImportTrnBtn, Page.TreeShadowBtn, Page.ImportMapBtn})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(TerrainPageTest, TheCellSizeScalesTheCameraAndTheDisplacementShown)
{
    Open(2);
    Panel.Camera.SetPosition({100.0f, 20.0f, 60.0f});
    // Going from a cell size of 2 to 4 scales the camera by 2: (100, 20, 60) becomes (200, 40,
    // 120). The displacement shown doubles with it.
    Enter(Page.GridScale, "4");
    EXPECT_FLOAT_EQ(Ground.TileSpacing(), 4.0f);
    const TVector3f at = Panel.Camera.GetPosition();
    EXPECT_FLOAT_EQ(at.x, 200.0f);
    EXPECT_FLOAT_EQ(at.y, 40.0f);
    EXPECT_FLOAT_EQ(at.z, 120.0f);
    EXPECT_FLOAT_EQ(Page.DispEdit->AsSingle(), 2.0f * Range);
    ASSERT_EQ(Doc.History().size(), 1u);
    EXPECT_EQ(Doc.History().back()->Text(), "Set tile spacing");
    // Enter again on the same value changes nothing; a cell size of 0 is put back.
    QTest::keyClick(Page.GridScale, Qt::Key_Return);
    Enter(Page.GridScale, "0");
    EXPECT_FLOAT_EQ(Page.GridScale->AsSingle(), 4.0f);
    EXPECT_FLOAT_EQ(Ground.TileSpacing(), 4.0f);
    EXPECT_EQ(Doc.History().size(), 1u);
    // Both boxes show the numbers their floats hold, without the floats' binary noise.
    Enter(Page.GridScale, "111.1111");
    EXPECT_EQ(Page.GridScale->text(), "111.1111");
    // to_chars writes the shortest text that reads back as the same float. DispEdit must show
    // exactly that, not a long decimal expansion.
    char shortest[32] = {};
    std::to_chars(shortest, shortest + sizeof shortest - 1, Page.DispEdit->AsSingle());
    EXPECT_EQ(Page.DispEdit->text().toStdString(), shortest);
}

TEST_F(TerrainPageTest, TheDisplacementIsChangedOnlyAfterTheQuestionIsAnsweredYes)
{
    Open(2);
    Panel.Camera.SetPosition({100.0f, 20.0f, 60.0f});
    Box.Answers = {false};
    // No leaves the box, the terrain and the history as they were.
    Enter(Page.DispEdit, "150");
    ASSERT_EQ(Box.Shown.size(), 1u);
    EXPECT_EQ(Box.Shown[0].Text, TTerrainPage::DisplacementQuestion);
    EXPECT_EQ(Box.Shown[0].Caption, "Edit Displacement");
    EXPECT_TRUE(Box.Shown[0].Question);
    EXPECT_FLOAT_EQ(Page.DispEdit->AsSingle(), Range);
    EXPECT_FLOAT_EQ(Ground.HeightRange(), Range);
    EXPECT_TRUE(Doc.History().empty());

    Box.Answers = {true};
    Enter(Page.DispEdit, "150");
    EXPECT_FLOAT_EQ(Ground.HeightRange(), 150.0f);
    // Yes sets the range to 150 and scales the camera's height by 150 over 100: 20 becomes 30.
    EXPECT_FLOAT_EQ(Panel.Camera.GetPosition().y, 30.0f);
    ASSERT_EQ(Doc.History().size(), 1u);
    EXPECT_EQ(Doc.History().back()->Text(), "Set displacement");
}

TEST_F(TerrainPageTest, ThePositionMarkerFollowsTheCameraOverTheMap)
{
    // 2 sections of 256 cells at size 2 make 1024 units, so each map pixel covers 16 units. z
    // grows upwards on the map.
    Open(2); // 1024 x 1024 world units on a 64 x 64 map
    const QPoint o = Origin();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float X, Z;
        QPoint At;
    } cases[] = {
        {0, 0, o + QPoint(0, 64)},         {1024, 1024, o + QPoint(64, 0)},
        {512.9f, 256, o + QPoint(32, 48)}, {-50, 5000, o + QPoint(0, 0)},
        {nan, 1e30f, o + QPoint(0, 0)},
    };
    for (const auto& c : cases)
    {
        Page.UpdatePositionMarker(c.X, c.Z);
        EXPECT_TRUE(Page.HereMarker->isVisible());
        EXPECT_EQ(Page.HereMarker->pos(), c.At) << c.X << "," << c.Z;
    }
}

TEST(TerrainPageShadows, CreateAndApplyDarkenTheTileOnlyWhereTheCastersShadowsFall)
{
    // The natural sample track, drawn for real: the banner in the infield is the only caster,
    // four times its size and its cloth turned to the sun.
    TSampleTrack track;
    ASSERT_TRUE(track.Opened);
    THOVScene& scene = *track.Doc.Scene();
    TSceneObject* banner = nullptr;
    // Every object except the first one named banner is hidden, so the banner is the only thing
    // that casts a shadow.
    for (int i = 0; i < scene.ObjectCount(); ++i)
        if (!banner && scene.Object(i)->Name == "banner")
            banner = scene.Object(i);
        else
            scene.Object(i)->Hide = true;
    ASSERT_NE(banner, nullptr);
    const TVector3f sun = scene.SunPosition - scene.SunTarget;
    const TVector3f away = Vec3Normalize(MakeVector(-sun.x, 0.0f, -sun.z));
    const TVector3f foot = banner->Position;
    // Scaled by 4, turned about the vertical so that its +z faces away from the sun, then moved
    // back to its foot.
    banner->World = MatrixMultiply(
        MatrixMultiply(MatrixScaling(4, 4, 4), MatrixRotationY(std::atan2(away.x, away.z))),
        MatrixTranslation(foot.x, foot.y, foot.z));
    gfx::THeadlessContext context;
    // A 64 x 64 offscreen context is enough, because the shadow render draws into the page's
    // bitmap.
    ASSERT_TRUE(context.Create(64, 64)) << context.Error();
    gfx::TGLDevice device;
    TSceneView view;
    view.FarCutOff = 5000.0f;
    view.AttachDevice(&device);
    TTrackDrawing& drawing = AssembleTrackView(view, track.Doc);

    TScriptedFileDialogs files;
    TTerrainPage page;
    TTerrainPageContext pageContext;
    pageContext.Document = &track.Doc;
    pageContext.MsgBox = &track.Box;
    pageContext.Dialogs = &files;
    pageContext.RenderMapImage = [&](QImage& bitmap, int flags, float x0, float z0)
    { return drawing.RenderMapImage(bitmap, flags, x0, z0); };
    page.SetContext(pageContext);
    page.AfterOpen(true);
    const TOstTerrain& ground = *track.Doc.Terrain();
    const float w = ground.SectionSize();
    // The section the shadow falls in.
    const TVector3f behind = foot + away * 8.0f;
    // The section 8 units behind the foot, away from the sun, is where the shadow should fall; the
    // integer division selects its column and row.
    const int column = int(behind.x / w), row = int(behind.z / w);
    page.SelectTile(column, row);
    const QImage before =
        ground.TextureMapImage(row, column).convertToFormat(QImage::Format_RGB888);

    // Object shadows are turned on first; without that flag the shadow would be refused.
    QTest::mouseClick(page.GenObjShadBtn, Qt::LeftButton);
    QTest::mouseClick(page.TreeShadowBtn, Qt::LeftButton);
    ASSERT_TRUE(page.ApplyShadowBtn->isEnabled());
    QTest::mouseClick(page.ApplyShadowBtn, Qt::LeftButton);
    const QImage after = ground.TextureMapImage(row, column).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(after.size(), before.size());

    // The texture image shows the section from above, +x to the right and +z up: the darkened
    // texels lie on the ground behind the banner, away from the sun, and nowhere else.
    std::vector<TVector3f> darkened;
    // A texel counts as darkened when its lightness drops by more than 8. Its position is mapped
    // to the world with +z up, so image row y lies at 960 - y - 0.5 texels from the section's
    // bottom edge.
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixelColor(x, y).lightness() + 8 < before.pixelColor(x, y).lightness())
                darkened.push_back({float(column) * w + (float(x) + 0.5f) / 960.0f * w, 0.0f,
                                    float(row) * w + (960.0f - float(y) - 0.5f) / 960.0f * w});
    // More than 50 texels but less than 1% of the 960 x 960 image: a real shadow, not the whole
    // tile darkened.
    ASSERT_GT(darkened.size(), 50u);
    EXPECT_LT(darkened.size(), size_t(960 * 960 / 100));
    TVector3f middle{};
    int far = 0;
    // Every darkened texel must lie within 30 units of the foot. Their mean offset must point more
    // than 2 units away from the sun.
    for (const TVector3f& p : darkened)
    {
        const TVector3f d = p - MakeVector(foot.x, 0.0f, foot.z);
        far += VectorDot(d, d) > 30.0f * 30.0f;
        middle = middle + d * (1.0f / float(darkened.size()));
    }
    EXPECT_EQ(far, 0);
    EXPECT_GT(VectorDot(middle, away), 2.0f);
}
