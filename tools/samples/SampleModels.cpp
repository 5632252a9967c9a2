#include "SampleModels.h"
#include "SampleMesh.h"

#include "codec/DxtTexture.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "model/DxgWriter.h"
#include "model/HovSky.h"
#include "ride/ColFile.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace samples
{
namespace
{
// A collision shape under construction: closed surfaces in the model's own frame, each
// triangle wound counter-clockwise seen from outside.
struct TColBuilder
{
    TColMesh Mesh;

    // The quad a b c d, in that order round the face.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        Mesh.Indices.insert(Mesh.Indices.end(), {a, b, c, a, c, d});
    }
    // A closed box of 8 corners and 12 triangles.
    void Box(const TVector3f& min, const TVector3f& max)
    {
        const auto base = uint32_t(Mesh.Vertices.size());
        // Corner i: bit 0 the high x, bit 1 the high y, bit 2 the high z.
        for (uint32_t i = 0; i < 8; ++i)
            Mesh.Vertices.push_back(
                {i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z});
        const uint32_t faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                      {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
        for (const auto& f : faces)
            Quad(base + f[0], base + f[1], base + f[2], base + f[3]);
    }
    // A closed cylinder about the y axis from y0 to y1: sides quads round it, flat ends.
    void Cylinder(float radius, float y0, float y1, int sides)
    {
        const auto base = uint32_t(Mesh.Vertices.size());
        const auto n = uint32_t(sides);
        for (uint32_t i = 0; i < n; ++i)
        {
            // The same corners as the model's rings.
            const float a = 2.0f * Pi * float(i) / float(sides);
            const float x = std::cos(a) * radius, z = std::sin(a) * radius;
            Mesh.Vertices.push_back({x, y0, z}); // base + 2i
            Mesh.Vertices.push_back({x, y1, z}); // base + 2i + 1
        }
        const auto bottom = [&](uint32_t i) { return base + 2 * (i % n); };
        const auto top = [&](uint32_t i) { return base + 2 * (i % n) + 1; };
        for (uint32_t i = 0; i < n; ++i)
            Quad(bottom(i), top(i), top(i + 1), bottom(i + 1));
        for (uint32_t i = 1; i + 1 < n; ++i)
        {
            Mesh.Indices.insert(Mesh.Indices.end(), {bottom(0), bottom(i), bottom(i + 1)});
            Mesh.Indices.insert(Mesh.Indices.end(), {top(0), top(i + 1), top(i)});
        }
    }
};

// The models' solid parts, shared by their meshes and their collision shapes.
const TVector3f HayBaleMin{-1.2f, 0.0f, -0.6f}, HayBaleMax{1.2f, 1.2f, 0.6f};
constexpr float TyreOuter = 0.6f, TyreInner = 0.32f, TyreHeight = 0.35f;
constexpr int TyreCount = 3, TyreSides = 16;
const TVector3f BannerPosts[2][2] = {{{-3.1f, 0.0f, -0.08f}, {-2.95f, 2.8f, 0.08f}},
                                     {{2.95f, 0.0f, -0.08f}, {3.1f, 2.8f, 0.08f}}};
// The gate's two posts and the beam over them.
const TVector3f GateFrame[3][2] = {{{-6.2f, 0.0f, -0.15f}, {-5.9f, 1.6f, 0.15f}},
                                   {{5.9f, 0.0f, -0.15f}, {6.2f, 1.6f, 0.15f}},
                                   {{-6.2f, 1.6f, -0.15f}, {6.2f, 1.8f, 0.15f}}};

TColMesh HayBaleCollision()
{
    TColBuilder col;
    col.Box(HayBaleMin, HayBaleMax);
    return col.Mesh;
}

// One cylinder round the whole stack: the tyres' holes are too small to ride into.
TColMesh TyreStackCollision()
{
    TColBuilder col;
    col.Cylinder(TyreOuter, 0.0f, TyreHeight * float(TyreCount), TyreSides);
    return col.Mesh;
}

// The posts; the cloth gives way and has none.
TColMesh BannerCollision()
{
    TColBuilder col;
    for (const auto& post : BannerPosts)
        col.Box(post[0], post[1]);
    return col.Mesh;
}

// The frame; the bars drop out of the way at the start and have none.
TColMesh StartGateCollision()
{
    TColBuilder col;
    for (const auto& part : GateFrame)
        col.Box(part[0], part[1]);
    return col.Mesh;
}

QRgb Straw(int x, int y)
{
    const int n = int(Hash(uint32_t(x), uint32_t(y / 3), 1) % 60);
    const int stripe = (y / 6) % 2 ? 12 : 0;
    return qRgb(196 - n / 2 - stripe, 164 - n / 2 - stripe, 84 - n / 3);
}
QRgb Rubber(int x, int y)
{
    const int tread = (x / 4 + y / 8) % 2 ? 10 : 0;
    const int n = int(Hash(uint32_t(x), uint32_t(y), 2) % 12);
    return qRgb(28 + tread + n, 28 + tread + n, 30 + tread + n);
}
// White cloth with a red band, a blue chevron and round holes the wind blows through.
QRgb Cloth(int x, int y)
{
    const int cx = x % 32 - 16, cy = y % 32 - 16;
    if ((y / 32) % 2 == 1 && cx * cx + cy * cy < 36)
        return qRgba(0, 0, 0, 0);
    if (y < 14 || y > 50)
        return qRgba(200, 30, 30, 235);
    if (std::abs((x % 64) - 32) + y / 2 < 40 && std::abs((x % 64) - 32) + y / 2 > 28)
        return qRgba(40, 70, 190, 235);
    return qRgba(245, 245, 240, 220);
}
QRgb Metal(int x, int y)
{
    const int n = int(Hash(uint32_t(x / 2), uint32_t(y), 3) % 20);
    return qRgb(150 + n, 152 + n, 158 + n);
}
QRgb GateBar(int x, int y)
{
    return ((x / 8) % 2) ? qRgb(230, 120, 20) : qRgb(245, 245, 245);
}

// Value noise over a lattice of period pixels that wraps at DetailSize, smoothly between its
// points: -1 .. 1.
constexpr int DetailSize = 256;
double WrappedNoise(int x, int y, int period, uint32_t seed)
{
    const int cells = DetailSize / period;
    const int ix = x / period, iy = y / period;
    const double fx = double(x % period) / period, fy = double(y % period) / period;
    const auto at = [&](int cx, int cy) {
        return double(Hash(uint32_t(cx % cells), uint32_t(cy % cells), seed) % 2001) / 1000.0 - 1.0;
    };
    const auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
    const double sx = smooth(fx), sy = smooth(fy);
    const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
    const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}
// The ground's detail: grain, small clods and pebbles around mid-grey, which the terrain
// doubles with its own colour (so the ground keeps its colour on the whole), tiling
// seamlessly. Fine features only: they blend to plain grey in the distance, where a coarser
// pattern would show the texture's repeats.
QRgb Detail(int x, int y)
{
    double v = 0.25 * WrappedNoise(x, y, 16, 11) + 0.35 * WrappedNoise(x, y, 8, 12) +
               0.3 * WrappedNoise(x, y, 4, 13) +
               0.35 * (double(Hash(uint32_t(x), uint32_t(y), 14) % 1001) / 500.0 - 1.0);
    // A pebble here and there: a small light stone with a dark rim below it.
    const int px = x / 16, py = y / 16;
    if (Hash(uint32_t(px), uint32_t(py), 15) % 4 == 0)
    {
        const int cx = px * 16 + 4 + int(Hash(uint32_t(px), uint32_t(py), 16) % 8);
        const int cy = py * 16 + 4 + int(Hash(uint32_t(px), uint32_t(py), 17) % 8);
        const int dx = x - cx, dy = y - cy;
        if (dx * dx + dy * dy <= 4)
            v = 0.7;
        else if (dx * dx + (dy - 1) * (dy - 1) <= 6)
            v = -0.6;
    }
    const int grey = std::clamp(128 + int(std::lround(v * 36.0)), 0, 255);
    return qRgb(grey, grey, grey);
}

dxgwriter::TModelDesc HayBaleModel()
{
    TMeshBuilder mesh;
    mesh.Box(HayBaleMin, HayBaleMax, 2.0f);
    dxgwriter::TModelDesc model;
    model.Nodes = {{"haybale"}};
    model.Materials = {"haybale.dxm"};
    model.SubMeshes = {mesh.SubMesh(0)};
    return model;
}

// Three tyres on top of each other, stored with packed vertices placed by node 0.
dxgwriter::TModelDesc TyreStackModel()
{
    TMeshBuilder mesh;
    for (int t = 0; t < TyreCount; ++t)
    {
        const float y0 = TyreHeight * float(t), y1 = y0 + TyreHeight;
        mesh.Ring(TyreOuter, y0, y1, TyreSides);
        mesh.Ring(TyreInner, y0, y1, TyreSides);
        mesh.Annulus(TyreInner, TyreOuter, y1, TyreSides);
    }
    dxgwriter::TModelDesc model;
    dxgwriter::TNodeDesc root;
    root.Name = "tyrestack";
    root.Scale = 2.0f; // positions within 2 units of the offset
    model.Nodes = {root};
    model.Materials = {"tyre.dxm"};
    auto sub = mesh.SubMesh(0, TDXGmodel::FlagPacked);
    sub.Scales = {1.0f, 1.0f, 8.0f}; // texture coordinates up to 8
    model.SubMeshes = {sub};
    return model;
}

// Two posts and the cloth between them; the cloth blends.
dxgwriter::TModelDesc BannerModel()
{
    TMeshBuilder posts;
    for (const auto& post : BannerPosts)
        posts.Box(post[0], post[1]);
    TMeshBuilder cloth;
    cloth.Quad({-2.95f, 1.1f, 0.0f}, {2.95f, 1.1f, 0.0f}, {-2.95f, 2.6f, 0.0f}, {2.95f, 2.6f, 0.0f},
               {0, 0, -1}, 3.0f);
    dxgwriter::TModelDesc model;
    model.Nodes = {{"banner"}};
    model.Materials = {"bannerpost.dxm", "bannercloth.dxm"};
    model.SubMeshes = {posts.SubMesh(0), cloth.SubMesh(1)};
    return model;
}

// A frame over the start line with six hinged bars, one node each (g00 .. g05): the scene
// takes a model with these nodes for a drop gate.
dxgwriter::TModelDesc StartGateModel()
{
    TMeshBuilder frame;
    for (const auto& part : GateFrame)
        frame.Box(part[0], part[1]);
    TMeshBuilder bars;
    for (int i = 0; i < 6; ++i)
    {
        const float x0 = -5.8f + float(i) * 1.95f;
        bars.Box({x0, 0.05f, -0.05f}, {x0 + 1.8f, 0.55f, 0.05f}, 2.0f);
    }
    dxgwriter::TModelDesc model;
    model.Nodes = {{"startgate"}};
    for (int i = 0; i < 6; ++i)
    {
        dxgwriter::TNodeDesc node;
        node.Name = "g0" + std::to_string(i);
        node.Parent = 0;
        node.Local = MatrixTranslation(-5.8f + float(i) * 1.95f, 0.05f, 0.0f);
        model.Nodes.push_back(node);
    }
    model.Materials = {"gateframe.dxm", "gatebar.dxm"};
    model.SubMeshes = {frame.SubMesh(0), bars.SubMesh(1)};
    return model;
}

// A sky cube: every quad one texture, a strip over the whole picture with the colours of
// its top and bottom edges. Sides fade from the zenith colour above to the horizon colour
// at the horizon and to a ground haze below; the top holds the zenith colour.
std::vector<uint8_t> SkyFile(QRgb zenith, QRgb horizon, QRgb haze)
{
    const auto mix = [](QRgb a, QRgb b, float t)
    {
        t = std::clamp(t, 0.0f, 1.0f);
        const auto c = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
        return uint32_t(c(qRed(a), qRed(b)) << 16 | c(qGreen(a), qGreen(b)) << 8 |
                        c(qBlue(a), qBlue(b)));
    };
    // The colour at a height of the box (sides run from 1800 down to -1400).
    const auto at = [&](float y)
    {
        if (y >= 0.0f)
            return mix(horizon, zenith, std::pow(y / 1800.0f, 0.6f));
        return mix(horizon, haze, -y / 600.0f);
    };
    std::vector<TSkyTextureRecord> records;
    for (int q = 0; q < 80; ++q)
    {
        uint32_t top, bottom;
        if (q < 64)
        {
            const int row = (q % 16) / 4; // from the top row down
            top = at(1800.0f - 800.0f * float(row));
            bottom = at(1800.0f - 800.0f * float(row + 1));
        }
        else
            top = bottom = mix(zenith, zenith, 0.0f);
        TSkyTextureRecord r;
        r.Points = {{0, 0}, {128, 0}, {0, 128}, {128, 128}};
        r.Colours = {top, top, bottom, bottom};
        records.push_back(r);
    }
    return WriteSkyFile(records);
}
} // namespace

bool WriteSampleModels(const std::string& folder, std::string& error)
{
    const std::string dir = IncludeTrailingSlash(folder);
    if (!ForceDirectories(dir))
    {
        error = "cannot create " + dir;
        return false;
    }
    const struct
    {
        const char* Name;
        dxgwriter::TModelDesc Model;
        TColMesh Collision;
    } models[] = {{HayBale, HayBaleModel(), HayBaleCollision()},
                  {TyreStack, TyreStackModel(), TyreStackCollision()},
                  {Banner, BannerModel(), BannerCollision()},
                  {StartGate, StartGateModel(), StartGateCollision()}};
    // Each model with its collision shape beside it, found by the model's name.
    for (const auto& m : models)
        if (!WriteFile(dir, m.Name, dxgwriter::WriteDxg(m.Model), error) ||
            !WriteFile(dir, ChangeFileExt(m.Name, ".col"), colfile::Write(m.Collision), error))
            return false;
    const struct
    {
        const char* Name;
        TShaderPass Pass;
    } materials[] = {{"haybale.dxm", Pass("haybale.tga", false)},
                     {"tyre.dxm", Pass("tyre.tga", false)},
                     {"bannerpost.dxm", Pass("metal.tga", false)},
                     {"bannercloth.dxm", Pass("bannercloth.tga", true)},
                     {"gateframe.dxm", Pass("metal.tga", false)},
                     {"gatebar.dxm", Pass("gatebar.tga", false)}};
    for (const auto& m : materials)
        if (!WriteFile(dir, m.Name, dxgwriter::WriteDxm({m.Pass}), error))
            return false;
    return WriteTexture(dir, "haybale.dxt", Picture(64, Straw), error) &&
           WriteTexture(dir, "tyre.dxt", Picture(64, Rubber), error) &&
           WriteTexture(dir, "metal.dxt", Picture(32, Metal), error) &&
           WriteTexture(dir, "bannercloth.dxt", Picture(128, Cloth), error) &&
           WriteTexture(dir, "gatebar.dxt", Picture(32, GateBar), error) &&
           WriteTexture(dir, DetailTexture, Picture(DetailSize, Detail), error) &&
           WriteFile(dir, "sky01.dx.cub",
                     SkyFile(qRgb(52, 104, 196), qRgb(186, 206, 228), qRgb(150, 160, 150)),
                     error) &&
           WriteFile(dir, "sky02.dx.cub",
                     SkyFile(qRgb(40, 46, 96), qRgb(236, 150, 80), qRgb(90, 70, 60)), error);
}
} // namespace samples
