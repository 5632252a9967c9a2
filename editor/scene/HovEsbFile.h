// The track's eco-system (".esb"): up to 256 tree definitions (a model, a billboard texture
// and two size ranges) and the tree instances planted with them. Reads and writes the
// game's binary file, paints and erases trees, keeps the count under the recommended
// maximum and exports the instances as comma-separated text.
#pragma once

#include "core/MatrixMaths.h"
#include "core/Result.h"
#include "model/KexCustomModel.h"
#include "terrain/OstTerrain.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

class TDXMmaterial;
class TKexGfxManager;
class TKexLog;
class TKexResManager;
class TMessageBoxService;
class TStream;

// One kind of tree.
struct TTreeDef
{
    static constexpr size_t MaxNameLength = 49;
    static constexpr size_t ParamsSize = 97;
    static constexpr size_t ItemSize = 36;
    static constexpr int MaxItems = 4;
    using TItem = std::array<uint8_t, ItemSize>;

    std::string ModelName;     // at most MaxNameLength characters are kept
    std::string BillboardName; // the billboard texture, e.g. "EcoBillboards.dxt"
    // Carried unchanged, apart from the fields the accessors name.
    std::array<uint8_t, ParamsSize> Params{};
    std::vector<TItem> Items; // at most MaxItems; each starts with an int32 kind, 1 or 2
    // Run time only: the tree model (null when none was made), owned by the model source.
    TKexModel* Model = nullptr;

    float SizeAMid() const { return Float(0); }
    float SizeAMin() const { return Float(4); }
    float SizeAMax() const { return Float(8); }
    float SizeBMid() const { return Float(12); }
    float SizeBMin() const { return Float(16); }
    float SizeBMax() const { return Float(20); }
    void SetSizeA(float mid, float min, float max);
    void SetSizeB(float mid, float min, float max);
    // The billboard's texture rectangle (u0, v0, u1, v1 in 0..1 of the billboard texture).
    float Billboard(int index) const { return index >= 0 && index < 4 ? Float(24 + 4 * index) : 0; }
    void SetBillboard(float u0, float v0, float u1, float v1);
    int32_t ItemCount() const;
    void SetItemCount(int32_t count);

    float Float(size_t offset) const;
    void SetFloat(size_t offset, float value);
};

// One planted tree. SizeA and SizeB are relative to their range's mid value (1 = mid).
struct TTreeInstance
{
    uint8_t Def = 0;
    TVector3f Position{};
    float SizeB = 1.0f;
    float SizeA = 1.0f;
};

// What the eco-system needs of the ground. Tiles are counted from the world origin along x
// (across) and z (down).
class TEsbTerrain
{
public:
    virtual ~TEsbTerrain() = default;
    virtual float HeightAt(float x, float z) const = 0;
    virtual float TileSize() const = 0;
    virtual int TilesAcross() const = 0;
    virtual int TilesDown() const = 0;
    // 0 where the tile has no type (or lies outside).
    virtual int TileType(int i, int j) const = 0;
};

// The editor's terrain as the eco-system sees it: its 16 x 16-cell tiles, each typed by its
// ground texture (texture number + 1; 0 for a tile without one).
class TOstEsbTerrain : public TEsbTerrain
{
public:
    explicit TOstEsbTerrain(TOstTerrain& terrain) : FTerrain(terrain) {}
    float HeightAt(float x, float z) const override { return FTerrain.GetHeight(x, z); }
    float TileSize() const override { return FTerrain.Mapping().TileWorld(); }
    int TilesAcross() const override { return FTerrain.Mapping().GridColumns(); }
    int TilesDown() const override { return FTerrain.Mapping().GridTiles(); }
    int TileType(int i, int j) const override
    {
        if (i < 0 || j < 0 || i >= TilesAcross() || j >= TilesDown())
            return 0;
        const TTilePlacement* p = FTerrain.Mapping().Placement(j, i);
        return p && p->TextureIndex >= 0 ? p->TextureIndex + 1 : 0;
    }

private:
    TOstTerrain& FTerrain;
};

class THovEsbFile
{
public:
    static constexpr uint32_t Version = 2;
    static constexpr int SlotCount = 256;
    static constexpr int MaxTrees = 25000;
    static constexpr const char* TooManyTreesText =
        "You have more than the recommended 25000 trees. Would you like to remove the extra "
        "trees?";
    static constexpr const char* TooManyTreesCaption = "Too many trees";
    // Failure codes of the loads.
    enum : int
    {
        ErrVersion = -1, // not version 2: nothing changed
        ErrDamaged = -2, // the definitions do not fit the bytes or break a rule: nothing changed
        ErrNotFound = -3,
    };
    // PaintTree's refusals.
    enum : int
    {
        PaintNoDefinition = -1,
        PaintAtMaximum = -2,
    };

