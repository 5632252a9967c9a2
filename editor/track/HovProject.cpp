#include "track/HovProject.h"

#include "core/StrUtils.h"
#include "core/Streams.h"
#include "terrain/OstTerrain.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Record names in the order of their index; the scan recognises a name only when the 16-bit
// length stored just before it matches.
constexpr const char* RecordNames[] = {"chovlevel",        "chovskybox", "chovactivityfreeride",
                                       "chovactivityrace", "chovtrack",  "chovtexture",
                                       "chovregion",       "chovland",   "chovstaticlibrary",
                                       "chovstatic"};

// A forward-only reader over the project bytes. Reads past the end take what is there and
// leave the rest zero, so a truncated record reads as far as the file goes.
class TProjectReader
{
public:
    explicit TProjectReader(const std::vector<uint8_t>& bytes) : FBytes(bytes) {}

    size_t Position() const { return FPos; }
    void SetPosition(size_t pos) { FPos = std::min(pos, FBytes.size()); }
    void Skip(uint64_t count) { FPos = size_t(std::min<uint64_t>(FPos + count, FBytes.size())); }
    size_t Remaining() const { return FBytes.size() - FPos; }

    void Read(void* out, size_t count)
    {
        const size_t n = std::min(count, Remaining());
        std::memcpy(out, FBytes.data() + FPos, n);
        std::memset(static_cast<uint8_t*>(out) + n, 0, count - n);
        FPos += n;
    }
    template <typename T> T Value()
    {
        T v{};
        Read(&v, sizeof(T));
        return v;
    }

    // A length byte and that many bytes, the text ending at the first zero among them. A
    // length of 255 marks the project damaged and reads nothing more.
    std::string String(THOVProject& project)
    {
        if (Remaining() == 0)
            return {};
        const uint8_t length = FBytes[FPos];
        if (length == 255)
        {
            project.Status = -2;
            project.StatusText = "Bad string length at: " + std::to_string(FPos);
            ++FPos;
            return {};
        }
        ++FPos;
        const size_t n = std::min<size_t>(length, Remaining());
        const char* text = reinterpret_cast<const char*>(FBytes.data() + FPos);
        FPos += n;
        return std::string(text, strnlen(text, n));
    }

private:
    const std::vector<uint8_t>& FBytes;
    size_t FPos = 0;
};

void ReadRecord(int index, TProjectReader& in, THOVProject& project)
{
    switch (index)
    {
    case 0: // level: 12 bytes, 4 strings, 20 bytes, 1 string, 5 bytes
        in.Skip(12);
        for (int i = 0; i < 4; ++i)
            in.String(project);
        in.Skip(20);
        in.String(project);
        in.Skip(5);
        break;
    case 1: // sky box
        in.Skip(8);
        project.SkyFileName = in.String(project);
        in.Skip(60);
        break;
    case 2: // free ride activity
    case 3: // race activity
        in.Skip(4);
        in.String(project);
        in.Skip(8);
        break;
    case 4: // track: two integers, the second the size of data that follows
    {
        in.Value<int32_t>();
        const int32_t extra = in.Value<int32_t>();
        if (extra > 0)
            in.Skip(uint64_t(extra));
        break;
    }
    case 5: // texture: 12 bytes, a BMP file sized by its own header, 4 bytes
    {
        in.Skip(12);
        const size_t start = in.Position();
        in.Skip(2); // "BM"
        const uint32_t bmpSize = in.Value<uint32_t>();
        in.SetPosition(start);
        in.Skip(std::max<uint32_t>(bmpSize, 6));
        in.Skip(4);
        break;
    }
    case 6: // region
        in.Skip(16);
        break;
    case 7: // land heights
        in.Skip(8);
        project.LandHeights.assign(size_t(THOVProject::LandSize) * THOVProject::LandSize, 0.0f);
        in.Read(project.LandHeights.data(), project.LandHeights.size() * sizeof(float));
        in.Skip(4);
        break;
    case 8: // static library
        in.Skip(16);
        break;
    case 9: // statics
        in.Skip(264442);
        break;
    default:
        break;
    }
}

} // namespace

THOVProject::THOVProject(const std::string& fileName)
{
    Parse(ReadWholeFile(fileName));
}

THOVProject::THOVProject(const std::vector<uint8_t>& bytes)
{
    Parse(bytes);
}

void THOVProject::Parse(const std::vector<uint8_t>& bytes)
{
    LandHeights.assign(size_t(LandSize) * LandSize, 0.0f);
    if (bytes.size() < Header.size())
    {
        // Not even a header: nothing to match, and LoadProject reports it as damaged.
        std::memcpy(Header.data(), bytes.data(), bytes.size());
        Status = -2;
        StatusText = "The project file is shorter than its header.";
        return;
    }
    std::memcpy(Header.data(), bytes.data(), Header.size());

    TProjectReader in(bytes);
    size_t p = Header.size();
    const size_t size = bytes.size();
    while (p < size)
    {
        const uint8_t c = bytes[p];
        int found = -1;
        size_t length = 0;
        if (c == 'C' || c == 'c')
        {
            length = size_t(bytes[p - 2]) | size_t(bytes[p - 1]) << 8;
            if (length < 255 && p + length <= size)
            {
                const std::string name = LowerCase(
                    std::string_view(reinterpret_cast<const char*>(bytes.data() + p), length));
                for (int i = 0; i < int(std::size(RecordNames)); ++i)
                    if (name == RecordNames[i])
                    {
                        found = i;
                        break;
                    }
            }
        }
        if (found < 0)
        {
            ++p;
            continue;
        }
        p += length;
        in.SetPosition(p);
        ReadRecord(found, in, *this);
        RecordsRead.push_back(RecordNames[found]);
        if (in.Position() + 1 >= size)
            break;
    }
}

bool ProjectMatchesPackage(const THOVProject& project, const std::string& sceneSkyName,
                           const TOstTerrain& terrain)
{
    const std::string projectSky = LowerCase(ExtractFileName(project.SkyFileName));
    const std::string sceneSky = LowerCase(ChangeFileExt(ExtractFileName(sceneSkyName), ".dx.cub"));
    if (projectSky != sceneSky)
        return false;

    if (!terrain.File() || !terrain.HasHeights())
        return false;
    // The project's grid is laid out like the middle section's displacement map image, whose
    // red channel is the high byte of each height value in both image modes.
    const QImage image =
        terrain.DisplacementMapImage(terrain.SectionsY() / 2, terrain.SectionsX() / 2);
    if (image.width() != THOVProject::LandSize || image.height() != THOVProject::LandSize)
        return false;
    int differing = 0;
    for (int r = 0; r < THOVProject::LandSize; ++r)
        for (int c = 0; c < THOVProject::LandSize; ++c)
        {
            const int stored = qRed(image.pixel(c, r));
            const double wanted = std::nearbyint(double(project.LandHeight(r, c)) * 65535.0);
            const bool inRange = std::isfinite(wanted) && wanted >= 0.0 && wanted <= 65535.0;
            if (!inRange || stored != int(wanted) / 256)
                if (++differing > 256)
                    return false;
        }
    return true;
}
