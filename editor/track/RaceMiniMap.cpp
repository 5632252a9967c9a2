/*
 * Builds a race mini-map from a spline. SquareBounds finds a square in world x and z around every
 * node's left and right points. Generate draws each section's road and edges into a picture of
 * that square and derives from it the image the activity keeps and its rounded co-ordinates. Files
 * turns a picture into the texture and material package entries, named by MapName from the
 * spline's file name.
 */
#include "track/RaceMiniMap.h"

#include "codec/DxtContainer.h"
#include "codec/DxtTexture.h"
#include "core/StrUtils.h"
#include "layout/OstSpline.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <vector>

namespace raceminimap
{
namespace
{
// x grows to the right and z is flipped so that larger z lies higher. Example: MinX 0, side 200,
// size 128: x = 100 gives column 64, and z = MinZ + 50 gives row (1 - 0.25) * 128 = 96.
QPoint ToPixel(const TBounds& b, int size, const TVector3f& p)
{
    const float side = b.Side();
    return {int(std::lround((p.x - b.MinX) * float(size) / side)),
            int(std::lround((1.0f - (p.z - b.MinZ) / side) * float(size)))};
}

// Writes value little-endian at byte offset at: 0x01020304 gives the bytes 04 03 02 01. out must
// already hold at + 4 bytes.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}
} // namespace

bool SquareBounds(const TOstSpline& spline, TBounds& bounds)
{
    if (spline.NodeCount() == 0)
        return false;
    const TSplineNode* first = spline.Node(0);
    // The bounds start at the first node's left point, so the min and max comparisons need no
    // sentinel values.
    TBounds b{first->Left.x, first->Left.x, first->Left.z, first->Left.z};
    for (int i = 0; i < spline.NodeCount(); ++i)
    {
        const TSplineNode* node = spline.Node(i);
        for (const TVector3f& p : {node->Left, node->Right})
        {
            b.MinX = std::min(b.MinX, p.x);
            b.MaxX = std::max(b.MaxX, p.x);
            b.MinZ = std::min(b.MinZ, p.z);
            b.MaxZ = std::max(b.MaxZ, p.z);
        }
    }
    b.MinX -= Margin;
    b.MaxX += Margin;
    b.MinZ -= Margin;
    b.MaxZ += Margin;
    const float w = b.MaxX - b.MinX, h = b.MaxZ - b.MinZ;
    // Example: after the margins, w = 300 and h = 200 widen z about its centre to 300, so Side()
    // is 300 on both axes.
    if (w > h)
    {
        const float c = (b.MinZ + b.MaxZ) / 2;
        b.MinZ = c - w / 2;
        b.MaxZ = c + w / 2;
    }
    else
    {
        const float c = (b.MinX + b.MaxX) / 2;
        b.MinX = c - h / 2;
        b.MaxX = c + h / 2;
    }
    bounds = b;
    return true;
}

bool Generate(const TOstSpline& spline, int size, TMiniMap& map, std::string& error)
{
    if (size != 128 && size != 256)
    {
        error = "A mini-map is 128 or 256 pixels wide, not " + std::to_string(size) + ".";
        return false;
    }
    TBounds b;
    if (!SquareBounds(spline, b))
    {
        error = "The spline has no nodes: place some nodes on the track before generating its "
                "mini-map.";
        return false;
    }
    QImage picture(size, size, QImage::Format_RGB32);
    // Filling with 0 gives a black background, which the alpha pass below turns transparent.
    picture.fill(0u);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, false);
        const QColor edge = QColor::fromRgb(EdgeColour), road = QColor::fromRgb(RoadColour);
        std::vector<QPolygon> lefts, rights;
        for (int s = 0; s < spline.SectionCount(); ++s)
        {
            const TSplineSection* section = spline.Section(s);
            // Sections whose node range is negative, reversed or past the node count are skipped.
            if (section->FirstNode < 0 || section->LastNode < section->FirstNode ||
                section->LastNode >= spline.NodeCount())
                continue;
            QPolygon left, right;
            for (int i = section->FirstNode; i <= section->LastNode; ++i)
            {
                left << ToPixel(b, size, spline.Node(i)->Left);
                right << ToPixel(b, size, spline.Node(i)->Right);
            }
            lefts.push_back(left);
            rights.push_back(right);
        }
        // The road first and the edges over it, so that no road covers an edge.
        painter.setPen(QPen(road, 1));
        painter.setBrush(road);
        // Each quad joins the left and right points of two consecutive nodes; a section with a
        // single node gets no road, only its edge lines.
        for (size_t k = 0; k < lefts.size(); ++k)
            for (int i = 0; i + 1 < lefts[k].size(); ++i)
                painter.drawPolygon(
                    QPolygon({lefts[k][i], rights[k][i], rights[k][i + 1], lefts[k][i + 1]}));
        painter.setPen(QPen(edge, 2));
        painter.setBrush(Qt::NoBrush);
        for (size_t k = 0; k < lefts.size(); ++k)
        {
            painter.drawPolyline(lefts[k]);
            painter.drawPolyline(rights[k]);
        }
    }
    // Drawn pixels get the top bit of alpha; the black background stays transparent.
    QImage out(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
    {
        const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size; ++x)
        {
            // The alpha byte is masked off first; only pure black counts as background, any other
            // colour counts as drawn.
            const QRgb rgb = from[x] & 0xFFFFFFu;
            to[x] = rgb ? rgb | 0x80000000u : 0u;
        }
    }
    map.Bounds = b;
    map.Picture = out;
    // A 256 picture is scaled down to 128 for the activity; a 128 picture is kept as it is.
    map.Stored = size > StoredSize ? out.scaled(StoredSize, StoredSize, Qt::IgnoreAspectRatio,
                                                Qt::SmoothTransformation)
                                   : out;
    // Z comes as max then min, the same top-to-bottom order that ToPixel gives the rows.
    map.Coords = {int32_t(std::lround(b.MinX)), int32_t(std::lround(b.MaxX)),
                  int32_t(std::lround(b.MaxZ)), int32_t(std::lround(b.MinZ))};
    return true;
}