    THovEsbFile();
    ~THovEsbFile();
    THovEsbFile(const THovEsbFile&) = delete;
    THovEsbFile& operator=(const THovEsbFile&) = delete;

    // Where tree models come from. Without a factory definitions are kept without models.
    std::function<TKexModel*(const std::string& modelName)> ModelFactory;
    std::function<void(TKexModel*)> ModelRelease;
    // Where the billboard's material comes from (the name ends in ".dxm"); without one the
    // quads are kept but no billboard model is built.
    std::function<std::unique_ptr<TDXMmaterial>(const std::string& name)> MaterialFactory;
    // Sets the factories to the object manager's models and materials read through
    // resources.
    void UseObjectManager(TKexObjectManager& objects);
    void UseMaterials(TKexResManager& resources, TKexGfxManager* graphics, TKexLog* log);

    TKexResManager* Resources = nullptr; // for LoadByName and LoadByEntry
    const TEsbTerrain* Terrain = nullptr;
    TMessageBoxService* Messages = nullptr;
    std::function<void(const std::string& text, int percent)> OnProgress;

    int CurrentDef = 0;
    bool Modified = false;

    // Loads the file. keepTrees keeps the instances and takes only the definitions. extent
    // is the world size the coordinates are quantised over.
    TResult LoadFromStream(TStream& stream, bool keepTrees, float extent);
    TResult LoadFromFile(const std::string& fileName, bool keepTrees, float extent);
    TResult LoadByName(const std::string& name, bool keepTrees, float extent);
    TResult LoadByEntry(int folderIndex, int entryIndex, bool keepTrees, float extent);
    // What the last load read past (an instance block shorter than its count); empty when
    // nothing.
    const std::string& LoadNote() const { return FLoadNote; }

    void SaveToStream(TStream& stream, float extent) const;
    // Raises the stream errors when the file cannot be written (the old file stays).
    void SaveToFile(const std::string& fileName, float extent);
    // Writes the instances as text to fileName with its extension made ".txt", each tree's
    // height the ground's at its place (with a Terrain); raises the stream errors.
    void ExportText(const std::string& fileName) const;
    std::string ExportTextContents() const;

    int DefCount() const { return int(FDefs.size()); }
    int TreeCount() const { return int(FTrees.size()); }
    // Copies: an empty definition without definitions (any index wraps around the count),
    // an empty instance outside 0 .. TreeCount - 1.
    TTreeDef GetDef(int index) const;
    TTreeInstance GetTree(int index) const;

    // Appends a definition; its model is made through the factory when there is one.
    // False when all slots are taken.
    bool AddDef(const TTreeDef& def);
    void AddTree(const TTreeInstance& tree);
    // Every planted tree, and all of them put back at once (an undo); SetTrees marks the
    // file modified.
    const std::vector<TTreeInstance>& Trees() const { return FTrees; }
    void SetTrees(std::vector<TTreeInstance> trees);

    // Plants a tree of CurrentDef at the point's x, z on the ground; with allMatchingTiles
    // also at the same place in every other tile of the same (non-zero) type. Returns 0,
    // PaintNoDefinition or PaintAtMaximum (nothing planted once the count is at MaxTrees).
    int PaintTree(const TVector3f& point, bool allMatchingTiles);
    // Removes the trees within 8 units in both x and z; 0 when any went, -1 otherwise.
    int EraseTrees(const TVector3f& point);
    // Keeps the count trees nearest the terrain's centre.
    void LimitTrees(int count);
    // Puts every tree on the ground (0.2 below it, as painting does).
    void SetTreesToGround();
    void ClearDefs();
    void ClearTrees();

    // The shared billboard: one quad per definition with a model. Null until a material
    // was made for it.
    const TKexBillboard* BillboardModel() const { return FBillboard.get(); }
    std::shared_ptr<TKexBillboard> SharedBillboard() const { return FBillboard; }
    int BillboardQuadCount() const;
    const std::vector<TBillboardQuad>& BillboardQuads() const;

    void SetRandomSeed(uint32_t seed) { FRandom.seed(seed); }

    // The byte codes of the file, exposed for tools.
    static uint16_t EncodeCoordinate(float c, float extent);
    static float DecodeCoordinate(uint16_t stored, float extent);
    static float DecodeSize(int8_t s, float mid, float min, float max);
    static int8_t EncodeSize(float relative, float mid, float min, float max);

private:
    void Progress(const std::string& text, int percent) const;
    void ReleaseModels(std::vector<TTreeDef>& defs) const;
    void PrepareModel(TTreeDef& def) const;
    void RebuildBillboard();
    TResult LoadBytes(const std::vector<uint8_t>& bytes, bool keepTrees, float extent);

    std::vector<TTreeDef> FDefs;
    std::vector<TTreeInstance> FTrees;
    std::vector<TBillboardQuad> FQuads;
    std::shared_ptr<TKexBillboard> FBillboard;
    std::string FLoadNote;
    std::mt19937 FRandom;
};
