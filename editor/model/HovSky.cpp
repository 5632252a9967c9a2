/*
 * Builds the sky box geometry and turns a sky file's texture records into images. LoadFromMemory
 * skips the header and reads at most one record per quad with ReadRecord. Rasterise draws each
 * record's vertices as a triangle strip of TStripTriangle fills into a 129 x 129 picture and keeps
 * its top-left 128 x 128. BuildGeometry calls FillFace five times, relying on FaceState to step
 * through the four sides and then the top, and then writes six indices per quad. Each change to
 * textures or geometry raises FVersion, and WriteSkyFile produces the layout that ReadRecord
 * expects.
 */
#include "model/HovSky.h"

#include "core/Streams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Checked at offset 4 of each record header, and RecordMagic2 at offset 14; together they decide
// whether ReadRecord reads the record or skips it.
constexpr uint32_t RecordMagic = 521;
constexpr uint16_t RecordMagic2 = 548;
// A record is a 16-byte header, then an 18-byte point header with the vertex count at offset 14,
// then 2 bytes per vertex, then 4 bytes per colour.
constexpr int64_t RecordHeaderSize = 16;
constexpr int64_t PointHeaderSize = 18;
// A record always stores the colours of its first two vertices, whatever its vertex count.
constexpr uint64_t MinColourCount = 2;
// The picture a record is drawn into; the texture drops its last row and column.
constexpr int PictureSide = 129;
constexpr int TextureSide = 128;
// Every quad maps the texture from 0.008 to 0.992 rather than from 0 to 1.
constexpr float UvLow = 0.008f;
constexpr float UvHigh = 1.0f - UvLow;
constexpr int SideCount = 4;
constexpr int QuadsPerRow = 4;
// What a file header of our own starts with (the game does not look at the header).
constexpr char HeaderTag[] = "BrakkenTiv sky";

// Copies the bytes, so the pointer needs no alignment; the value is in host byte order.
uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t Get16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Put32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

void Put16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

enum class TRecordRead
{
    Texture, // a record was read
    Skipped, // wrong header values: its 16 header bytes were consumed
    End,     // the data ends inside the record
};

// Returns End whenever the bytes left cannot hold the next part, and touches record only after
// every size check has passed, so a truncated record is never half filled.
TRecordRead ReadRecord(TReadBuffer& in, TSkyTextureRecord& record)
{
    if (in.Remaining() < RecordHeaderSize)
        return TRecordRead::End;
    const uint8_t* header = in.Current();
    const bool valid = Get32(header + 4) == RecordMagic && Get16(header + 14) == RecordMagic2;
    // The header is consumed before the check, so after Skipped the caller goes on at the next 16
    // bytes.
    in.Seek(RecordHeaderSize, TSeekOrigin::Current);
    if (!valid)
        return TRecordRead::Skipped;
    if (in.Remaining() < PointHeaderSize)
        return TRecordRead::End;
    const uint32_t count = Get32(in.Current() + 14);
    in.Seek(PointHeaderSize, TSeekOrigin::Current);
    // A record with 0 or 1 vertices still stores two colours. For example, count 1 needs 2 + 4 * 2
    // = 10 bytes after the point header, and only the first colour is kept.
    const uint64_t colours = std::max<uint64_t>(count, MinColourCount);
    // Computed in 64 bits so a huge count cannot wrap the size check.
    if (uint64_t(in.Remaining()) < 2 * uint64_t(count) + 4 * colours)
        return TRecordRead::End;
    const uint8_t* p = in.Current();
    record.Points.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        record.Points[i] = {p[2 * i], p[2 * i + 1]};
    p += 2 * uint64_t(count);
    record.Colours.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        record.Colours[i] = Get32(p + 4 * uint64_t(i));
    // Also steps over any colours that were not kept, which lands on the next record.
    in.Seek(int64_t(2 * uint64_t(count) + 4 * colours), TSeekOrigin::Current);
    return TRecordRead::Texture;
}

struct TPixel
{
    int x = 0;
    int y = 0;
    friend bool operator==(const TPixel&, const TPixel&) = default;
};

