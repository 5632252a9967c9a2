#include "SampleTrees.h"
#include "SampleMesh.h"

#include "core/Paths.h"
#include "core/Streams.h"
#include "scene/HovEsbFile.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace samples
{
namespace
{
constexpr const char* ConiferLeaves = "EcoConiferLeaves";
constexpr const char* BroadleafLeaves = "EcoBroadleafLeaves";
constexpr const char* Bark = "EcoBark";

// --- The trees' shapes, shared by the models and their billboard side views ---------------

// A solid of revolution's slice: radius r0 at y0 narrowing to r1 at y1.
struct TFrustum
{
    float Y0, R0, Y1, R1;
    // The radius at height y (0 outside the slice).
    float RadiusAt(float y) const
    {
        if (y < Y0 || y > Y1)
            return 0.0f;
        return R0 + (R1 - R0) * (y - Y0) / (Y1 - Y0);
    }
};

constexpr int TrunkSides = 7;
constexpr int ConeSides = 12;
// The conifer: a trunk up into the crown and four cones of needles, the top one's tip at 28.
constexpr TFrustum ConiferTrunk{0.0f, 0.7f, 26.0f, 0.2f};
constexpr TFrustum ConiferCones[4] = {{3.5f, 7.0f, 13.0f, 0.0f},
                                      {8.5f, 5.6f, 18.5f, 0.0f},
                                      {13.5f, 4.2f, 23.5f, 0.0f},
                                      {18.5f, 2.8f, 28.0f, 0.0f}};

// An ellipsoid of leaves: centre, horizontal and vertical radii.
struct TClump
{
    TVector3f Centre;
    float A, B;
};
// The broadleaf: a trunk up into the crown, a tall ellipsoid whose top is at 22 and three
// smaller clumps round its lower half, and two crossed cards of leaves inside.
constexpr TFrustum BroadleafTrunk{0.0f, 0.6f, 16.0f, 0.3f};
const TClump BroadleafCrown[4] = {{{0.0f, 15.0f, 0.0f}, 6.5f, 7.0f},
                                  {{0.0f, 12.5f, 3.5f}, 4.5f, 4.0f},
                                  {{-3.03f, 12.5f, -1.75f}, 4.5f, 4.0f},
                                  {{3.03f, 12.5f, -1.75f}, 4.5f, 4.0f}};
constexpr float CardHalfWidth = 5.5f, CardBottom = 9.0f, CardTop = 20.0f;

// The size ranges of the eco-system's definitions: height and width, mid / min / max.
constexpr float ConiferHeight[3] = {28.0f, 20.0f, 36.0f};
constexpr float ConiferWidth[3] = {14.0f, 10.0f, 18.0f};
constexpr float BroadleafHeight[3] = {22.0f, 16.0f, 28.0f};
constexpr float BroadleafWidth[3] = {15.0f, 11.0f, 19.0f};

// --- Meshes -------------------------------------------------------------------------------

// The slice's side as one strip band: u wraps uRepeat times round it, v runs from 0 at the
// top to vRepeat at the bottom; normals lean out along the slope.
void AddFrustum(TMeshBuilder& mesh, const TFrustum& f, int sides, float uRepeat, float vRepeat)
{
    const auto base = uint16_t(mesh.Vertices.size());
    for (int i = 0; i <= sides; ++i)
    {
        const float a = 2.0f * Pi * float(i % sides) / float(sides);
        const float c = std::cos(a), s = std::sin(a);
        TVector3f n{c * (f.Y1 - f.Y0), f.R0 - f.R1, s * (f.Y1 - f.Y0)};
        n = n * (1.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z));
        const float u = uRepeat * float(i) / float(sides);
        mesh.Vertices.push_back({{c * f.R0, f.Y0, s * f.R0}, n, u, vRepeat});
        mesh.Vertices.push_back({{c * f.R1, f.Y1, s * f.R1}, n, u, 0.0f});
    }
    mesh.Join(base);
    for (int i = 0; i <= sides; ++i)
    {
        mesh.Strip.push_back(uint16_t(base + 2 * i));
        mesh.Strip.push_back(uint16_t(base + 2 * i + 1));
    }
}

// An ellipsoid as bands of a strip from the bottom up; the texture wraps 4 times round it and
// 3 times from top to bottom.
void AddClump(TMeshBuilder& mesh, const TClump& c)
{
    constexpr int Slices = 12, Stacks = 8;
    for (int j = 0; j < Stacks; ++j)
    {
        const auto base = uint16_t(mesh.Vertices.size());
        for (int i = 0; i <= Slices; ++i)
            for (int k = j; k <= j + 1; ++k)
            {
                const float phi = -Pi / 2.0f + Pi * float(k) / float(Stacks);
                const float theta = 2.0f * Pi * float(i % Slices) / float(Slices);
                const float cp = k == 0 || k == Stacks ? 0.0f : std::cos(phi);
                const float sp = std::sin(phi);
                const TVector3f p{c.Centre.x + c.A * cp * std::cos(theta), c.Centre.y + c.B * sp,
                                  c.Centre.z + c.A * cp * std::sin(theta)};
                TVector3f n{cp * std::cos(theta) / c.A, sp / c.B, cp * std::sin(theta) / c.A};
                n = n * (1.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z));
                mesh.Vertices.push_back(
                    {p, n, 4.0f * float(i) / float(Slices), 3.0f * float(Stacks - k) / Stacks});
            }
        mesh.Join(base);
        for (int i = 0; i < 2 * (Slices + 1); ++i)
            mesh.Strip.push_back(uint16_t(base + i));
    }
}

