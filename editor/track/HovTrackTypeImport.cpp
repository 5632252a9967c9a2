// The track document's imports and exports of whole files, the camera path's motion file and
// the resources window's model tree.
//
// Import kinds: 1 texture map (TGA) of a section, 2 eco-system, 3 zone map (bitmap) of a
// section, 4 spline file into the package, 5 terrain file replacing the terrain, 6 detail
// texture from the resources, 7 one-section terrain file into a section, 8 VUE path as a
// motion file. Export kinds: 3 eco-system, 5 eco-system as text, 6 the current spline,
// 7 the terrain file, 8 one section as a terrain file.
//
// Every change goes through Execute as one edit. The window shows the busy cursor around
// these calls; the document itself draws no cursor.
#include "track/HovTrackType.h"

#include "archive/HovFolder.h"
#include "archive/KexResManager.h"
#include "codec/VellqTarga.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "layout/KexSplinePath.h"
#include "layout/OstSpline.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "ride/KexPhysicsManager.h"
#include "ride/MotConverter.h"
#include "scene/HovEsbFile.h"
#include "scene/HovScene.h"
#include "scene/ModelLib.h"
#include "terrain/HovTRNfile.h"
#include "terrain/OstTerrain.h"
#include "track/TrackEdits.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr const char* TileImportCaption = "Tile Import error";
constexpr const char* TileLoadCaption = "Tile Load Error";
constexpr const char* ExportCaption = "Export error";
constexpr int ZoneMapSide = 257;
constexpr int MaxCameraPaths = 60;

// The bytes of a file; false with the reason when it cannot be read.
bool ReadFileBytes(const std::string& fileName, std::vector<uint8_t>& bytes, std::string& error)
{
    try
    {
        bytes = ReadWholeFile(fileName);
        return true;
    }
    catch (const std::exception& e)
    {
        error = e.what();
        return false;
    }
}

// A terrain file read from disk; null (with the reason) when it cannot be read or is damaged.
std::unique_ptr<THovTRNfile> ReadTerrainFile(const std::string& fileName, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(fileName, bytes, error))
        return nullptr;
    auto file = std::make_unique<THovTRNfile>();
    try
    {
        if (const TResult read = file->LoadFromMemory(bytes.data(), bytes.size()); !read)
        {
            error = read.Text();
            return nullptr;
        }
    }
    catch (const std::exception& e)
    {
        error = e.what();
        return nullptr;
    }
    return file;
}

// Writes bytes to a file (through a temporary file); false with the reason on failure.
bool WriteFileBytes(const std::string& fileName, const uint8_t* data, size_t size,
                    std::string& error)
{
    try
    {
        WriteFileAtomically(fileName, data, size);
        return true;
    }
    catch (const std::exception& e)
    {
        error = e.what();
        return false;
    }
}

// A 257 x 257 zone map stretched from an indexed image, nearest sample, keeping each pixel's
// zone (the low 4 bits of its index) in a 16-colour table.
QImage StretchIndexedZoneMap(const QImage& source)
{
    QImage map(ZoneMapSide, ZoneMapSide, QImage::Format_Indexed8);
    QList<QRgb> table = source.colorTable().mid(0, 16);
    while (table.size() < 16)
        table.append(qRgb(0, 0, 0));
    map.setColorTable(table);
    for (int y = 0; y < ZoneMapSide; ++y)
    {
        const int sy = int(int64_t(y) * source.height() / ZoneMapSide);
        for (int x = 0; x < ZoneMapSide; ++x)
        {
            const int sx = int(int64_t(x) * source.width() / ZoneMapSide);
            map.setPixel(x, y, uint(source.pixelIndex(sx, sy) & 15));
        }
    }
    return map;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Imports

namespace
{
// The trees of an eco-system's text form: a count line, then "Def,x,y,z,sizeB,sizeA" lines
// with the sizes in the definition's units. False with the reason for a line that is not.
bool ReadTreeText(const std::string& text, const THovEsbFile& eco,
                  std::vector<TTreeInstance>& trees, std::string& error)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool counted = false;
    while (std::getline(in, line))
    {
        ++number;
        line = Trim(line);
        if (line.empty())
            continue;
        if (!counted)
        {
            counted = true; // the count: the lines themselves decide
            continue;
        }
        std::vector<double> v;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ','))
        {
            char* end = nullptr;
            const std::string t = Trim(field);
            const double d = std::strtod(t.c_str(), &end);
            if (t.empty() || *end != 0 || !std::isfinite(d))
                break;
            v.push_back(d);
        }
        if (v.size() != 6 || v[0] < 0 || v[0] >= std::max(1, eco.DefCount()))
        {
            error = "Line " + std::to_string(number) + " is not a tree: " + line;
            return false;
        }
        TTreeInstance tree;
        tree.Def = uint8_t(v[0]);
        tree.Position = {float(v[1]), float(v[2]), float(v[3])};
        const TTreeDef def = eco.GetDef(tree.Def);
        tree.SizeB = def.SizeBMid() != 0 ? float(v[4]) / def.SizeBMid() : float(v[4]);
        tree.SizeA = def.SizeAMid() != 0 ? float(v[5]) / def.SizeAMid() : float(v[5]);
        trees.push_back(tree);
    }
    return true;
}
} // namespace