// The 2D cross product in 64 bits: its sign tells which side of a the vector b lies on, and it is
// zero when the two are parallel.
int64_t Cross(int ax, int ay, int bx, int by)
{
    return int64_t(ax) * by - int64_t(ay) * bx;
}

double Distance(double ax, double ay, double bx, double by)
{
    return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

// v rounded to the nearest whole number, halves upwards (without a library call per pixel).
double RoundHalfUp(double v)
{
    // Adding 0.5 and truncating rounds non-negative values up. For negative values truncation goes
    // towards zero, so a result above up is stepped down: -2.7 gives up -2.2, whole -2, result -3;
    // -2.5 gives up -2.0 and result -2.
    const double up = v + 0.5;
    const double whole = double(int64_t(up));
    return whole > up ? whole - 1 : whole;
}

// From x towards y by t (0..1), each of the three channels rounded (halves upwards).
uint32_t Blend(uint32_t x, uint32_t y, double t)
{
    uint32_t out = 0;
    // Only the low three bytes are blended; the result's top byte stays zero.
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const double from = double((x >> shift) & 0xFF);
        const double to = double((y >> shift) & 0xFF);
        const double v = RoundHalfUp((1.0 - t) * from + t * to);
        // Clamped before the cast so a result outside 0..255 cannot wrap the channel.
        out |= uint32_t(std::clamp(v, 0.0, 255.0)) << shift;
    }
    return out;
}

// One triangle of a strip with the colours of its corners: a is the newest vertex, b the one
// before it, c the oldest.
class TStripTriangle
{
public:
    // Colours are cut to 24 bits, so the flat-colour test and the blends ignore the top byte.
    // FEdgeLength is the length of edge b–c, against which ColourAt measures where q falls.
    TStripTriangle(TPixel a, TPixel b, TPixel c, uint32_t ca, uint32_t cb, uint32_t cc)
        : FA(a), FB(b), FC(c), FCa(ca & 0xFFFFFF), FCb(cb & 0xFFFFFF), FCc(cc & 0xFFFFFF),
          FEdgeLength(Distance(b.x, b.y, c.x, c.y))
    {
    }