dxgwriter::TModelDesc TreeModel(const char* name, const std::string& leaves, TMeshBuilder& foliage,
                                const TFrustum& trunk)
{
    TMeshBuilder bark;
    AddFrustum(bark, trunk, TrunkSides, 2.0f, std::round((trunk.Y1 - trunk.Y0) / 4.0f));
    dxgwriter::TModelDesc model;
    model.Nodes = {{name}};
    // The foliage first: an eco-system sets up alpha testing on the first sub-mesh's material.
    model.Materials = {leaves + ".dxm", std::string(Bark) + ".dxm"};
    model.SubMeshes = {foliage.SubMesh(0), bark.SubMesh(1)};
    return model;
}

dxgwriter::TModelDesc ConiferModel()
{
    TMeshBuilder foliage;
    for (const TFrustum& cone : ConiferCones)
    {
        // About six units of needles per repeat round the cone and along its slope.
        const float slope = std::hypot(cone.Y1 - cone.Y0, cone.R0);
        AddFrustum(foliage, cone, ConeSides, std::max(2.0f, std::round(2.0f * Pi * cone.R0 / 6.0f)),
                   std::max(1.0f, std::round(slope / 6.0f)));
    }
    return TreeModel("EcoConifer", ConiferLeaves, foliage, ConiferTrunk);
}

dxgwriter::TModelDesc BroadleafModel()
{
    TMeshBuilder foliage;
    for (const TClump& clump : BroadleafCrown)
        AddClump(foliage, clump);
    // Two crossed cards through the crown; their normals lean up so they light like leaves
    // seen from above rather than like walls.
    for (int k = 0; k < 2; ++k)
    {
        const float a = Pi / 4.0f + Pi / 2.0f * float(k);
        const float x = std::cos(a) * CardHalfWidth, z = std::sin(a) * CardHalfWidth;
        const float l = std::sqrt(0.5f * 0.5f + 1.0f);
        const TVector3f n{-std::sin(a) * 0.5f / l, 1.0f / l, std::cos(a) * 0.5f / l};
        foliage.Quad({-x, CardBottom, -z}, {x, CardBottom, z}, {-x, CardTop, -z}, {x, CardTop, z},
                     n, 2.0f, 2.0f);
    }
    return TreeModel("EcoBroadleaf", BroadleafLeaves, foliage, BroadleafTrunk);
}

// The bounding box of every vertex of the model.
void Bounds(const dxgwriter::TModelDesc& model, TVector3f& min, TVector3f& max)
{
    min = {1e9f, 1e9f, 1e9f};
    max = {-1e9f, -1e9f, -1e9f};
    for (const auto& sub : model.SubMeshes)
        for (const TDxgVertex& v : sub.Vertices)
        {
            min = {std::min(min.x, v.Position.x), std::min(min.y, v.Position.y),
                   std::min(min.z, v.Position.z)};
            max = {std::max(max.x, v.Position.x), std::max(max.y, v.Position.y),
                   std::max(max.z, v.Position.z)};
        }
}

