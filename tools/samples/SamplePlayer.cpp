#include "SamplePlayer.h"
#include "SampleMesh.h"

#include "archive/KexIniFile.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "core/Streams.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

namespace samples
{
namespace
{
TVector3f Cross(const TVector3f& a, const TVector3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const TVector3f& a, const TVector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Two unit vectors square to axis (itself made unit): the first as close to hint as that
// allows.
void Frame(const TVector3f& axis, const TVector3f& hint, TVector3f& d, TVector3f& s, TVector3f& t)
{
    d = Vec3Normalize(axis);
    s = Vec3Normalize(hint - d * Dot(hint, d));
    t = Cross(s, d);
}

// A box from a to b: halfWidth to either side along hint, halfDepth across both.
void Beam(TMeshBuilder& mesh, const TVector3f& a, const TVector3f& b, float halfWidth,
          float halfDepth, const TVector3f& hint = {1, 0, 0})
{
    TVector3f d, s, t;
    Frame(b - a, hint, d, s, t);
    const TVector3f sw = s * halfWidth, td = t * halfDepth;
    const auto at = [&](const TVector3f& end, float i, float j) { return end + sw * i + td * j; };
    mesh.Quad(at(a, -1, 1), at(a, 1, 1), at(b, -1, 1), at(b, 1, 1), t);
    mesh.Quad(at(a, 1, -1), at(a, -1, -1), at(b, 1, -1), at(b, -1, -1), t * -1.0f);
    mesh.Quad(at(a, 1, 1), at(a, 1, -1), at(b, 1, 1), at(b, 1, -1), s);
    mesh.Quad(at(a, -1, -1), at(a, -1, 1), at(b, -1, -1), at(b, -1, 1), s * -1.0f);
    mesh.Quad(at(b, -1, 1), at(b, 1, 1), at(b, -1, -1), at(b, 1, -1), d);
    mesh.Quad(at(a, -1, -1), at(a, 1, -1), at(a, -1, 1), at(a, 1, 1), d * -1.0f);
}

// An open tube from a to b, sides segments round; the texture wraps uWraps times.
void Tube(TMeshBuilder& mesh, const TVector3f& a, const TVector3f& b, float radius, int sides,
          float uWraps = 1.0f)
{
    TVector3f d, s, t;
    Frame(b - a,
          std::abs(b.y - a.y) > std::abs(b.x - a.x) ? TVector3f{1, 0, 0} : TVector3f{0, 1, 0}, d, s,
          t);
    const auto base = uint16_t(mesh.Vertices.size());
    for (int i = 0; i <= sides; ++i)
    {
        const float angle = 2.0f * Pi * float(i) / float(sides);
        const TVector3f n = s * std::cos(angle) + t * std::sin(angle);
        const float u = float(i) / float(sides) * uWraps;
        mesh.Vertices.push_back({a + n * radius, n, u, 1.0f});
        mesh.Vertices.push_back({b + n * radius, n, u, 0.0f});
    }
    mesh.Join(base);
    for (int i = 0; i <= sides; ++i)
    {
        mesh.Strip.push_back(uint16_t(base + 2 * i));
        mesh.Strip.push_back(uint16_t(base + 2 * i + 1));
    }
}

// A flat ring round centre facing along normal, between the two radii (a disc for inner 0).
void Disc(TMeshBuilder& mesh, const TVector3f& centre, const TVector3f& normal, float inner,
          float outer, int sides)
{
    TVector3f d, s, t;
    Frame(normal, std::abs(normal.y) > 0.9f ? TVector3f{1, 0, 0} : TVector3f{0, 1, 0}, d, s, t);
    const auto base = uint16_t(mesh.Vertices.size());
    for (int i = 0; i <= sides; ++i)
    {
        const float angle = 2.0f * Pi * float(i) / float(sides);
        const float c = std::cos(angle), sn = std::sin(angle);
        const TVector3f r = s * c + t * sn;
        mesh.Vertices.push_back({centre + r * outer, d, 0.5f + 0.5f * c, 0.5f + 0.5f * sn});
        mesh.Vertices.push_back({centre + r * inner, d, 0.5f + 0.5f * c * inner / outer,
                                 0.5f + 0.5f * sn * inner / outer});
    }
    mesh.Join(base);
    for (int i = 0; i <= sides; ++i)
    {
        mesh.Strip.push_back(uint16_t(base + 2 * i));
        mesh.Strip.push_back(uint16_t(base + 2 * i + 1));
    }
}

// A sphere of stacks bands and slices segments; u runs round it, v from the top down.
void Sphere(TMeshBuilder& mesh, const TVector3f& centre, float radius, int stacks, int slices)
{
    for (int k = 0; k < stacks; ++k)
    {
        const auto base = uint16_t(mesh.Vertices.size());
        for (int i = 0; i <= slices; ++i)
        {
            const float around = 2.0f * Pi * float(i) / float(slices);
            for (int edge = 0; edge < 2; ++edge)
            {
                const float v = float(k + edge) / float(stacks);
                const float down = Pi * v;
                const TVector3f n{std::sin(down) * std::sin(around), std::cos(down),
                                  std::sin(down) * std::cos(around)};
                mesh.Vertices.push_back({centre + n * radius, n, float(i) / float(slices), v});
            }
        }
        mesh.Join(base);
        for (int i = 0; i <= slices; ++i)
        {
            mesh.Strip.push_back(uint16_t(base + 2 * i));
            mesh.Strip.push_back(uint16_t(base + 2 * i + 1));
        }
    }
}

// The meshes of one model by material, each vertex moved by one node. Parts are made in the
// model's frame and stored in the frame of their node (every node here only moves), as the
// skinning transforms them by the node's world matrix.
class TSkinnedModel
{
public:
    explicit TSkinnedModel(size_t materials) : FMeshes(materials), FBlend(materials) {}

    void AddNode(const std::string& name, int32_t parent, const TVector3f& at)
    {
        dxgwriter::TNodeDesc node;
        node.Name = name;
        node.Parent = parent;
        const TVector3f local = parent < 0 ? at : at - FAt[size_t(parent)];
        node.Local = MatrixTranslation(local.x, local.y, local.z);
        Model.Nodes.push_back(node);
        FAt.push_back(at);
    }
    // Adds what make builds (in the model's frame) to material's mesh, moved by node.
    template <typename TMake> void Part(size_t material, uint8_t node, TMake make)
    {
        TMeshBuilder& mesh = FMeshes[material];
        const size_t first = mesh.Vertices.size();
        make(mesh);
        for (size_t i = first; i < mesh.Vertices.size(); ++i)
            mesh.Vertices[i].Position = mesh.Vertices[i].Position - FAt[node];
        FBlend[material].resize(mesh.Vertices.size(), node);
    }
    // The sub-meshes with their bone groups: each sub-mesh's palette is the nodes it uses,
    // in index order, and its blend indices count from 0 in its own palette (the groups
    // follow one another in the model's bone table).
    dxgwriter::TModelDesc Finish()
    {
        for (size_t m = 0; m < FMeshes.size(); ++m)
        {
            std::vector<uint8_t> palette = FBlend[m];
            std::sort(palette.begin(), palette.end());
            palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
            auto sub = FMeshes[m].SubMesh(uint32_t(m), TDXGmodel::FlagBlendIndex);
            for (uint8_t node : FBlend[m])
                sub.BlendIndices.push_back(uint8_t(
                    std::lower_bound(palette.begin(), palette.end(), node) - palette.begin()));
            Model.SubMeshes.push_back(sub);
            Model.BoneGroups.push_back(palette);
        }
        Model.BoneMode = 0x8000;
        return Model;
    }

    dxgwriter::TModelDesc Model;

private:
    std::vector<TVector3f> FAt; // each node's place in the model's frame
    std::vector<TMeshBuilder> FMeshes;
    std::vector<std::vector<uint8_t>> FBlend;
};

// ---- The quad bike ----------------------------------------------------------------------

// Chassis frame: +z forward, +y up, +x right, standing on y = 0.
constexpr float WheelRadius = 0.5f, WheelHalfWidth = 0.15f, HubRadius = 0.22f;
const TVector3f WheelAt[4] = {
    {-0.8f, 0.5f, 1.6f}, {0.8f, 0.5f, 1.6f}, {-0.8f, 0.5f, -1.5f}, {0.8f, 0.5f, -1.5f}};
const char* const WheelNode[4] = {"wheelleftfront", "wheelrightfront", "wheelleftrear",
                                  "wheelrightrear"};
// Each wheel hangs from a suspension node at its place, which the suspension animation moves
// up and down; the wheel node itself turns with the steering and rolls.
const char* const SuspensionNode[4] = {"suspleftfront", "susprightfront", "suspleftrear",
                                       "susprightrear"};
constexpr uint8_t FirstSuspensionNode = 2, FirstWheelNode = 6;
const TVector3f HandlebarsAt{0.0f, 1.35f, 0.75f};
// The bar's grips, in the handlebars' frame: where the rider's hands go.
constexpr float GripY = 0.2f, GripInner = 0.37f, GripOuter = 0.53f;

enum : size_t
{
    QuadPaint,
    QuadFrame,
    QuadTyre
};

dxgwriter::TModelDesc QuadBodyModel()
{
    TSkinnedModel quad(3);
    quad.AddNode("chassis", -1, {});
    quad.AddNode("handlebars", 0, HandlebarsAt);
    for (int w = 0; w < 4; ++w)
        quad.AddNode(SuspensionNode[w], 0, WheelAt[w]);
    for (int w = 0; w < 4; ++w)
    {
        quad.AddNode(WheelNode[w], FirstSuspensionNode + w, WheelAt[w]);
        quad.Model.Nodes[size_t(FirstWheelNode + w)].ScaleVector =
            TVector3f{WheelHalfWidth, WheelRadius, WheelRadius};
    }

    quad.Part(QuadPaint, 0,
              [](TMeshBuilder& m)
              {
                  m.Box({-1.0f, 1.02f, 1.05f}, {1.0f, 1.12f, 2.15f});   // front fender
                  m.Box({-1.0f, 1.02f, -2.05f}, {1.0f, 1.12f, -0.95f}); // rear fender
                  m.Box({-0.4f, 0.75f, 1.0f}, {0.4f, 1.05f, 2.1f});     // nose
                  m.Box({-0.38f, 0.7f, -0.9f}, {0.38f, 1.02f, 1.0f});   // side panels
                  m.Box({-0.28f, 1.02f, 0.2f}, {0.28f, 1.28f, 0.85f});  // fuel tank
              });
    quad.Part(QuadFrame, 0,
              [](TMeshBuilder& m)
              {
                  for (float x : {-0.25f, 0.25f})
                      Beam(m, {x, 0.45f, -1.8f}, {x, 0.45f, 1.9f}, 0.04f, 0.04f);
                  m.Box({-0.3f, 0.4f, -0.5f}, {0.3f, 0.75f, 0.6f});     // engine
                  m.Box({-0.24f, 1.02f, -0.95f}, {0.24f, 1.2f, 0.2f});  // seat
                  m.Box({0.38f, 0.48f, -0.45f}, {0.62f, 0.53f, 0.25f}); // footrests
                  m.Box({-0.62f, 0.48f, -0.45f}, {-0.38f, 0.53f, 0.25f});
              });
    // The suspension arms and axle stubs travel with their wheels.
    for (int w = 0; w < 4; ++w)
        quad.Part(QuadFrame, uint8_t(FirstSuspensionNode + w),
                  [w](TMeshBuilder& m)
                  {
                      const TVector3f at = WheelAt[w];
                      Beam(m, {at.x * 0.3f, at.y, at.z}, {at.x * 0.8f, at.y, at.z}, 0.04f, 0.04f,
                           {0, 1, 0});
                  });
    // The steering column turns with the handlebars.
    quad.Part(
        QuadFrame, 1,
        [](TMeshBuilder& m) {
            Beam(m, HandlebarsAt + TVector3f{0, -0.55f, -0.15f}, HandlebarsAt, 0.035f, 0.035f);
        });
    for (int w = 0; w < 4; ++w)
    {
        const TVector3f at = WheelAt[w];
        const TVector3f side{WheelHalfWidth, 0, 0};
        const auto wheel = uint8_t(FirstWheelNode + w);
        quad.Part(QuadTyre, wheel,
                  [&](TMeshBuilder& m)
                  {
                      Tube(m, at - side, at + side, WheelRadius, 20, 6.0f);
                      Disc(m, at + side, {1, 0, 0}, HubRadius, WheelRadius, 20);
                      Disc(m, at - side, {-1, 0, 0}, HubRadius, WheelRadius, 20);
                  });
        quad.Part(QuadFrame, wheel,
                  [&](TMeshBuilder& m)
                  {
                      const TVector3f in{WheelHalfWidth - 0.03f, 0, 0};
                      Disc(m, at + in, {1, 0, 0}, 0.0f, HubRadius, 10);
                      Disc(m, at - in, {-1, 0, 0}, 0.0f, HubRadius, 10);
                  });
    }
    quad.Model.Materials = {"atv_body.dxm", "atv_frame.dxm", "atv_tyre.dxm"};
    return quad.Finish();
}

// The handlebars, placed at the body's "handlebars" node: a bar on two risers with grips.
dxgwriter::TModelDesc QuadBarsModel()
{
    TSkinnedModel bars(2);
    bars.AddNode("bars", -1, {});
    bars.Part(0, 0,
              [](TMeshBuilder& m)
              {
                  m.Box({-0.08f, -0.03f, -0.05f}, {0.08f, 0.05f, 0.05f}); // clamp
                  for (float x : {-0.1f, 0.1f})
                      Beam(m, {x, 0.0f, 0.0f}, {x * 1.4f, GripY, -0.02f}, 0.02f, 0.02f);
                  Tube(m, {-GripInner, GripY, -0.02f}, {GripInner, GripY, -0.02f}, 0.022f, 8);
              });
    bars.Part(1, 0,
              [](TMeshBuilder& m)
              {
                  for (float side : {-1.0f, 1.0f})
                  {
                      const TVector3f a{side * GripInner, GripY, -0.02f};
                      const TVector3f b{side * GripOuter, GripY, -0.02f};
                      Tube(m, a, b, 0.035f, 10, 2.0f);
                      Disc(m, b, {side, 0, 0}, 0.0f, 0.035f, 10);
                  }
              });
    bars.Model.Materials = {"atv_frame.dxm", "atv_tyre.dxm"};
    return bars.Finish();
}

// ---- The rider ---------------------------------------------------------------------------

// The rider's joints in the vehicle's frame, sitting on the seat with his hands on the grips
// and his feet on the footrests.
const TVector3f Pelvis{0.0f, 1.3f, -0.2f}, SpineAt{0.0f, 1.38f, -0.17f}, Neck{0.0f, 1.86f, 0.1f},
    HeadAt{0.0f, 1.93f, 0.13f};

struct TSide
{
    TVector3f Shoulder, Elbow, Hand, Hip, Knee, Ankle;
};
TSide Side(float x) // x: -1 left, 1 right
{
    return {{0.22f * x, 1.8f, 0.06f},
            {0.38f * x, 1.6f, 0.38f},
            {(GripInner + GripOuter) * 0.5f * x, HandlebarsAt.y + GripY, HandlebarsAt.z - 0.02f},
            {0.13f * x, 1.26f, -0.15f},
            {0.32f * x, 1.12f, 0.3f},
            {0.48f * x, 0.62f, 0.02f}};
}

enum : size_t
{
    RiderSuit,
    RiderHelmet
};

enum : uint8_t
{
    NodePelvis,
    NodeSpine,
    NodeHead,
    NodeArmL,
    NodeForearmL,
    NodeArmR,
    NodeForearmR,
    NodeThighL,
    NodeShinL,
    NodeThighR,
    NodeShinR
};

dxgwriter::TModelDesc RiderModel()
{
    const TSide left = Side(-1.0f), right = Side(1.0f);
    TSkinnedModel rider(2);
    rider.AddNode("pelvis", -1, Pelvis);
    rider.AddNode("spine", NodePelvis, SpineAt);
    rider.AddNode("head", NodeSpine, HeadAt);
    rider.AddNode("arm_l", NodeSpine, left.Shoulder);
    rider.AddNode("forearm_l", NodeArmL, left.Elbow);
    rider.AddNode("arm_r", NodeSpine, right.Shoulder);
    rider.AddNode("forearm_r", NodeArmR, right.Elbow);
    rider.AddNode("thigh_l", NodePelvis, left.Hip);
    rider.AddNode("shin_l", NodeThighL, left.Knee);
    rider.AddNode("thigh_r", NodePelvis, right.Hip);
    rider.AddNode("shin_r", NodeThighR, right.Knee);

    rider.Part(RiderSuit, NodePelvis,
               [](TMeshBuilder& m) {
                   m.Box({-0.18f, 1.2f, -0.32f}, {0.18f, 1.42f, -0.05f});
               });
    rider.Part(RiderSuit, NodeSpine,
               [](TMeshBuilder& m)
               {
                   Beam(m, SpineAt, Neck, 0.2f, 0.12f);
                   Beam(m, Neck + TVector3f{0, -0.04f, 0}, HeadAt, 0.05f, 0.05f); // neck
               });
    rider.Part(RiderHelmet, NodeHead,
               [](TMeshBuilder& m) {
                   Sphere(m, HeadAt + TVector3f{0, 0.13f, 0.02f}, 0.16f, 6, 12);
               });
    const struct
    {
        const TSide& Side;
        uint8_t Arm, Forearm, Thigh, Shin;
        float X;
    } sides[] = {{left, NodeArmL, NodeForearmL, NodeThighL, NodeShinL, -1.0f},
                 {right, NodeArmR, NodeForearmR, NodeThighR, NodeShinR, 1.0f}};
    for (const auto& s : sides)
    {
        const TSide& j = s.Side;
        rider.Part(RiderSuit, s.Arm,
                   [&](TMeshBuilder& m) { Beam(m, j.Shoulder, j.Elbow, 0.065f, 0.065f); });
        rider.Part(RiderSuit, s.Forearm,
                   [&](TMeshBuilder& m)
                   {
                       Beam(m, j.Elbow, j.Hand, 0.055f, 0.055f);
                       m.Box(j.Hand - TVector3f{0.06f, 0.05f, 0.05f},
                             j.Hand + TVector3f{0.06f, 0.05f, 0.05f});
                   });
        rider.Part(RiderSuit, s.Thigh,
                   [&](TMeshBuilder& m) { Beam(m, j.Hip, j.Knee, 0.085f, 0.085f); });
        rider.Part(
            RiderSuit, s.Shin,
            [&](TMeshBuilder& m)
            {
                Beam(m, j.Knee, j.Ankle, 0.065f, 0.065f);
                const float x0 = s.X * 0.4f, x1 = s.X * 0.56f;
                m.Box({std::min(x0, x1), 0.53f, -0.08f}, {std::max(x0, x1), 0.66f, 0.2f}); // boot
            });
    }
    rider.Model.Materials = {"rider_suit.dxm", "rider_helmet.dxm"};
    return rider.Finish();
}

// ---- Textures ----------------------------------------------------------------------------

QRgb Paint(int x, int y) // a plain body colour
{
    const int n = int(Hash(uint32_t(x), uint32_t(y), 11) % 10);
    return qRgb(196 + n, 200 + n, 208 + n);
}
QRgb RedPaint(int x, int y)
{
    const int n = int(Hash(uint32_t(x), uint32_t(y), 12) % 12);
    const bool stripe = y % 32 >= 12 && y % 32 < 16;
    return stripe ? qRgb(240, 240, 240) : qRgb(190 + n, 24 + n / 2, 20 + n / 2);
}
QRgb DarkFrame(int x, int y)
{
    const int n = int(Hash(uint32_t(x / 2), uint32_t(y), 13) % 16);
    return qRgb(44 + n, 46 + n, 50 + n);
}
QRgb Knobbly(int x, int y) // tread blocks across the tyre
{
    const bool block = (y / 6) % 2 == 0 && (x / 8 + (y / 12)) % 2 == 0;
    const int n = int(Hash(uint32_t(x), uint32_t(y), 14) % 10);
    const int v = block ? 46 : 22;
    return qRgb(v + n, v + n, v + n + 2);
}
QRgb Suit(int x, int y)
{
    const int n = int(Hash(uint32_t(x), uint32_t(y), 15) % 10);
    return (x / 16) % 4 == 1 ? qRgb(200, 200, 210) : qRgb(30 + n, 50 + n, 120 + n);
}
QRgb RaceSuit(int x, int y)
{
    const int n = int(Hash(uint32_t(x), uint32_t(y), 16) % 10);
    return (x / 16) % 4 == 1 ? qRgb(20 + n, 20 + n, 20 + n) : qRgb(235, 120 + n, 20);
}
QRgb Helmet(int x, int y) // u round the head, v from the top: a visor at the front
{
    const int n = int(Hash(uint32_t(x), uint32_t(y), 17) % 8);
    if (y > 24 && y < 38 && (x < 12 || x > 52))
        return qRgb(20, 24, 30);
    if (x >= 28 && x < 36 && y < 32)
        return qRgb(210, 30, 30);
    return qRgb(236 + n, 236 + n, 232 + n);
}

// The dial's angle for a fraction of full scale: from the lower left (0) clockwise over the
// top to the lower right (1), 220 degrees; 0 points up, clockwise positive on the screen.
double DialAngle(double fraction)
{
    return (-110.0 + 220.0 * fraction) * double(Pi) / 180.0;
}

// A digit as seven strokes in a w x h box at (x, y): fonts differ between machines, strokes
// do not.
void Digit(QPainter& p, int digit, double x, double y, double w, double h)
{
    // Segments a b c d e f g, as bits of each digit.
    static const std::array<uint8_t, 10> segments = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                     0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const QPointF tl(x, y), tr(x + w, y), ml(x, y + h / 2), mr(x + w, y + h / 2), bl(x, y + h),
        br(x + w, y + h);
    const QLineF lines[7] = {{tl, tr}, {tr, mr}, {mr, br}, {bl, br}, {ml, bl}, {tl, ml}, {ml, mr}};
    for (int s = 0; s < 7; ++s)
        if (segments[size_t(digit)] & (1 << s))
            p.drawLine(lines[s]);
}

// 128 x 128: a dark face inside a light rim, ticks every 5 over the 220 degrees (longer every
// 10, with a number every 20, up to 100), the last fifth red; clear outside the rim.
QImage DialFace()
{
    constexpr int size = 128;
    constexpr double c = size / 2.0;
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 212, 218));
    p.drawEllipse(QPointF(c, c), c - 1.0, c - 1.0);
    p.setBrush(QColor(18, 20, 26));
    p.drawEllipse(QPointF(c, c), c - 5.0, c - 5.0);
    // The red zone.
    QPen red(QColor(200, 30, 30), 4.0);
    red.setCapStyle(Qt::FlatCap);
    p.setPen(red);
    p.setBrush(Qt::NoBrush);
    const double r = c - 9.0;
    // Qt measures arcs counter-clockwise from 3 o'clock in sixteenths of a degree.
    const auto qtAngle = [](double fraction) { return 90.0 - (-110.0 + 220.0 * fraction); };
    p.drawArc(QRectF(c - r, c - r, 2 * r, 2 * r), int(std::lround(qtAngle(0.8) * 16)),
              int(std::lround((qtAngle(1.0) - qtAngle(0.8)) * 16)));
    for (int tick = 0; tick <= 20; ++tick)
    {
        const double a = DialAngle(tick / 20.0);
        const double outer = c - 7.0, inner = outer - (tick % 2 == 0 ? 10.0 : 5.0);
        p.setPen(QPen(QColor(240, 240, 240), tick % 2 == 0 ? 2.0 : 1.0));
        p.drawLine(QPointF(c + inner * std::sin(a), c - inner * std::cos(a)),
                   QPointF(c + outer * std::sin(a), c - outer * std::cos(a)));
    }
    p.setPen(QPen(QColor(240, 240, 240), 1.3));
    for (int value = 0; value <= 100; value += 20)
    {
        const double a = DialAngle(value / 100.0);
        const double at = c - 30.0;
        const std::string text = std::to_string(value);
        constexpr double w = 5.0, h = 9.0, gap = 2.5;
        const double width = double(text.size()) * (w + gap) - gap;
        double x = c + at * std::sin(a) - width / 2, y = c - at * std::cos(a) - h / 2;
        for (char ch : text)
        {
            Digit(p, ch - '0', x, y, w, h);
            x += w + gap;
        }
    }
    return image;
}

// 16 x 64: a needle pointing up from its pivot at (8, 60), with a short tail and a round cap
// over the pivot; clear elsewhere.
QImage DialNeedle()
{
    QImage image(16, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 90, 20));
    QPainterPath needle;
    needle.moveTo(7.0, 3.0);
    needle.lineTo(9.0, 3.0);
    needle.lineTo(10.5, 60.0);
    needle.lineTo(9.0, 63.5);
    needle.lineTo(7.0, 63.5);
    needle.lineTo(5.5, 60.0);
    needle.closeSubpath();
    p.drawPath(needle);
    p.setBrush(QColor(60, 60, 66));
    p.drawEllipse(QPointF(8.0, 60.0), 3.5, 3.5);
    return image;
}