    // Fills every picture pixel inside the triangle or on its edges. A triangle with two
    // equal corners, or with no area, fills nothing.
    void Fill(std::vector<uint32_t>& picture) const
    {
        if (FA == FB || FB == FC || FA == FC)
            return;
        // Twice the signed area. Its sign gives the winding, and sense below lets either winding
        // fill.
        const int64_t area = Cross(FB.x - FA.x, FB.y - FA.y, FC.x - FA.x, FC.y - FA.y);
        if (area == 0)
            return;
        // A pixel is inside when it lies on the triangle's side of every edge, or on one.
        const int64_t sense = area > 0 ? 1 : -1;
        const TPixel corners[3] = {FA, FB, FC};
        // The scan box is clipped to the picture. A point byte can reach 255, so only the part of
        // a triangle inside 0..128 is filled.
        const int minX = std::max(0, std::min({FA.x, FB.x, FC.x}));
        const int maxX = std::min(PictureSide - 1, std::max({FA.x, FB.x, FC.x}));
        const int minY = std::max(0, std::min({FA.y, FB.y, FC.y}));
        const int maxY = std::min(PictureSide - 1, std::max({FA.y, FB.y, FC.y}));
        // All three corners share one colour, so per-pixel interpolation is skipped.
        const bool flat = FCa == FCb && FCb == FCc;
        for (int y = minY; y <= maxY; ++y)
        {
            int64_t edge[3], step[3];
            for (int e = 0; e < 3; ++e)
            {
                const TPixel from = corners[e], to = corners[(e + 1) % 3];
                // The edge value at the row's first pixel, signed so that inside is non-negative
                // for either winding. Zero means on the edge, so edge pixels are filled too.
                edge[e] = sense * Cross(to.x - from.x, to.y - from.y, minX - from.x, y - from.y);
                // One pixel to the right changes the cross product by -(to.y - from.y), so each
                // edge value is updated by addition rather than recomputed.
                step[e] = -sense * int64_t(to.y - from.y);
            }
            uint32_t* row = picture.data() + size_t(y) * PictureSide;
            for (int x = minX; x <= maxX; ++x)
            {
                if (edge[0] >= 0 && edge[1] >= 0 && edge[2] >= 0)
                    row[x] = flat ? FCa : ColourAt({x, y});
                edge[0] += step[0], edge[1] += step[1], edge[2] += step[2];
            }
        }
    }

private:
    // The line from a through p meets the line through b and c at q (rounded to whole
    // pixels); q's colour runs from c's towards b's along that edge, and p's from a's
    // towards q's.
    uint32_t ColourAt(TPixel p) const
    {
        // Each corner pixel returns its own colour exactly.
        if (p == FA)
            return FCa;
        if (p == FB)
            return FCb;
        if (p == FC)
            return FCc;
        const int dx = p.x - FA.x, dy = p.y - FA.y;
        const int ex = FC.x - FB.x, ey = FC.y - FB.y;
        const int64_t den = Cross(ex, ey, dx, dy);
        // Only a triangle without area makes the lines parallel, and those are not filled.
        if (den == 0)
            return FCa;
        // u places the meeting point on edge b–c: the line from a through p meets it at q = b + u
        // * (c - b).
        const double u = double(Cross(FA.x - FB.x, FA.y - FB.y, dx, dy)) / double(den);
        const double qx = RoundHalfUp(FB.x + u * ex);
        const double qy = RoundHalfUp(FB.y + u * ey);
        // along is q's distance from c over the edge length, capped at 1. With an edge of 10 and q
        // 4 pixels from c, along is 0.4, so q's colour is 40% of the way from c's to b's.
        const double along = std::min(1.0, Distance(qx, qy, FC.x, FC.y) / FEdgeLength);
        const uint32_t cq = Blend(FCc, FCb, along);
        const double qa = Distance(qx, qy, FA.x, FA.y);
        // inner is p's distance from a over q's distance from a. p at a gets a's colour and p at q
        // gets cq; when q rounds onto a, p takes cq.
        const double inner = qa > 0 ? std::min(1.0, Distance(p.x, p.y, FA.x, FA.y) / qa) : 1.0;
        return Blend(FCa, cq, inner);
    }

    TPixel FA, FB, FC;
    uint32_t FCa, FCb, FCc;
    double FEdgeLength;
};
} // namespace

THovSky::THovSky()
{
    Rebuild();
}

void THovSky::Rebuild()
{
    FaceState = 0;
    FullBox = true;
    // assign, unlike the resize in SetFullBox, drops every texture and point count.
    FTextures.assign(size_t(QuadCount()), QImage());
    FPointCounts.assign(size_t(QuadCount()), 0);
    BuildGeometry();
    ++FVersion;
}

void THovSky::SetFullBox(bool fullBox)
{
    FullBox = fullBox;
    // resize keeps the first QuadCount textures, so quad n still shows texture n. Going back to
    // the full box gives the 32 extra quads null images and counts of 0.
    FTextures.resize(size_t(QuadCount()));
    FPointCounts.resize(size_t(QuadCount()), 0);
    BuildGeometry();
    ++FVersion;
}

void THovSky::BuildGeometry()
{
    FVertices.clear();
    FVertices.reserve(size_t(QuadCount()) * 4);
    // FillFace works from FaceState, so it is reset here. The five calls fill sides 0 to 3 and
    // then the top, which sets FaceState back to 0.
    FaceState = 0;
    for (int face = 0; face <= SideCount; ++face)
        FillFace(FVertices);
    FIndices.clear();
    FIndices.reserve(size_t(QuadCount()) * 6);
    for (int q = 0; q < QuadCount(); ++q)
    {
        const uint16_t b = uint16_t(4 * q);
        // Two triangles per quad over FillFace's four vertices of that quad.
        for (const int k : {2, 1, 0, 3, 1, 2})
            FIndices.push_back(uint16_t(b + k));
    }
}