// --- Textures -------------------------------------------------------------------------------

// A value from 0 to 1 for a cell of noise.
float Noise(int x, int y, uint32_t seed)
{
    return float(Hash(uint32_t(x), uint32_t(y), seed) % 1000) / 999.0f;
}

int Channel(float value)
{
    return std::clamp(int(std::lround(value)), 0, 255);
}

// Sprigs of needles, each a twig down the middle with needles slanting out and down (the
// texture's v runs down the cones' slope), in four overlapping layers that wrap at the edges;
// clear between the needles.
QRgb Needles(int x, int y)
{
    constexpr int Size = 128, Sprig = 32;
    for (uint32_t layer = 0; layer < 4; ++layer)
    {
        const int ox = int(Hash(layer, 0, 11) % Size), oy = int(Hash(layer, 1, 11) % Size);
        const int wx = (x + ox) % Size, wy = (y + oy) % Size;
        const int cell = wx / Sprig + 4 * (wy / Sprig);
        const float lx = float(wx % Sprig) - Sprig / 2.0f + 0.5f, ly = float(wy % Sprig);
        const float reach = 9.0f + 4.0f * Noise(cell, int(layer), 12);
        if (ly < 2.0f || ly > Sprig - 2.0f || std::fabs(lx) > reach)
            continue;
        const float shade = 0.75f + 0.35f * Noise(cell, int(layer), 13) - 0.1f * float(layer);
        if (std::fabs(lx) < 0.8f)
            return qRgba(Channel(70 * shade), Channel(58 * shade), Channel(34 * shade), 255);
        const float along = ly - std::fabs(lx) * 0.8f;
        if (along > 0.0f && std::fmod(along, 3.0f) < 1.2f)
        {
            const float n = Noise(x, y, 14);
            return qRgba(Channel((28 + 20 * n) * shade), Channel((78 + 30 * n) * shade),
                         Channel((36 + 14 * n) * shade), 255);
        }
    }
    return qRgba(0, 0, 0, 0);
}

// Overlapping leaves, three to each 16-pixel cell of the picture, each an ellipse at its own
// angle with a darker midrib; clear between them. The cells wrap at the edges.
QRgb Leaves(int x, int y)
{
    constexpr int Size = 128, Cell = 16, Cells = Size / Cell, PerCell = 3;
    float top = -1.0f;
    QRgb colour = qRgba(0, 0, 0, 0);
    for (int cy = y / Cell - 1; cy <= y / Cell + 1; ++cy)
        for (int cx = x / Cell - 1; cx <= x / Cell + 1; ++cx)
            for (int k = 0; k < PerCell; ++k)
            {
                const auto wcx = uint32_t((cx + Cells) % Cells),
                           wcy = uint32_t((cy + Cells) % Cells);
                const uint32_t id = (wcy * Cells + wcx) * PerCell + uint32_t(k);
                const float px = float(cx * Cell) + Cell * Noise(int(id), 0, 21);
                const float py = float(cy * Cell) + Cell * Noise(int(id), 1, 21);
                const float angle = Pi * Noise(int(id), 2, 21);
                const float dx = float(x) + 0.5f - px, dy = float(y) + 0.5f - py;
                const float u = dx * std::cos(angle) + dy * std::sin(angle);
                const float v = -dx * std::sin(angle) + dy * std::cos(angle);
                if ((u / 6.5f) * (u / 6.5f) + (v / 3.2f) * (v / 3.2f) > 1.0f)
                    continue;
                const float depth = Noise(int(id), 3, 21);
                if (depth <= top)
                    continue;
                top = depth;
                const float shade = (0.7f + 0.4f * depth) * (std::fabs(v) < 0.5f ? 0.75f : 1.0f) *
                                    (0.92f + 0.08f * u / 6.5f);
                colour = qRgba(Channel((54 + 30 * Noise(int(id), 4, 21)) * shade),
                               Channel(118 * shade), Channel(42 * shade), 255);
            }
    return colour;
}