std::string MapName(const std::string& splineFileName)
{
    std::string name = ChangeFileExt(ExtractFileName(splineFileName), "");
    std::replace(name.begin(), name.end(), ' ', '_');
    return name + "_map";
}

std::vector<uint8_t> TextureFile(const QImage& picture)
{
    // A null picture gives an empty vector, so both texture entries of Files are then empty.
    if (picture.isNull())
        return {};
    // Format 53 holds one level of 16-byte blocks with explicit alpha, and a level count of 0
    // stands for that one level.
    const TDxtLevel level = dxttexture::CompressLevel(picture, dxttexture::TDxtBlocks::Dxt3);
    // The container is written first, and its level count at byte offset 12 is overwritten
    // afterwards.
    std::vector<uint8_t> out =
        WriteDxtContainer(TDxtContainer::fmDXT3Single, level.Width, level.Height, {level});
    Put32(out, 12, 0); // the level count
    return out;
}

std::string MaterialText(const std::string& textureName)
{
    auto key = [](std::string k, const std::string& value)
    {
        // Keys shorter than 48 are padded with blanks so that every "= " starts at the same
        // column; longer keys are kept whole.
        k.resize(std::max<size_t>(k.size(), 48), ' ');
        return k + "= " + value;
    };
    const std::vector<std::string> lines = {
        "[General]",
        key("TotalShaderPasses", "1"),
        "",
        "[ShaderPass_1]",
        key("VertexShaderName", "DXVIcon.xvu"),
        key("PixelShaderName", "DXPConstantColor.xpu"),
        key("ForceUnique", "TRUE"),
        key("totalTextureMaps", "1"),
        "",
        key("TextureMap_1", "\"" + textureName + "\""),
        key("TextureCoordinateIndex_1", "0"),
    };
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

TMiniMapFiles Files(const std::string& splineFileName, const QImage& picture)
{
    const std::string name = MapName(splineFileName);
    const std::string folder = "Data\\ui\\tex\\";
    TMiniMapFiles files;
    files.Names = {folder + name + ".dxm", folder + name + "_ss.dxm", folder + name + ".dxt",
                   folder + name + "_ss.dxt"};
    // The second material names the texture with "_SS" appended.
    const std::string first = MaterialText(name), second = MaterialText(name + "_SS");
    files.Bytes[0].assign(first.begin(), first.end());
    files.Bytes[1].assign(second.begin(), second.end());
    files.Bytes[2] = TextureFile(picture);
    // Both texture entries hold the same bytes.
    files.Bytes[3] = files.Bytes[2];
    return files;
}
} // namespace raceminimap