void THovSky::FillFace(std::vector<TSkyVertex>& out)
{
    // The full box has 4 rows per side, so 4 * 16 + 16 top quads = 80; the half box has 2 rows, so
    // 4 * 8 + 16 = 48.
    const int rows = FullBox ? 4 : 2;
    // Full box: -1400 + 4 * 800 = 1800; half box: 200 + 2 * 800 = 1800. The top keeps its height
    // and only the lower edge of the sides moves.
    const float top = BaseHeights[FullBox ? 1 : 0] + float(rows) * QuadSize;
    if (FaceState < SideCount)
    {
        // Each side: where it stands, where its rows start and which way they run.
        struct TSide
        {
            bool AlongX; // the running coordinate is x (the side stands at a fixed z)
            float Fixed;
            float Start;
            float Step;
        };
        // Each side starts at a corner of the ±1600 square, and four columns of 800 span its 3200
        // length.
        static constexpr TSide Sides[SideCount] = {
            {true, Size, -Size, QuadSize},
            {false, -Size, -Size, QuadSize},
            {true, -Size, Size, -QuadSize},
            {false, Size, Size, -QuadSize},
        };
        const TSide& side = Sides[FaceState];
        const auto at = [&](float run, float y) -> TVector3f {
            return side.AlongX ? TVector3f{run, y, side.Fixed} : TVector3f{side.Fixed, y, run};
        };
        for (int row = 0; row < rows; ++row)
        {
            // Rows run downwards from the top.
            const float upper = top - float(row) * QuadSize;
            const float lower = upper - QuadSize;
            for (int column = 0; column < QuadsPerRow; ++column)
            {
                const float run = side.Start + float(column) * side.Step;
                const float next = run + side.Step;
                out.push_back({at(run, lower), UvLow, UvHigh});
                out.push_back({at(next, lower), UvHigh, UvHigh});
                out.push_back({at(run, upper), UvLow, UvLow});
                out.push_back({at(next, upper), UvHigh, UvLow});
            }
        }
        ++FaceState;
        return;
    }
    // The top is 4 x 4 quads at height top, covering x and z from -1600 to 1600.
    for (int row = 0; row < QuadsPerRow; ++row)
    {
        const float z = -Size + float(row) * QuadSize;
        for (int column = 0; column < QuadsPerRow; ++column)
        {
            const float x = -Size + float(column) * QuadSize;
            out.push_back({{x + QuadSize, top, z}, UvHigh, UvLow});
            out.push_back({{x, top, z}, UvLow, UvLow});
            out.push_back({{x + QuadSize, top, z + QuadSize}, UvHigh, UvHigh});
            out.push_back({{x, top, z + QuadSize}, UvLow, UvHigh});
        }
    }
    // Back to the first side for the next BuildGeometry.
    FaceState = 0;
}

TResult THovSky::LoadFromMemory(const void* data, size_t size)
{
    // The only failure. Every later shortfall ends the load, leaves the remaining quads untextured
    // and still reports success.
    if (size < size_t(HeaderSize))
        return TResult::Failure("The sky file is shorter than its header (" + std::to_string(size) +
                                " of " + std::to_string(HeaderSize) + " bytes).");
    TReadBuffer in(data, int64_t(size));
    in.Seek(HeaderSize, TSeekOrigin::Current);
    // Earlier textures are dropped first, so quads the file does not reach end up untextured.
    FTextures.assign(size_t(QuadCount()), QImage());
    FPointCounts.assign(size_t(QuadCount()), 0);
    // At most 96 records are read, and no more than the box has quads (48 for the half box).
    const int slotCount = std::min(MaxTextures, QuadCount());
    for (int i = 0; i < slotCount; ++i)
    {
        if (OnProgress)
            OnProgress("Loading Sky Texture: " + std::to_string(i), i * 100 / QuadCount());
        if (in.Remaining() <= 0)
            break;
        TSkyTextureRecord record;
        const TRecordRead read = ReadRecord(in, record);
        if (read == TRecordRead::End)
            break;
        // A skipped record still uses up quad i, which stays untextured.
        if (read == TRecordRead::Skipped)
            continue;
        FTextures[size_t(i)] = Rasterise(record);
        FPointCounts[size_t(i)] = uint32_t(record.Points.size());
    }
    FaceState = 0;
    // Set even when no record was read, which lets SetCentre move the box.
    Loaded = true;
    ++FVersion;
    return {};
}