// Brown bark with dark furrows running up the trunk.
QRgb BarkPixel(int x, int y)
{
    const float wobble = 1.5f * std::sin(float(y) * 2.0f * Pi / 32.0f + float(x / 8));
    const int furrow = int(float(x) + wobble + 64.0f) % 8;
    const float n = Noise(x, y / 2, 31);
    const float shade = (furrow < 2 ? 0.55f : 1.0f) * (0.85f + 0.3f * n);
    return qRgb(Channel(96 * shade), Channel(68 * shade), Channel(44 * shade));
}

// --- The billboard atlas --------------------------------------------------------------------

constexpr int AtlasCell = 128;

// A tree's side view: the colour of the point (x, y) of the model's x-y plane, clear outside
// the tree. The edges of the foliage are ragged.
using TSideView = QRgb (*)(float x, float y, int px, int py);

QRgb TrunkColour(int px, int py)
{
    const float n = Noise(px, py, 41);
    return qRgba(Channel(86 + 20 * n), Channel(60 + 14 * n), Channel(38 + 10 * n), 255);
}

QRgb ConiferSide(float x, float y, int px, int py)
{
    // From the top cone down: the upper cones hide the lower ones' tips.
    for (int c = 3; c >= 0; --c)
    {
        const TFrustum& cone = ConiferCones[c];
        const float r = cone.RadiusAt(y);
        // Needles stick out of the edge, less so near the tip.
        const float ragged = std::min(0.7f, 0.3f * r) * Noise(px, py / 2, 42);
        if (r <= 0.0f || std::fabs(x) > r - ragged)
            continue;
        // Darker under each tier and on the side away from the light.
        const float t = (y - cone.Y0) / (cone.Y1 - cone.Y0);
        const float shade =
            (0.6f + 0.5f * t) * (1.0f - 0.15f * x / cone.R0) * (0.85f + 0.3f * Noise(px, py, 43));
        return qRgba(Channel(34 * shade), Channel(88 * shade), Channel(44 * shade), 255);
    }
    if (std::fabs(x) <= ConiferTrunk.RadiusAt(y))
        return TrunkColour(px, py);
    return qRgba(0, 0, 0, 0);
}

QRgb BroadleafSide(float x, float y, int px, int py)
{
    const float ragged = 0.14f * Noise(px / 2, py / 2, 44);
    for (const TClump& clump : BroadleafCrown)
    {
        const float dx = (x - clump.Centre.x) / clump.A, dy = (y - clump.Centre.y) / clump.B;
        if (dx * dx + dy * dy > 1.0f - ragged)
            continue;
        const float shade =
            (0.75f + 0.35f * dy) * (1.0f - 0.15f * dx) * (0.8f + 0.35f * Noise(px / 2, py / 2, 45));
        return qRgba(Channel(60 * shade), Channel(122 * shade), Channel(44 * shade), 255);
    }
    if (std::fabs(x) <= BroadleafTrunk.RadiusAt(y))
        return TrunkColour(px, py);
    return qRgba(0, 0, 0, 0);
}

// Draws the side view into the atlas cell from column left, the cell spanning the model's
// width (x from min to max) and height (y from max down to 0), as its billboard is sized.
void DrawCell(QImage& atlas, int left, const dxgwriter::TModelDesc& model, TSideView side)
{
    TVector3f min, max;
    Bounds(model, min, max);
    for (int py = 0; py < AtlasCell; ++py)
        for (int px = 0; px < AtlasCell; ++px)
        {
            const float x = min.x + (max.x - min.x) * (float(px) + 0.5f) / AtlasCell;
            const float y = max.y * (1.0f - (float(py) + 0.5f) / AtlasCell);
            atlas.setPixel(left + px, py, side(x, y, px, py));
        }
}

QImage Billboards()
{
    QImage atlas(2 * AtlasCell, AtlasCell, QImage::Format_ARGB32);
    DrawCell(atlas, 0, ConiferModel(), ConiferSide);
    DrawCell(atlas, AtlasCell, BroadleafModel(), BroadleafSide);
    return atlas;
}

// --- Materials ------------------------------------------------------------------------------

