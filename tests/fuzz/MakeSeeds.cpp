// Writes the seed corpus of every fuzz target, one folder per reader under the folder given:
// archive/ holds valid archives of every layout, each prefixed with the archive target's mode
// byte (plain ones through SaveAs, compressed ones with zlib, scrambled ones with the
// scrambler the descrambler undoes); trn/ small terrain files of the three layouts built byte
// by byte; spline/ splines saved by the spline writer; dxt/ texture containers of every kind;
// stadium/ stadium files saved by their writer, prefixed with the stadium target's mode byte;
// sky/ sky files written by the sky file writer; dxg/ models written by the model writer;
// esb/ eco-systems saved by their writer, prefixed with the eco-system target's mode byte.
#include "archive/ArchiveBuilders.h"
#include "archive/HovFolder.h"
#include "codec/DxtContainer.h"
#include "layout/OstSpline.h"
#include "model/DxgWriter.h"
#include "model/HovSky.h"
#include "ride/ColFile.h"
#include "ride/MotFile.h"
#include "ride/WavFile.h"
#include "scene/HovEsbFile.h"
#include "scene/HovStadiumFile.h"
#include "terrain/HovTRNfile.h"
#include "terrain/TrnFixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <zlib.h>

namespace
{
using archive_builders::TBytes;

TBytes Sample(size_t size, uint32_t seed)
{
    TBytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t("terrain spline "[(i * 7 + seed) % 15]);
    return b;
}

void Save(const std::string& dir, const std::string& name, const TBytes& bytes)
{
    WriteFileAtomically(dir + "/" + name, bytes.data(), bytes.size());
}

void Save(const std::string& dir, const std::string& name, uint8_t mode, const TBytes& bytes)
{
    TBytes out = {mode};
    out.insert(out.end(), bytes.begin(), bytes.end());
    Save(dir, name, out);
}

TBytes Plain(const std::string& dir, int count)
{
    const std::string path = dir + "/plain.tmp";
    auto folder = THovFolder::CreateEmpty(path);
    for (int i = 0; i < count; ++i)
    {
        TMemoryStream s(Sample(size_t(5 + 3 * i), uint32_t(i)));
        folder->AddEntry("Data\\e" + std::to_string(i) + ".trn", &s);
    }
    folder->SaveAs(path);
    TBytes bytes = ReadWholeFile(path);
    std::remove(path.c_str());
    return bytes;
}

TBytes Compressed()
{
    const std::vector<std::pair<std::string, TBytes>> entries = {{"a.trn", Sample(300, 1)},
                                                                 {"b.tdf", Sample(90, 2)}};
    std::vector<std::pair<std::string, uint32_t>> dir;
    std::vector<TBytes> chunks;
    for (const auto& [name, data] : entries)
    {
        dir.emplace_back(name, uint32_t(data.size()));
        for (size_t at = 0; at < data.size(); at += 128)
        {
            const size_t n = std::min<size_t>(128, data.size() - at);
            uLongf len = compressBound(uLong(n));
            TBytes z(len);
            compress2(z.data(), &len, data.data() + at, uLong(n), 9);
            z.resize(len);
            chunks.push_back(z);
        }
    }
    return archive_builders::CompressedArchive(dir, chunks);
}

TBytes Scrambled(bool longNames, uint8_t seed)
{
    return archive_builders::ScrambledArchive(
        longNames, seed, {{"models\\rock.dxg", Sample(60, 3)}, {"sky.dxt", Sample(20, 4)}});
}

// Terrain files: one tile block per layout's tile form, textures of a few pixels.
void TerrainSeeds(const std::string& dir)
{
    using namespace trnfixture;
    TBytes blank(TileBlock::Size);
    TileBlock::MakeBlank(blank.data(), 1000);
    {
        TFixture lod;
        lod.Tiles = {blank, blank};
        lod.Textures.push_back(TextureBlock(39, {{2, 2}}, {1, 2, 3, 4}));
        lod.Textures.push_back(TextureBlock(56, {{1, 1}, {4, 4}}, TBytes(16, 7)));
        lod.Textures.push_back(TextureBlock(200, {{2, 1}}, TBytes(8, 0x40)));
        Save(dir, "lod", lod.Build());
        lod.Offsets = false;
        lod.Trailer = false;
        Save(dir, "lod-sequential", lod.Build());
    }
    {
        TFixture trn;
        trn.Magic = "TRN";
        trn.Offsets = false;
        for (const size_t n : {768, 32768, 65536})
            Append(trn.TrnPrefix, Chunk(TBytes(n, uint8_t(n / 768)), n != 768));
        Put32(trn.TrnPrefix, 0);
        TBytes tile = Chunk(TBytes(512, 1), true);
        Append(tile, Chunk(TBytes(578, 2), false));
        Append(tile, Chunk(TBytes(2312, 3), true));
        trn.Tiles = {tile};
        TBytes raw;
        Put32(raw, 2), Put32(raw, 1), Put32(raw, 5);
        Put32(raw, 0x03E07C00);
        trn.Textures.push_back(raw);
        Save(dir, "trn", trn.Build());
    }
    {
        TFixture pln;
        pln.Magic = "PLN";
        TBytes tile(4 + 17 * (34 + 6), 0x11);
        tile.resize(tile.size() + 867 + 289 + 289, 0x22);
        pln.Tiles = {tile};
        pln.Textures.push_back(TextureBlock(39, {{1, 1}, {2, 2}}, {9, 10, 17, 200}));
        Save(dir, "pln", pln.Build());
    }
}

void SplineSeeds(const std::string& dir)
{
    TOstSpline spline;
    for (int i = 0; i < 5; ++i)
        spline.AppendNode(10.0f * float(i % 2), 100.0f * float(i), 10.0f);
    TMemoryStream line;
    spline.SaveToStream(line, 1.0f);
    Save(dir, "line", line.Bytes());
    TOstSpline empty;
    TMemoryStream none;
    empty.SaveToStream(none, 2.0f);
    Save(dir, "empty", none.Bytes());
}

void TextureSeeds(const std::string& dir)
{
    Save(dir, "dxt1",
         WriteDxtContainer(TDxtContainer::fmDXT1, 8, 4,
                           {{4, 2, Sample(8, 1)}, {8, 4, Sample(16, 2)}}));
    Save(dir, "dxt3-single",
         WriteDxtContainer(TDxtContainer::fmDXT3Single, 4, 4, {{4, 4, Sample(16, 3)}}));
    Save(dir, "dxt5", WriteDxtContainer(TDxtContainer::fmDXT5, 4, 8, {{4, 8, Sample(32, 4)}}));
    std::array<uint32_t, 256> palette{};
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xff000000u | i * 0x010203u;
    Save(dir, "palette",
         WriteDxtContainer(TDxtContainer::fmPalette, 2, 2, {{2, 2, {0, 1, 2, 255}}}, &palette));
}

void StadiumSeeds(const std::string& dir)
{
    THovStadiumFile stadium;
    stadium.HeaderText1 = "stadium";
    stadium.HeaderText2 = "main";
    for (int i = 0; i < 2; ++i)
    {
        TStadiumEntry entry;
        entry.Value1 = uint32_t(i);
        entry.Text1 = "part";
        entry.ModelPath = "models\\stand" + std::to_string(i) + ".dxg";
        entry.Position = MakeVector(float(i), 0.0f, 5.0f);
        entry.LookVector = MakeVector(0.0f, 0.0f, 1.0f);
        stadium.Entries.push_back(entry);
    }
    TStadiumCollision wall;
    wall.Col = "wall.col";
    wall.Position = MakeVector(1.0f, 2.0f, 3.0f);
    stadium.Collisions.push_back(wall);
    TMemoryStream out;
    stadium.SaveToStream(out);
    Save(dir, "with-collision", 1, out.Bytes());
    Save(dir, "without-collision", 0, out.Bytes());
}

// Eco-systems saved by their writer, prefixed with the eco-system target's mode byte: two
// definitions (one with items, one whose model the target cannot make) and a few trees.
void EcoSystemSeeds(const std::string& dir)
{
    THovEsbFile esb;
    TTreeDef pine;
    pine.ModelName = "pine.dxg";
    pine.BillboardName = "EcoBillboards.dxt";
    pine.SetSizeA(10, 5, 20);
    pine.SetSizeB(4, 2, 8);
    pine.SetBillboard(0, 0, 0.5f, 1);
    TTreeDef::TItem item{};
    item[0] = 2;
    pine.Items = {item};
    TTreeDef lost = pine;
    lost.ModelName = "xlost.dxg";
    lost.Items.clear();
    esb.AddDef(pine);
    esb.AddDef(lost);
    for (int i = 0; i < 6; ++i)
        esb.AddTree({uint8_t(i % 2), MakeVector(float(i * 40), 0.0f, float(i * 25)),
                     0.5f + 0.25f * float(i), 1.5f - 0.2f * float(i)});
    TMemoryStream out;
    esb.SaveToStream(out, 4096.0f);
    Save(dir, "trees", 0, out.Bytes());
    Save(dir, "definitions-only", 1, out.Bytes());
}

// Sky files: strips of every length class, a record with wrong header values, a file cut
// inside a record.
void SkySeeds(const std::string& dir)
{
    std::vector<TSkyTextureRecord> records;
    for (size_t n : {0u, 2u, 3u, 6u})
    {
        TSkyTextureRecord r;
        for (size_t i = 0; i < n; ++i)
        {
            r.Points.emplace_back(uint8_t(i % 2 * 128), uint8_t(i / 2 * 60));
            r.Colours.push_back(uint32_t(0x203040 * (i + 1)));
        }
        records.push_back(r);
    }
    const TBytes sky = WriteSkyFile(records);
    Save(dir, "strips", sky);
    TBytes wrong = WriteSkyFile({records[2]});
    wrong.insert(wrong.end(), 16, 0);
    wrong.insert(wrong.end(), sky.begin() + THovSky::HeaderSize, sky.end());
    Save(dir, "wrong-header", wrong);
    Save(dir, "cut", TBytes(sky.begin(), sky.end() - 5));
}

// Models made by the model writer: unpacked and packed vertices with every optional array, a
// lower level, bone groups of both modes, and a model cut inside its sub-meshes.
void ModelSeeds(const std::string& dir)
{
    dxgwriter::TModelDesc model;
    model.Nodes = {{"root"}, {"g00", 0}, {"g01", 1}};
    model.Nodes[0].Offset = MakeVector(1.0f, 2.0f, 3.0f);
    model.Nodes[0].Scale = 4.0f;
    model.Materials = {"wood", "metal"};
    dxgwriter::TSubMeshDesc quad;
    quad.Vertices = {{MakeVector(0, 0, 0), MakeVector(0, 0, -1), 0, 1},
                     {MakeVector(0, 1, 0), MakeVector(0, 0, -1), 0, 0},
                     {MakeVector(1, 0, 0), MakeVector(0, 0, -1), 1, 1},
                     {MakeVector(1, 1, 0), MakeVector(0, 0, -1), 1, 0}};
    quad.Strip = {0, 1, 2, 3};
    quad.BlendIndices = {0, 1, 2, 1};
    quad.Scales = {1.0f, 1.0f, 2.0f};
    dxgwriter::TSubMeshDesc plain = quad, packed = quad, skinned = quad;
    plain.Flags = TDXGmodel::FlagColours | TDXGmodel::FlagSecondUV;
    packed.Flags = TDXGmodel::FlagPacked | TDXGmodel::FlagColours;
    packed.MaterialIndex = 1;
    skinned.Flags = TDXGmodel::FlagBlendIndex;
    model.SubMeshes = {plain, packed};
    Save(dir, "plain-and-packed", dxgwriter::WriteDxg(model));
    model.SubMeshes.push_back(skinned);
    model.ExtraLevels = {{plain, packed}};
    model.BoneGroups = {{0, 1}, {2}};
    Save(dir, "bones", dxgwriter::WriteDxg(model));
    model.BoneMode = 0x8000;
    const TBytes palette = dxgwriter::WriteDxg(model);
    Save(dir, "bones-palette", palette);
    Save(dir, "cut", TBytes(palette.begin(), palette.begin() + ptrdiff_t(palette.size() / 2)));
}
// Collision meshes made by the writer: both layouts, and one cut inside its triangles.
void CollisionSeeds(const std::string& dir)
{
    TColMesh mesh;
    mesh.Vertices = {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {0, 0, 6}};
    mesh.Indices = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    const TBytes vertices = colfile::Write(mesh);
    Save(dir, "vertices", vertices);
    Save(dir, "no-vertex-array", colfile::Write(mesh, true));
    Save(dir, "cut", TBytes(vertices.begin(), vertices.end() - 7));
}
// MOT motions made by the writer: every version, narrow and wide keys, with and without
// swapped axes, and one cut inside its rotation keys.
void MotionSeeds(const std::string& dir)
{
    TMotMotion motion;
    motion.FrameCount = 3;
    motion.Duration = 0.1f;
    motion.Bones = {{"pelvis", {{0, 1, 0}, {0.1f, 1, 0}, {0.2f, 1, 0}}, {}},
                    {"spine", {}, {{0.5f, {0, 0, 1}}, {0, {0, 1, 0}}, {-0.5f, {1, 0, 1}}}},
                    {"head", {}, {{1.0f, {1, 0, 0}}}}};
    const struct
    {
        const char* Name;
        TMotWriteOptions Options;
    } kinds[] = {{"v7-wide", {TMOTfile::Version7, true, false}},
                 {"v7-wide-swap", {TMOTfile::Version7, true, true}},
                 {"v6-narrow", {TMOTfile::Version6, false, false}},
                 {"v3-narrow-swap", {TMOTfile::Version3, false, true}},
                 {"v3-wide", {TMOTfile::Version3, true, false}}};
    TBytes bytes;
    for (const auto& k : kinds)
    {
        WriteMotFile(motion, bytes, k.Options);
        Save(dir, k.Name, bytes);
    }
    Save(dir, "cut", TBytes(bytes.begin(), bytes.end() - 5));
}

// Suspension animations made by the writer: steering and a wheel over three frames, and one
// cut inside its matrices.
void SuspensionSeeds(const std::string& dir)
{
    TSuspensionAnimation a;
    a.Duration = 0.3f;
    TSuspensionBone bars{"handlebars", 0, {}}, wheel{"wheelleftfront", 1, {}};
    for (int f = 0; f < 3; ++f)
    {
        bars.Frames.push_back(MatrixRotationY(0.2f * float(f - 1)));
        wheel.Frames.push_back(MatrixTranslation(0, 0.25f - 0.25f * float(f), 0));
    }
    a.Bones = {bars, wheel};
    TBytes bytes;
    suspensionanim::Write(a, bytes);
    Save(dir, "two-bones", bytes);
    Save(dir, "cut", TBytes(bytes.begin(), bytes.end() - 30));
}
// WAV files made by the writer: 8-bit mono and 16-bit stereo, one with an odd-sized chunk
// before its data, and one cut inside its samples.
void WavSeeds(const std::string& dir)
{
    TWavSound mono{1, 11025, 8, {}}, stereo{2, 22050, 16, {}};
    for (int i = 0; i < 64; ++i)
    {
        mono.Data.push_back(uint8_t(128 + (i % 16) * 4));
        stereo.Data.push_back(uint8_t(i * 3));
    }
    Save(dir, "mono8", WriteWav(mono));
    const TBytes bytes = WriteWav(stereo);
    Save(dir, "stereo16", bytes);
    TBytes listed(bytes.begin(), bytes.begin() + 36);
    const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    listed.insert(listed.end(), std::begin(list), std::end(list));
    listed.insert(listed.end(), bytes.begin() + 36, bytes.end());
    listed[4] = uint8_t(listed[4] + 12); // the outer chunk holds the list too
    Save(dir, "odd-chunk", listed);
    Save(dir, "cut", TBytes(bytes.begin(), bytes.end() - 9));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_seeds DIR (a folder per reader is made in it)\n");
        return 2;
    }
    const std::string root = argv[1];
    for (const char* sub : {"archive", "trn", "spline", "dxt", "stadium", "sky", "dxg", "col",
                            "mot", "spring", "wav", "prt", "esb"})
        std::filesystem::create_directories(root + "/" + sub);
    TerrainSeeds(root + "/trn");
    SplineSeeds(root + "/spline");
    TextureSeeds(root + "/dxt");
    StadiumSeeds(root + "/stadium");
    SkySeeds(root + "/sky");
    ModelSeeds(root + "/dxg");
    CollisionSeeds(root + "/col");
    MotionSeeds(root + "/mot");
    SuspensionSeeds(root + "/spring");
    WavSeeds(root + "/wav");
    EcoSystemSeeds(root + "/esb");
    // A particle definition of two frames and two groups.
    const std::string prt = "[General Info]\nTextureMap=p.tga\nNumGroups=2\nNumFrames=2\n"
                            "[Frame0]\nuvleft=0\nuvtop=0\nuvright=32\nuvbottom=32\n"
                            "[Frame1]\nuvleft=32\nuvtop=0\nuvright=64\nuvbottom=32\n"
                            "[Group0]\nName=\"Dust 1\"\nFirstFrame=0\nLastFrame=1\n"
                            "[Group1]\nName=GrassSpray\nFirstFrame=1\nLastFrame=1\n";
    Save(root + "/prt", "two-groups", TBytes(prt.begin(), prt.end()));
    const std::string dir = root + "/archive";
    Save(dir, "plain-empty", 0, Plain(dir, 0));
    Save(dir, "plain-two", 2, Plain(dir, 2));
    Save(dir, "plain-three", 0, Plain(dir, 3)); // starts 3, 0 like a compressed archive
    Save(dir, "compressed", 0, Compressed());
    Save(dir, "compressed-lazy", 2, Compressed());
    Save(dir, "res-short", 1, Scrambled(false, THovFolder::ScrambleSeedRes));
    Save(dir, "res-long", 3, Scrambled(true, THovFolder::ScrambleSeedRes));
    Save(dir, "pak-long", 0, Scrambled(true, THovFolder::ScrambleSeedOther));
    return 0;
}