TResult THovSky::LoadFromStream(TStream& stream)
{
    const int64_t left = stream.Size() - stream.Position();
    // When the stream is too short, only its length is handed on, and LoadFromMemory returns its
    // failure before it uses the pointer.
    if (left < HeaderSize)
        return LoadFromMemory(nullptr, size_t(std::max<int64_t>(left, 0)));
    std::vector<uint8_t> bytes(static_cast<size_t>(left));
    stream.ReadBuffer(bytes.data(), left);
    return LoadFromMemory(bytes.data(), bytes.size());
}

void THovSky::SetCentre(const TVector3f& position)
{
    // Before a load the centre stays where it is. Only x and z follow the position; y keeps its
    // value.
    if (!Loaded)
        return;
    FCentre.x = position.x;
    FCentre.z = position.z;
}

TMatrix4f THovSky::World() const
{
    return MatrixTranslation(FCentre.x, FCentre.y, FCentre.z);
}

const QImage& THovSky::Texture(int quad) const
{
    // An out-of-range quad gets a shared null image.
    static const QImage none;
    if (quad < 0 || size_t(quad) >= FTextures.size())
        return none;
    return FTextures[size_t(quad)];
}

uint32_t THovSky::PointCount(int quad) const
{
    if (quad < 0 || size_t(quad) >= FPointCounts.size())
        return 0;
    return FPointCounts[size_t(quad)];
}

QImage THovSky::Rasterise(const TSkyTextureRecord& record)
{
    std::vector<uint32_t> picture(size_t(PictureSide) * PictureSide, 0);
    // Only vertices with both a point and a colour are used. Fewer than three draw nothing and
    // leave the picture black.
    const size_t count = std::min(record.Points.size(), record.Colours.size());
    // Triangle k uses vertices k, k-1 and k-2, so n vertices give n - 2 triangles, and a later
    // triangle overwrites the pixels it shares with earlier ones.
    for (size_t k = 2; k < count; ++k)
    {
        const auto corner = [&](size_t i) -> TPixel {
            return {record.Points[i].first, record.Points[i].second};
        };
        TStripTriangle(corner(k), corner(k - 1), corner(k - 2), record.Colours[k],
                       record.Colours[k - 1], record.Colours[k - 2])
            .Fill(picture);
    }
    QImage image(TextureSide, TextureSide, QImage::Format_RGB32);
    for (int y = 0; y < TextureSide; ++y)
    {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        const uint32_t* source = picture.data() + size_t(y) * PictureSide;
        for (int x = 0; x < TextureSide; ++x)
            line[x] = 0xFF000000u | source[x];
    }
    return image;
}

std::vector<uint8_t> WriteSkyFile(const std::vector<TSkyTextureRecord>& records)
{
    std::vector<uint8_t> out(size_t(THovSky::HeaderSize), 0);
    // The tag is copied without its terminating zero. The rest of the 92-byte header stays zero,
    // and the reader skips all of it.
    std::memcpy(out.data(), HeaderTag, sizeof HeaderTag - 1);
    for (const TSkyTextureRecord& record : records)
    {
        uint8_t header[RecordHeaderSize] = {};
        Put32(header + 4, RecordMagic);
        Put16(header + 14, RecordMagic2);
        out.insert(out.end(), header, header + RecordHeaderSize);
        const uint32_t count = uint32_t(record.Points.size());
        uint8_t points[PointHeaderSize] = {};
        // Only the vertex count at offset 14 is written; the reader looks at no other point-header
        // byte.
        Put32(points + 14, count);
        out.insert(out.end(), points, points + PointHeaderSize);
        for (const auto& [x, y] : record.Points)
            out.insert(out.end(), {x, y});
        // At least two colours are written, with 0 for a point that has no colour, which matches
        // the sizes ReadRecord checks.
        const uint64_t colours = std::max<uint64_t>(count, MinColourCount);
        for (uint64_t i = 0; i < colours; ++i)
        {
            uint8_t colour[4] = {};
            Put32(colour, i < record.Colours.size() ? record.Colours[i] : 0);
            out.insert(out.end(), colour, colour + 4);
        }
    }
    return out;
}