constexpr uint32_t AddressClamp = 3; // D3DTADDRESS_CLAMP

// The trees' shapes are closed: their insides are never seen, and leaving them out halves
// what a tree near the camera costs to fill.
TShaderPass SolidPass(const std::string& texture)
{
    TShaderPass p = Pass(texture, false);
    p.Cull = dxm::CullCCW;
    return p;
}

// Foliage: cut out where the leaves' alpha is low, drawn with the depth buffer like any solid.
TShaderPass FoliagePass(const std::string& texture)
{
    TShaderPass p = SolidPass(texture);
    p.AlphaTestEnable = true;
    p.AlphaFunc = dxm::CmpGreater;
    p.AlphaRef = 128;
    return p;
}

// The billboards: cut out and blended at their soft edges, the atlas clamped at its borders.
TShaderPass BillboardPass(const std::string& texture)
{
    TShaderPass p = Pass(texture, true);
    p.AlphaRef = 32;
    p.ZWriteEnable = true;
    p.AddressU = p.AddressV = AddressClamp;
    return p;
}

// --- The eco-system file --------------------------------------------------------------------

struct TSampleDef
{
    const char* Model;
    const float* Height;
    const float* Width;
    const float* Billboard;
};

const TSampleDef SampleDefs[2] = {
    {EcoConifer, ConiferHeight, ConiferWidth, ConiferBillboard},
    {EcoBroadleaf, BroadleafHeight, BroadleafWidth, BroadleafBillboard}};

// The eco-system of the two definitions, over a world of this extent, with no trees.
constexpr float EcoExtent = 4096.0f;

std::vector<uint8_t> EcoSystemBytes()
{
    THovEsbFile eco;
    eco.AddDef(SampleTreeDef(0));
    eco.AddDef(SampleTreeDef(1));
    TMemoryStream out;
    eco.SaveToStream(out, EcoExtent);
    return out.TakeBytes();
}
} // namespace

TTreeDef SampleTreeDef(int kind)
{
    const TSampleDef& d = SampleDefs[kind == 0 ? 0 : 1];
    TTreeDef def;
    def.ModelName = d.Model;
    def.BillboardName = EcoBillboards;
    def.SetSizeA(d.Height[0], d.Height[1], d.Height[2]);
    def.SetSizeB(d.Width[0], d.Width[1], d.Width[2]);
    def.SetBillboard(d.Billboard[0], d.Billboard[1], d.Billboard[2], d.Billboard[3]);
    return def;
}

bool WriteSampleTrees(const std::string& folder, std::string& error)
{
    const std::string dir = IncludeTrailingSlash(folder);
    if (!ForceDirectories(dir))
    {
        error = "cannot create " + dir;
        return false;
    }
    const std::string conifer = ConiferLeaves, broadleaf = BroadleafLeaves, bark = Bark;
    const std::string billboards = ChangeFileExt(EcoBillboards, "");
    return WriteFile(dir, EcoConifer, dxgwriter::WriteDxg(ConiferModel()), error) &&
           WriteFile(dir, EcoBroadleaf, dxgwriter::WriteDxg(BroadleafModel()), error) &&
           WriteFile(dir, conifer + ".dxm", dxgwriter::WriteDxm({FoliagePass(conifer + ".tga")}),
                     error) &&
           WriteFile(dir, broadleaf + ".dxm",
                     dxgwriter::WriteDxm({FoliagePass(broadleaf + ".tga")}), error) &&
           WriteFile(dir, bark + ".dxm", dxgwriter::WriteDxm({SolidPass(bark + ".tga")}), error) &&
           WriteFile(dir, billboards + ".dxm",
                     dxgwriter::WriteDxm({BillboardPass(billboards + ".tga")}), error) &&
           WriteTexture(dir, conifer + ".dxt", Picture(128, Needles), error) &&
           WriteTexture(dir, broadleaf + ".dxt", Picture(128, Leaves), error) &&
           WriteTexture(dir, bark + ".dxt", Picture(64, BarkPixel), error) &&
           WriteTexture(dir, EcoBillboards, Billboards(), error) &&
           WriteFile(dir, EcoSystemFile, EcoSystemBytes(), error);
}
} // namespace samples