// ---- Lists and descriptions --------------------------------------------------------------

std::vector<uint8_t> Text(TKexIniFile& file)
{
    file.SpaceSections();
    TMemoryStream out;
    file.SaveToStream(out);
    return out.TakeBytes();
}

// A sub-assembly list naming the description, its sub-assemblies (placement node, model)
// and one material substitution.
std::vector<uint8_t> SubAssemblyList(const std::string& description,
                                     const std::vector<std::pair<std::string, std::string>>& parts,
                                     const std::string& material, const std::string& replacement)
{
    TKexIniFile file;
    file.WriteString("Objects", "MCF", description);
    file.WriteInteger("Objects", "NumberOfSubObjects", int32_t(parts.size()));
    for (size_t k = 0; k < parts.size(); ++k)
    {
        const std::string section = "SubObject" + std::to_string(k + 1);
        file.WriteString(section, "SLT", parts[k].second);
        file.WriteString(section, "Placement", parts[k].first);
    }
    file.WriteString("Material Changes", material, replacement);
    return Text(file);
}

// An animated-model description: the model file is modelList with ".dxg" for its extension.
std::vector<uint8_t> Description(const std::string& modelList)
{
    TKexIniFile file;
    file.WriteString("General Info", "SLTfile", modelList);
    return Text(file);
}
} // namespace