void THOVTrackType::ImportEcoSystem(const std::string& fileName)
{
    TOstTerrain* terrain = Terrain();
    if (!FScene || !terrain || !terrain->HasHeights())
        return;
    if (FScene->TerrainBorderWidth > 0 &&
        MsgBox().ShowMessageBox("The terrain border width is not set to zero, this will affect "
                                "the tree placement, do you want to change the border width to 0?",
                                "Terrain border warning", true, false))
    {
        TPropertyRow zero;
        zero.DataType = dtExtended;
        zero.FloatValue = 0;
        Execute(TrackEdits::SetSceneSetting(THOVScene::srTerrainBorder, zero));
    }
    THovEsbFile& eco = MakeEcoSystem();
    if (SameText(ExtractFileExt(fileName), ".txt"))
    {
        // Trees only, of the definitions the track has: one edit that can be taken back.
        std::string error;
        std::vector<TTreeInstance> trees;
        bool read = false;
        try
        {
            const std::vector<uint8_t> bytes = ReadWholeFile(fileName);
            read = ReadTreeText(std::string(bytes.begin(), bytes.end()), eco, trees, error);
        }
        catch (const std::exception& e)
        {
            error = e.what();
        }
        if (!read)
        {
            MsgBox().ShowMessageBox(error, "Import Eco System", false, false);
            return;
        }
        if (!Execute(TrackEdits::EditTrees("Import trees",
                                           [trees](THovEsbFile& e)
                                           {
                                               e.SetTrees(trees);
                                               return true;
                                           })))
            return;
    }
    else
    {
        TResult read;
        try
        {
            read = eco.LoadFromFile(fileName, false, EcoSystemExtent());
        }
        catch (const std::exception& e)
        {
            read = TResult::Failure(e.what());
        }
        if (!read)
        {
            MsgBox().ShowMessageBox("The eco-system " + fileName +
                                        " couldn't be read: " + read.Text(),
                                    "Import Eco System", false, false);
            return;
        }
        eco.Modified = true;
        ForgetEdits(TEditOwner::EcoSystem); // new definitions: the old edits do not apply
    }
    NotifyChange(TrackChange::EcoSystem);
    if (TRenderView* panel = RenderPanel())
        panel->Invalidate();
}

