/*
 * Draws a 128 x 64 atlas, four dust frames in the top row and four grass frames below, then writes
 * it with its material, a particle definition and two emitter files. The definition's frame
 * rectangles come from the same Cell size and four-per-row layout, so group frames 0-3 and 4-7
 * land on the right rows. Pixel grain comes from Hash with fixed seeds.
 */
#include "SampleParticles.h"
#include "SampleMesh.h"

#include "archive/KexIniFile.h"
#include "core/Streams.h"

#include <QImage>
#include <algorithm>
#include <cmath>

namespace samples
{
namespace
{
constexpr int Cell = 32;       // each frame's square in the atlas
constexpr int DustFrames = 4;  // the first row: puffs that thin out
constexpr int GrassFrames = 4; // the second row: blades flung up

// A soft round puff of dust, thinner and more broken up in later frames.
QRgb Dust(int x, int y, int frame)
{
    // dx and dy run from about -1 to 1 across the cell, measured to pixel centres: x = 0 gives (0
    // - 16 + 0.5) / 16 = -0.97.
    const double dx = (x - Cell / 2 + 0.5) / (Cell / 2.0), dy = (y - Cell / 2 + 0.5) / (Cell / 2.0);
    const double r = std::sqrt(dx * dx + dy * dy);
    const double grain = double(Hash(uint32_t(x), uint32_t(y), uint32_t(40 + frame)) % 100) / 100.0;
    const double edge = std::clamp(1.0 - r, 0.0, 1.0);
    // Alpha falls as the square of the distance to the rim; the fade is 0.9 at frame 0 and 0.45 at
    // frame 3, and grain scales it by 0.7 to 1.
    const double a = edge * edge * (0.9 - 0.15 * frame) * (0.7 + 0.3 * grain);
    const int shade = 150 + int(grain * 30);
    return qRgba(shade + 20, shade, shade - 30, int(std::clamp(a, 0.0, 1.0) * 255));
}

// Green blades fanning up from the bottom, spread wider in later frames.
QRgb Grass(int x, int y, int frame)
{
    for (int blade = 0; blade < 5; ++blade)
    {
        // Blade 2 stands straight; at frame 3 blade 4 leans 2 * 0.56 = 1.12 cell widths at full
        // height, so its top leaves the cell.
        const double lean = (blade - 2) * (0.2 + 0.12 * frame);
        const double along = double(Cell - 1 - y) / Cell; // 0 at the bottom
        const double cx = Cell / 2.0 + lean * along * Cell;
        // The first blade within 1.2 pixels of the pixel, below 0.9 of the height, sets its
        // colour.
        if (std::fabs(x + 0.5 - cx) < 1.2 && along < 0.9)
            return qRgba(60 + blade * 12, 140 + blade * 8, 40, 230);
    }
    return qRgba(0, 0, 0, 0);
}

QImage Atlas()
{
    QImage image(Cell * 4, Cell * 2, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            const int frame = x / Cell, cx = x % Cell, cy = y % Cell;
            image.setPixel(x, y, y < Cell ? Dust(cx, cy, frame) : Grass(cx, cy, frame));
        }
    return image;
}

std::vector<uint8_t> Text(const std::vector<std::string>& lines)
{
    TKexIniFile file;
    file.Lines = lines;
    TMemoryStream out;
    file.SaveToStream(out);
    return out.TakeBytes();
}
} // namespace

bool WriteSampleParticles(const std::string& folder, std::string& error)
{
    const std::string base = ParticleEffects;
    std::vector<std::string> prt = {"[General Info]", "TextureMap=" + base + ".tga", "NumGroups=2",
                                    "NumFrames=" + std::to_string(DustFrames + GrassFrames)};
    for (int i = 0; i < DustFrames + GrassFrames; ++i)
    {
        // Frame 5 is column 1, row 1: u and v both span 32..64.
        const int column = i % 4, row = i / 4;
        prt.push_back("[Frame" + std::to_string(i) + "]");
        prt.push_back("uvleft=" + std::to_string(column * Cell));
        prt.push_back("uvtop=" + std::to_string(row * Cell));
        prt.push_back("uvright=" + std::to_string((column + 1) * Cell));
        prt.push_back("uvbottom=" + std::to_string((row + 1) * Cell));
    }
    // The emitters pick their group by this exact quoted name.
    prt.insert(prt.end(), {"[Group0]", "Name=\"Dust 1\"", "FirstFrame=0",
                           "LastFrame=" + std::to_string(DustFrames - 1), "[Group1]",
                           "Name=\"GrassSpray\"", "FirstFrame=" + std::to_string(DustFrames),
                           "LastFrame=" + std::to_string(DustFrames + GrassFrames - 1)});
    const std::vector<uint8_t> emitter =
        Text({"[General Info]", "ParticleGroupName=\"Dust 1\"", "MinimumInitialSize=0.6"});
    const std::vector<uint8_t> grass =
        Text({"[General Info]", "ParticleGroupName=\"GrassSpray\"", "MinimumInitialSize=0.4"});
    // The writes stop at the first failure, which leaves its reason in error.
    return WriteTexture(folder, base + ".dxt", Atlas(), error) &&
           WriteFile(folder, base + ".dxm", dxgwriter::WriteDxm({Pass(base + ".tga", true)}),
                     error) &&
           WriteFile(folder, base + ".prt", Text(prt), error) &&
           WriteFile(folder, DustEmitter, emitter, error) &&
           WriteFile(folder, GrassEmitter, grass, error);
}
} // namespace samples