bool WriteSamplePlayer(const std::string& programFolder, std::string& error)
{
    std::string dir;
    if (!ModelsFolder(programFolder, dir, error))
        return false;
    const struct
    {
        const char* Name;
        std::vector<uint8_t> Bytes;
    } files[] = {
        {QuadBody, dxgwriter::WriteDxg(QuadBodyModel())},
        {QuadBars, dxgwriter::WriteDxg(QuadBarsModel())},
        {RiderBody, dxgwriter::WriteDxg(RiderModel())},
        {QuadList,
         SubAssemblyList(QuadDescription, {{"handlebars", QuadBars}}, "atv_body", "atv_body_red")},
        {QuadDescription, Description("ATV_Quad_body.slt")},
        {RiderList, SubAssemblyList("Rider.mcf", {}, "rider_suit", "rider_suit_race")},
        {RiderDescription, Description("ATV_Rider_body.slt")},
        {"atv_body.dxm", dxgwriter::WriteDxm({Pass("atv_body.tga", false)})},
        {"atv_body_red.dxm", dxgwriter::WriteDxm({Pass("atv_body_red.tga", false)})},
        {"atv_frame.dxm", dxgwriter::WriteDxm({Pass("atv_frame.tga", false)})},
        {"atv_tyre.dxm", dxgwriter::WriteDxm({Pass("atv_tyre.tga", false)})},
        {"rider_suit.dxm", dxgwriter::WriteDxm({Pass("rider_suit.tga", false)})},
        {"rider_suit_race.dxm", dxgwriter::WriteDxm({Pass("rider_suit_race.tga", false)})},
        {"rider_helmet.dxm", dxgwriter::WriteDxm({Pass("rider_helmet.tga", false)})},
    };
    for (const auto& f : files)
        if (!WriteFile(dir, f.Name, f.Bytes, error))
            return false;
    return WriteTexture(dir, "atv_body.dxt", Picture(64, Paint), error) &&
           WriteTexture(dir, "atv_body_red.dxt", Picture(64, RedPaint), error) &&
           WriteTexture(dir, "atv_frame.dxt", Picture(32, DarkFrame), error) &&
           WriteTexture(dir, "atv_tyre.dxt", Picture(64, Knobbly), error) &&
           WriteTexture(dir, "rider_suit.dxt", Picture(64, Suit), error) &&
           WriteTexture(dir, "rider_suit_race.dxt", Picture(64, RaceSuit), error) &&
           WriteTexture(dir, "rider_helmet.dxt", Picture(64, Helmet), error) &&
           WriteTexture(dir, SpeedoFace, DialFace(), error) &&
           WriteTexture(dir, SpeedoNeedle, DialNeedle(), error);
}
} // namespace samples