void THOVTrackType::ImportFile(int kind, const std::string& fileName, float x, float z)
{
    const int column = int(x), row = int(z);
    TOstTerrain* terrain = Terrain();
    switch (kind)
    {
    case 1: // a texture map of the section, as a TGA image
    {
        if (!terrain->HasHeights())
            return;
        QImage map;
        TVellqTarga reader;
        std::string error = TVellqTarga::InvalidText;
        bool read = false;
        try
        {
            read = reader.LoadFromFile(fileName, TVellqTarga::tmKeep, map);
            if (!read && !reader.ErrorText().empty())
                error = reader.ErrorText();
        }
        catch (const std::exception& e)
        {
            error = e.what();
        }
        if (!read)
        {
            MsgBox().ShowMessageBox(error, "Texture map format error", false, false);
            return;
        }
        if (Execute(TrackEdits::ImportTextureMap(row, column, map)))
            if (TRenderView* panel = RenderPanel())
                panel->Invalidate();
        return;
    }
    case 2: // an eco-system (".esb") or its trees as text (".txt") over the terrain
        ImportEcoSystem(fileName);
        return;
    case 3: // the zone map of the section, as a bitmap
    {
        if (!terrain->HasHeights())
            return;
        QImage map(QString::fromStdString(fileName));
        if (map.isNull())
        {
            MsgBox().ShowMessageBox("The zone map " + fileName + " couldn't be opened",
                                    "Zone map error", false, false);
            return;
        }
        if (map.width() != ZoneMapSide || map.height() != ZoneMapSide)
        {
            if (!MsgBox().ShowMessageBox(
                    "This zone map is the wrong size do you want ZE2 to resize it?",
                    "Zone map size issue", false, true))
                return;
            // An indexed map keeps its zones; a colour map is stretched and the terrain
            // reduces it to the 16 zone colours.
            map = map.colorCount() > 0 && map.format() == QImage::Format_Indexed8
                      ? StretchIndexedZoneMap(map)
                      : map.scaled(ZoneMapSide, ZoneMapSide, Qt::IgnoreAspectRatio,
                                   Qt::FastTransformation);
        }
        if (Execute(TrackEdits::ImportFrictionMap(row, column, map)))
            if (TRenderView* panel = RenderPanel())
                panel->Invalidate();
        return;
    }
    case 4: // a spline file into the package
    {
        if (!FPackage)
            return;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ReadFileBytes(fileName, bytes, error))
        {
            MsgBox().ShowMessageBox("The spline file " + fileName + " couldn't be opened",
                                    "Spline import error", false, false);
            return;
        }
        // A file the spline cannot read would only fail later, when it is chosen.
        TOstSpline check;
        check.Messages = &MsgBox();
        if (const TResult read = check.LoadFromMemory(bytes.data(), bytes.size()); !read)
        {
            MsgBox().ShowMessageBox("The spline file " + fileName +
                                        " couldn't be read: " + read.Text(),
                                    "Spline import error", false, false);
            return;
        }
        std::string name = ExtractFileName(fileName);
        if (x == 1.0f && SplineSelected >= 0 && SplineSelected < int(SplineNames.size()))
            name = SplineNames[size_t(SplineSelected)] + ".tdf";
        if (!Execute(TrackEdits::AddOrReplaceEntry(TrackFolder + name, std::move(bytes))))
            return;
        FillSplineBox(ChangeFileExt(name, ""));
        LoadSelectedSpline(SplineSelected);
        return;
    }
    case 5: // a terrain file replacing the whole terrain
    {
        std::string error;
        std::unique_ptr<THovTRNfile> file = ReadTerrainFile(fileName, error);
        bool replaced = false;
        try
        {
            replaced = file && Execute(TrackEdits::ReplaceTerrain(std::move(file)));
        }
        catch (const std::exception& e)
        {
            // The command puts the old file back before it gives up; nothing else to undo.
            error = e.what();
        }
        if (replaced)
        {
            NotifyChange(TrackChange::TerrainTiles);
            if (TRenderView* panel = RenderPanel())
                panel->Invalidate();
        }
        else
        {
            if (!error.empty())
                LogLine("Terrain import: " + error, TKexLog::lfLoading);
            MsgBox().ShowMessageBox("The TRN file " + fileName + " couldn't be opened",
                                    "Import TRN error", false, false);
        }
        if (TKexPhysicsManager* physics = PhysicsManager())
            physics->SyncTerrain(*terrain);
        return;
    }
    case 6: // the detail texture of that name from the resources
    {
        TKexResManager* res = ResManager();
        if (!FPackage || !FScene || !res)
            return;
        const std::string name = ChangeFileExt(fileName, ".dxt");
        std::unique_ptr<TMemoryStream> stream;
        if (res->OpenFile(name, stream, true) != 0 || !stream)
        {
            MsgBox().ShowMessageBox("The detail texture " + name + " couldn't be found",
                                    "Detail texture", false, false);
            return;
        }
        const uint8_t* data = stream->Memory();
        std::vector<uint8_t> bytes(data, data + stream->Size());
        if (Execute(TrackEdits::AddOrReplaceEntry(TrackBase + "_d.dxt", std::move(bytes))))
        {
            LoadDetailTexture();
            if (TRenderView* panel = RenderPanel())
                panel->Invalidate();
        }
        return;
    }
    case 7: // a one-section terrain file into the section
    {
        if (!terrain->HasHeights())
            return;
        if (terrain->SectionsX() < 2 || terrain->SectionsY() < 2)
        {
            MsgBox().ShowMessageBox(
                "Sorry can't Import a tile into a 1x1 track, just import a TRN instead",
                TileImportCaption, false, false);
            return;
        }
        if (row < 0 || column < 0 || row >= terrain->SectionsY() || column >= terrain->SectionsX())
            return;
        const int sharing = terrain->SectionsSharing(row, column);
        std::string error;
        std::unique_ptr<THovTRNfile> file = ReadTerrainFile(fileName, error);
        if (!file || file->SectionRows() != 1 || file->SectionColumns() != 1)
        {
            if (!error.empty())
                LogLine("Tile import: " + error, TKexLog::lfLoading);
            MsgBox().ShowMessageBox(
                "This tile is either not a 1x1 tile or there was a problem loading it.",
                TileLoadCaption, false, false);
            return;
        }
        bool justThis = false;
        if (sharing > 0)
            justThis = MsgBox().ShowMessageBox(
                "There is more than one tile using this geometry and texture,\r\ndo you want "
                "to replace just this one tile?\r\n(Answer No to replace all tiles like this.)",
                TileImportCaption, false, true);
        const bool done =
            Execute(justThis ? TrackEdits::AddSectionFromFile(*file, row, column)
                             : TrackEdits::OverwriteSectionFromFile(*file, row, column));
        if (!done)
        {
            MsgBox().ShowMessageBox("The tile couldn't be put into the terrain.", TileImportCaption,
                                    false, false);
            return;
        }
        NotifyChange(TrackChange::TerrainTiles);
        if (TRenderView* panel = RenderPanel())
            panel->Invalidate();
        return;
    }
    case 8: // a VUE path, as a motion file
    {
        TKexSplinePath path;
        TMemoryStream motion;
        if (!path.LoadVue(ChangeFileExt(fileName, ".vue")) || !PathToMotion(path, motion))
        {
            MsgBox().ShowMessageBox("The VUE file " + ChangeFileExt(fileName, ".vue") +
                                        " couldn't be converted into a motion.",
                                    "Import VUE file", false, false);
            return;
        }
        const std::string name = ExtractFileName(ChangeFileExt(fileName, ".mot"));
        if (MsgBox().ShowMessageBox("Do you want to save " + name + "?", "Import VUE file", true,
                                    true))
            Execute(TrackEdits::AddOrReplaceEntry(name, motion.TakeBytes()));
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Exports

void THOVTrackType::ExportFile(int kind, const std::string& fileName, float x, float z)
{
    const int column = int(x), row = int(z);
    const TOstTerrain* terrain = Terrain();
    std::string error;
    switch (kind)
    {
    case 3: // the eco-system file
    case 5: // the eco-system as text
    {
        if (!FEcoSystem)
            return;
        try
        {
            if (kind == 3)
                FEcoSystem->SaveToFile(fileName, EcoSystemExtent());
            else
                FEcoSystem->ExportText(fileName);
        }
        catch (const std::exception& e)
        {
            MsgBox().ShowMessageBox(e.what(), "Export Eco System", false, false);
        }
        return;
    }
    case 6: // the current spline, scaled by the terrain's cell size
    {
        if (!FSpline || !terrain->HasHeights())
            return;
        // Written from a copy: exporting neither rescales the track's spline nor marks it
        // saved, so packing still stores its changes.
        TOstSpline copy = *FSpline;
        copy.Owner = nullptr;
        copy.OnProgress = nullptr;
        copy.OnChange = nullptr;
        copy.Messages = &MsgBox();
        try
        {
            copy.SaveToFile(fileName, terrain->TileSpacing());
        }
        catch (const std::exception& e)
        {
            MsgBox().ShowMessageBox("The spline couldn't be written to " + fileName + ": " +
                                        e.what(),
                                    ExportCaption, false, false);
        }
        return;
    }
    case 7: // the terrain file
    {
        if (!terrain->HasHeights())
            return;
        TMemoryStream stream;
        terrain->File()->SaveToStream(stream, false);
        if (!WriteFileBytes(fileName, stream.Memory(), size_t(stream.Size()), error))
            MsgBox().ShowMessageBox("The terrain couldn't be written to " + fileName + ": " + error,
                                    ExportCaption, false, false);
        return;
    }
    case 8: // one section as a terrain file
    {
        if (!terrain->HasHeights())
            return;
        TMemoryStream stream;
        if (terrain->File()->ExportSection(row, column, &stream) <= 0)
            return;
        if (!WriteFileBytes(fileName, stream.Memory(), size_t(stream.Size()), error))
            MsgBox().ShowMessageBox("The tile couldn't be written to " + fileName + ": " + error,
                                    ExportCaption, false, false);
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Camera paths

int THOVTrackType::SaveCameraPath(TKexSplinePath* path)
{
    if (!path || !FPackage)
        return 0;
    const auto nameOf = [this](int n)
    { return TrackFolder + "Anim\\SplinePath" + std::to_string(n) + ".mot"; };
    int n = 1;
    while (n < MaxCameraPaths && FPackage->IndexOfName(nameOf(n)) >= 0)
        ++n;
    MsgBox().SetEditText(nameOf(n));
    if (!MsgBox().ShowMessageBox("If you want to save this Spline enter a name and press Yes.",
                                 "Save spline file?", true, true))
        return 0;
    const std::string name = Trim(MsgBox().GetEditText());
    TMemoryStream motion;
    if (name.empty() || !PathToMotion(*path, motion))
        return 0;
    return Execute(TrackEdits::AddOrReplaceEntry(name, motion.TakeBytes())) ? 1 : 0;
}

bool THOVTrackType::PathToMotion(const TKexSplinePath& path, TStream& stream) const
{
    TMOTConverter converter;
    converter.AskParameters = AskMotionParameters;
    converter.Terrain = Terrain();
    return converter.ConvertPath(path, stream);
}

// ---------------------------------------------------------------------------------------------
// The model tree

bool THOVTrackType::FillModelTree(TModelTreeView* tree, bool flag)
{
    if (flag || !FModelLib || !tree)
        return false;
    tree->Clear();
    TModelTreeNode node;
    node.Caption = "Not in Model.lib";
    node.Item = 0x8000;
    const int uncategorised = tree->AddNode(-1, node);

    // Each category under the last node of the depth above its own.
    std::vector<int> categories(size_t(FModelLib->CategoryCount()), -1);
    std::vector<int> lastAtDepth;
    for (int c = 0; c < FModelLib->CategoryCount(); ++c)
    {
        const size_t depth =
            std::min(size_t(std::max(FModelLib->CategoryDepth(c), 0)), lastAtDepth.size());
        node = {};
        node.Caption = FModelLib->CategoryName(c);
        node.Item = 0x8000 | c;
        const int id = tree->AddNode(depth > 0 ? lastAtDepth[depth - 1] : -1, node);
        lastAtDepth.resize(depth);
        lastAtDepth.push_back(id);
        categories[size_t(c)] = id;
    }

    TKexResManager* res = ResManager();
    for (int f = 0; res && f < res->Count(); ++f)
    {
        const uint32_t flags = res->FolderFlags(f);
        if (flags & 2) // hidden from the lists
            continue;
        for (int e = 0; e < res->EntryCount(f); ++e)
        {
            const std::string name = ExtractFileName(res->EntryName(f, e));
            if (!SameText(ExtractFileExt(name), ".dxg"))
                continue;
            const TLibraryData known = FModelLib->FindModel(ChangeFileExt(name, ""));
            node = {};
            node.Folder = f;
            node.Entry = e;
            node.ReadOnly = (flags & 1) != 0;
            node.Item = known.Found ? known.Index : -1;
            node.Caption = known.Found && !known.Caption.empty() ? known.Caption : name;
            const bool inCategory =
                known.Found && known.Category >= 0 && known.Category < int(categories.size());
            tree->AddNode(inCategory ? categories[size_t(known.Category)] : uncategorised, node);
        }
    }
    return true;
}
