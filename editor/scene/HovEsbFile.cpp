/*
 * Reads, edits and writes the eco-system file: up to SlotCount tree definitions (model name,
 * billboard name, a fixed parameter block and up to MaxItems items), then the placed trees as
 * 9-byte records of definition index, three coordinates quantised to 16 bits against the map
 * extent and two sizes coded as signed bytes about each range's mid value. THovEsbFile keeps
 * definitions in FDefs and trees in FTrees, loads models and billboard materials through injected
 * factories, and rebuilds the billboard whenever the definitions change. Tree sizes are held
 * relative to their range's mid value and converted only at the file's edges. Edits set Modified;
 * a full load and saving to a file clear it.
 */
#include "scene/HovEsbFile.h"

#include "archive/KexObjectManager.h"
#include "archive/KexResManager.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "model/DXGmodel.h"
#include "model/DXMmaterial.h"
#include "platform/MessageBoxService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The offset of the item count inside a definition's parameter block.
constexpr size_t ItemCountOffset = 93;
// One byte of definition index, three uint16 coordinates and two int8 sizes: 1 + 6 + 2 = 9 bytes.
constexpr int64_t TreeRecordSize = 9;
// Trees within this distance of an erase point (in x and in z) are removed.
constexpr float EraseReach = 8.0f;
// Painted trees stand this far down into the ground.
constexpr float GroundSink = 0.2f;

// A relative size against its range's mid value; a range without a mid keeps sizes whole.
float Relative(float value, float mid)
{
    // With mid 10, an absolute size of 12 is held as 1.2; Absolute turns 1.2 back into 12.
    return mid != 0.0f ? value / mid : value;
}
float Absolute(float relative, float mid)
{
    return mid != 0.0f ? relative * mid : relative;
}

// A name as the file stores it: its 8-bit characters, cut to the kept length.
std::string StoredName(const std::string& name)
{
    // The name is converted and cut before writing, so what is saved and what is read back agree.
    std::string ansi = Utf8ToAnsi(name);
    if (ansi.size() > TTreeDef::MaxNameLength)
        ansi.resize(TTreeDef::MaxNameLength);
    return ansi;
}

// Reads the file with every length checked against the bytes remaining; a failed read returns
// false instead of moving past the end.
class TEsbReader
{
public:
    explicit TEsbReader(const std::vector<uint8_t>& bytes)
        : FBuffer(bytes.data(), int64_t(bytes.size()))
    {
    }
    template <typename T> bool Value(T& v) { return FBuffer.ReadValue(v); }
    bool Bytes(void* out, int64_t count)
    {
        if (count < 0 || FBuffer.Remaining() < count)
            return false;
        return FBuffer.Read(out, count) == count;
    }
    bool Skip(int64_t count)
    {
        if (count < 0 || FBuffer.Remaining() < count)
            return false;
        FBuffer.Seek(count, TSeekOrigin::Current);
        return true;
    }
    // A length byte and that many characters, NUL-terminated inside.
    bool Name(std::string& name)
    {
        uint8_t length = 0;
        if (!Value(length) || FBuffer.Remaining() < length)
            return false;
        const char* text = reinterpret_cast<const char*>(FBuffer.Current());
        // The stored length may include the NUL terminator, so the name ends at the first NUL
        // inside the field.
        size_t used = ::strnlen(text, length);
        // The reader always moves by the whole stored length, whatever the name's visible length.
        FBuffer.Seek(length, TSeekOrigin::Current);
        if (used > TTreeDef::MaxNameLength)
            used = TTreeDef::MaxNameLength;
        name = AnsiToUtf8(std::string_view(text, used));
        return true;
    }
    // An optional text (flag, length, characters) and a uint32.
    bool Block(uint32_t& value)
    {
        uint8_t flag = 0;
        if (!Value(flag))
            return false;
        // Only flag 1 carries a text; any other flag goes straight to the uint32.
        if (flag == 1)
        {
            uint8_t length = 0;
            if (!Value(length) || !Skip(length))
                return false;
        }
        return Value(value);
    }
    int64_t Remaining() const { return FBuffer.Remaining(); }

private:
    TReadBuffer FBuffer;
};

void PutName(TStream& s, const std::string& name)
{
    const std::string ansi = StoredName(name);
    // The length byte counts the terminating NUL written after the characters, so the reader's
    // strnlen stops at the name's end.
    s.WriteValue(uint8_t(ansi.size() + 1));
    s.WriteBuffer(ansi.data(), int64_t(ansi.size()));
    s.WriteValue(uint8_t(0));
}

// A number of the text export: rounded to 6 significant digits, written with 7 decimals.
std::string ExportNumber(double v)
{
    // Non-finite values are written as 0.0000000.
    if (!std::isfinite(v))
        v = 0;
    char text[64];
    // Printing with %.5e first rounds to 6 significant digits; 1234.5678 becomes 1.23457e+03, then
    // 1234.5700000 below.
    std::snprintf(text, sizeof text, "%.5e", v);
    std::snprintf(text, sizeof text, "%.7f", std::strtod(text, nullptr));
    return text;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TTreeDef

float TTreeDef::Float(size_t offset) const
{
    // Reads outside the parameter block give 0 instead of failing.
    float v = 0;
    if (offset + sizeof v <= Params.size())
        std::memcpy(&v, Params.data() + offset, sizeof v);
    return v;
}

void TTreeDef::SetFloat(size_t offset, float value)
{
    // Writes outside the parameter block are ignored.
    if (offset + sizeof value <= Params.size())
        std::memcpy(Params.data() + offset, &value, sizeof value);
}

void TTreeDef::SetSizeA(float mid, float min, float max)
{
    // The first size range lies at bytes 0, 4 and 8 as mid, min and max; the second range follows
    // at 12, 16 and 20, and the billboard coordinates at 24 to 36.
    SetFloat(0, mid);
    SetFloat(4, min);
    SetFloat(8, max);
}

void TTreeDef::SetSizeB(float mid, float min, float max)
{
    SetFloat(12, mid);
    SetFloat(16, min);
    SetFloat(20, max);
}

void TTreeDef::SetBillboard(float u0, float v0, float u1, float v1)
{
    SetFloat(24, u0);
    SetFloat(28, v0);
    SetFloat(32, u1);
    SetFloat(36, v1);
}

int32_t TTreeDef::ItemCount() const
{
    int32_t count = 0;
    // The count is stored unaligned in the parameter block, so it is copied out with memcpy.
    std::memcpy(&count, Params.data() + ItemCountOffset, sizeof count);
    return count;
}

void TTreeDef::SetItemCount(int32_t count)
{
    std::memcpy(Params.data() + ItemCountOffset, &count, sizeof count);
}

// ---------------------------------------------------------------------------------------------
// Codes

uint16_t THovEsbFile::EncodeCoordinate(float c, float extent)
{
    // A zero, negative or non-finite extent, or a non-finite coordinate, encodes as 0.
    if (!(extent > 0.0f) || !std::isfinite(extent) || !std::isfinite(c))
        return 0;
    // Maps 0 .. extent onto 0 .. 65535, clamping outside: with extent 1024, 512 becomes
    // round(32767.5) = 32768.
    const double q = std::round(double(c) * 65535.0 / double(extent));
    return uint16_t(std::clamp(q, 0.0, 65535.0));
}

float THovEsbFile::DecodeCoordinate(uint16_t stored, float extent)
{
    // The inverse scaling, without rounding: 32768 with extent 1024 decodes to about 512.008.
    return float(double(stored) / 65535.0 * double(extent));
}

float THovEsbFile::DecodeSize(int8_t s, float mid, float min, float max)
{
    // 0 gives mid, 127 gives max and -128 gives min; with mid 10, min 6 and max 14, code 64 gives
    // about 12.02.
    if (s >= 0)
        return mid + (max - mid) * float(s) / 127.0f;
    return mid + (mid - min) * float(s) / 128.0f;
}

int8_t THovEsbFile::EncodeSize(float relative, float mid, float min, float max)
{
    // The relative size is made absolute first, so the code depends on the definition's mid value.
    const double a = Absolute(relative, mid);
    double s = 0;
    if (a > mid)
    {
        const double range = double(max) - mid;
        // With mid 10 and max 14, absolute 12 gives round(2 * 127 / 4) = 64; a range of zero or
        // less encodes as 0.
        s = range > 0 ? std::round((a - mid) * 127.0 / range) : 0.0;
    }
    else
    {
        const double range = double(mid) - min;
        // Sizes at or below mid give a code of 0 or below: absolute 8 with min 6 gives -64.
        s = range > 0 ? std::round((mid - a) * -128.0 / range) : 0.0;
    }
    if (!std::isfinite(s))
        return 0;
    // Clamped so sizes beyond their range keep the nearest end instead of wrapping.
    return int8_t(std::clamp(s, -128.0, 127.0));
}

// ---------------------------------------------------------------------------------------------
// THovEsbFile

THovEsbFile::THovEsbFile() : FRandom(0x65736221u) {}

// Models are returned through ModelRelease while the factory's manager is still expected to exist.
THovEsbFile::~THovEsbFile()
{
    ReleaseModels(FDefs);
}

void THovEsbFile::UseObjectManager(TKexObjectManager& objects)
{
    // The lambdas keep a reference to the object manager, so it must outlive every later load, add
    // or release of a definition. LoadModel returning 0 counts as success.
    ModelFactory = [&objects](const std::string& name) -> TKexModel*
    {
        TKexModel* model = nullptr;
        return objects.LoadModel(name, model) == 0 ? model : nullptr;
    };
    ModelRelease = [&objects](TKexModel* model) { objects.ReleaseModel(model); };
}

void THovEsbFile::UseMaterials(TKexResManager& resources, TKexGfxManager* graphics, TKexLog* log)
{
    MaterialFactory = [&resources, graphics, log](const std::string& name)
    {
        // The factory returns null when the material cannot be loaded from the resources.
        auto material = std::make_unique<TDXMmaterial>(name, graphics, log);
        if (!material->Load(resources))
            material.reset();
        return material;
    };
}

void THovEsbFile::Progress(const std::string& text, int percent) const
{
    if (OnProgress)
        OnProgress(text, percent);
}

void THovEsbFile::ReleaseModels(std::vector<TTreeDef>& defs) const
{
    // Models are handed back only when a release function is set; the pointer is cleared in every
    // case so no definition keeps a released model.
    for (TTreeDef& d : defs)
    {
        if (d.Model && ModelRelease)
            ModelRelease(d.Model);
        d.Model = nullptr;
    }
}

// Trees are cut-outs: their first pass tests and blends by alpha.
void THovEsbFile::PrepareModel(TTreeDef& def) const
{
    // Only models of the TDXGmodel kind with a material on their first submesh are changed; others
    // are left as they are.
    auto* model = dynamic_cast<TDXGmodel*>(def.Model);
    if (!model || model->SubMeshes.empty() || !model->SubMeshes[0].Material)
        return;
    TShaderPass* pass = model->SubMeshes[0].Material->Pass(0);
    if (!pass)
        return;
    // With the greater-than test and reference 32, only texels whose alpha is above 32 are drawn,
    // and those are blended by their alpha.
    pass->AlphaTestEnable = true;
    pass->AlphaRef = 32;
    pass->AlphaBlendEnable = true;
    pass->AlphaFunc = dxm::CmpGreater;
    pass->SrcBlend = dxm::BlendSrcAlpha;
    pass->DestBlend = dxm::BlendInvSrcAlpha;
    pass->MagFilter = dxm::FilterLinear;
    pass->MinFilter = dxm::FilterLinear;
    pass->MipFilter = dxm::FilterNone;
    pass->MaxAnisotropy = 1;
}

void THovEsbFile::RebuildBillboard()
{
    // The previous billboard is dropped first, so a failed rebuild leaves none.
    FQuads.clear();
    FBillboard.reset();
    for (const TTreeDef& d : FDefs)
    {
        if (!d.Model)
            continue;
        TVector3f min, max;
        d.Model->GetBounds(min, max);
        TBillboardQuad q;
        // One quad for each definition that has a model, in definition order; its width spans the
        // model's bounds in x and its height reaches the top of the bounds.
        q.Width = max.x - min.x;
        q.Height = max.y;
        q.U0 = d.Billboard(0);
        q.V0 = d.Billboard(1);
        q.U1 = d.Billboard(2);
        q.V1 = d.Billboard(3);
        FQuads.push_back(q);
    }
    // The billboard's material comes from the first definition's billboard name only, with its
    // extension changed to .dxm.
    if (FQuads.empty() || !MaterialFactory || FDefs.front().BillboardName.empty())
        return;
    std::unique_ptr<TDXMmaterial> material =
        MaterialFactory(ChangeFileExt(FDefs.front().BillboardName, ".dxm"));
    if (!material)
        return;
    auto billboard = std::make_shared<TKexBillboard>();
    std::string error;
    // The quads stay in FQuads even when Build fails; only FBillboard is left empty.
    if (billboard->Build(std::move(material), FQuads, error))
        FBillboard = std::move(billboard);
}

int THovEsbFile::BillboardQuadCount() const
{
    return int(FQuads.size());
}

const std::vector<TBillboardQuad>& THovEsbFile::BillboardQuads() const
{
    return FQuads;
}

TResult THovEsbFile::LoadFromStream(TStream& stream, bool keepTrees, float extent)
{
    // Only the bytes from the stream's position to its end are read.
    const int64_t size = stream.Size() - stream.Position();
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    if (!bytes.empty() && stream.Read(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
        return TResult::Failure("The eco-system file could not be read.", ErrDamaged);
    return LoadBytes(bytes, keepTrees, extent);
}

TResult THovEsbFile::LoadFromFile(const std::string& fileName, bool keepTrees, float extent)
{
    std::vector<uint8_t> bytes;
    try
    {
        // ReadWholeFile reports failure by throwing EStreamError, turned here into a not-found
        // result.
        bytes = ReadWholeFile(fileName);
    }
    catch (const EStreamError&)
    {
        return TResult::Failure("The eco-system file " + fileName + " could not be opened.",
                                ErrNotFound);
    }
    return LoadBytes(bytes, keepTrees, extent);
}

TResult THovEsbFile::LoadByName(const std::string& name, bool keepTrees, float extent)
{
    std::unique_ptr<TMemoryStream> stream;
    // Without a resource manager the name cannot be found.
    if (!Resources || Resources->OpenFile(name, stream, false) != 0 || !stream)
        return TResult::Failure("The eco-system file " + name + " could not be found.",
                                ErrNotFound);
    // Rewound so LoadFromStream reads the whole entry.
    stream->SetPosition(0);
    return LoadFromStream(*stream, keepTrees, extent);
}

TResult THovEsbFile::LoadByEntry(int folderIndex, int entryIndex, bool keepTrees, float extent)
{
    std::unique_ptr<TMemoryStream> stream;
    if (!Resources || Resources->OpenEntry(folderIndex, entryIndex, stream) != 0 || !stream)
        return TResult::Failure("The eco-system entry could not be read.", ErrNotFound);
    stream->SetPosition(0);
    return LoadFromStream(*stream, keepTrees, extent);
}

TResult THovEsbFile::LoadBytes(const std::vector<uint8_t>& bytes, bool keepTrees, float extent)
{
    Progress("Loading Eco-System", 0);
    TEsbReader r(bytes);
    uint32_t version = 0;
    // The version is checked first; any other value refuses the file before any state changes.
    if (!r.Value(version) || version != Version)
        return TResult::Failure("The eco-system file is not of version 2.", ErrVersion);

    // Definitions and trees are built in local vectors and moved into the object only after the
    // whole file has been read, so a damaged file leaves the loaded content untouched.
    std::vector<TTreeDef> defs;
    std::array<int, SlotCount> slotIndex;
    // 255 marks file slots that hold no definition or whose definition was left out.
    slotIndex.fill(255);
    // Releases the models already loaded for this file before failing, so none are leaked.
    auto damaged = [&](const std::string& text)
    {
        ReleaseModels(defs);
        return TResult::Failure("The eco-system file is damaged: " + text, ErrDamaged);
    };
    for (int slot = 0; slot < SlotCount; ++slot)
    {
        Progress("Loading Tree Definition", slot * 100 / 255);
        const std::string where = "definition slot " + std::to_string(slot);
        uint8_t present = 0;
        if (!r.Value(present))
            return damaged("it ends before " + where + ".");
        // Only a present byte of 1 introduces a definition.
        if (present != 1)
            continue;
        TTreeDef def;
        if (!r.Name(def.ModelName) || !r.Name(def.BillboardName) ||
            !r.Bytes(def.Params.data(), int64_t(def.Params.size())))
            return damaged("it ends inside " + where + ".");
        const int32_t items = def.ItemCount();
        // A negative count or one above MaxItems is refused, since the items that follow could not
        // be read reliably.
        if (items < 0 || items > TTreeDef::MaxItems)
            return damaged(where + " declares " + std::to_string(items) +
                           " items; a definition holds at most 4.");
        for (int32_t i = 0; i < items; ++i)
        {
            TTreeDef::TItem item;
            if (!r.Bytes(item.data(), int64_t(item.size())))
                return damaged("it ends inside the items of " + where + ".");
            int32_t kind = 0;
            std::memcpy(&kind, item.data(), sizeof kind);
            // Every declared item is read to stay in step with the file, but only items of kind 1
            // or 2 are kept; the stored count is then rewritten to match.
            if (kind == 1 || kind == 2)
                def.Items.push_back(item);
        }
        def.SetItemCount(int32_t(def.Items.size()));
        // Without a model factory, definitions are kept without models.
        if (ModelFactory)
        {
            def.Model = ModelFactory(def.ModelName);
            if (!def.Model)
                continue; // a tree without its model is left out
            PrepareModel(def);
        }
        // Slots are compacted: the file's slot number maps to the definition's index in defs,
        // which is what tree records refer to.
        slotIndex[size_t(slot)] = int(defs.size());
        defs.push_back(std::move(def));
    }
    const int defCount = int(defs.size());

    std::vector<TTreeInstance> trees;
    std::string note;
    if (!keepTrees)
    {
        uint32_t ignored = 0;
        uint32_t count = 0;
        // Of the two leading blocks, only the second's value is used, as the tree count.
        if (!r.Block(ignored) || !r.Block(count))
            note = "The eco-system file ends before its tree count.";
        else
        {
            // A short file is not refused: only as many trees as whole 9-byte records remain are
            // read, and the shortfall is kept as a note.
            const int64_t present = r.Remaining() / TreeRecordSize;
            if (int64_t(count) > present)
                note = "The eco-system file names " + std::to_string(count) +
                       " trees but holds only " + std::to_string(present) + ".";
            const int64_t n = std::min<int64_t>(count, present);
            trees.reserve(size_t(n));
            for (int64_t i = 0; i < n; ++i)
            {
                Progress("Loading Tree", int(i * 100 / int64_t(count)));
                uint8_t def = 0;
                uint16_t x = 0, y = 0, z = 0;
                int8_t sa = 0, sb = 0;
                r.Value(def);
                r.Value(x);
                r.Value(y);
                r.Value(z);
                r.Value(sa);
                r.Value(sb);
                TTreeInstance t;
                // An index with the high bit set names a definition directly by its low 7 bits;
                // otherwise it is a file slot looked up through slotIndex.
                int index = (def & 0x80) ? (def & 0x7F) : slotIndex[def];
                // Any index at or beyond the definition count ends up as definition 0: with 3
                // definitions, an absent slot's 255 becomes 3, and 3 % 3 is 0.
                index = std::min(index, defCount);
                t.Def = uint8_t(defCount > 0 ? index % defCount : 0);
                t.Position = {DecodeCoordinate(x, extent), DecodeCoordinate(y, extent),
                              DecodeCoordinate(z, extent)};
                // With a terrain, the stored height is replaced by the ground's height at the
                // tree's place.
                if (Terrain)
                    t.Position.y = Terrain->HeightAt(t.Position.x, t.Position.z);
                if (defCount > 0)
                {
                    const TTreeDef& d = defs[t.Def];
                    // Sizes are decoded against the tree's definition and held relative to that
                    // range's mid.
                    t.SizeA = Relative(DecodeSize(sa, d.SizeAMid(), d.SizeAMin(), d.SizeAMax()),
                                       d.SizeAMid());
                    t.SizeB = Relative(DecodeSize(sb, d.SizeBMid(), d.SizeBMin(), d.SizeBMax()),
                                       d.SizeBMid());
                }
                trees.push_back(t);
            }
        }
    }

    // Only now are the old models released and the new definitions installed.
    ReleaseModels(FDefs);
    FDefs = std::move(defs);
    FLoadNote = note;
    // The current definition is reset to 0 when it no longer exists.
    if (CurrentDef < 0 || CurrentDef >= defCount)
        CurrentDef = 0;
    // Keeping trees skips the file's tree section; the existing trees are remapped onto the new
    // definitions, so the content differs from the file and is marked modified.
    if (keepTrees)
    {
        for (TTreeInstance& t : FTrees)
            t.Def = uint8_t(defCount > 0 ? t.Def % defCount : 0);
        Modified = true;
    }
    else
    {
        FTrees = std::move(trees);
        Modified = false;
    }
    RebuildBillboard();

    // Only when the box returns true are the trees cut to MaxTrees.
    if (!keepTrees && TreeCount() > MaxTrees &&
        MessagesOr(Messages).ShowMessageBox(TooManyTreesText, TooManyTreesCaption, false, true))
        LimitTrees(MaxTrees);
    return {};
}

void THovEsbFile::SaveToStream(TStream& stream, float extent) const
{
    // The file is assembled in memory and handed to the target in a single write.
    TMemoryStream s;
    s.WriteValue(Version);
    for (int slot = 0; slot < SlotCount; ++slot)
    {
        // Definitions occupy slots 0 .. DefCount - 1 in order; every later slot is written absent.
        if (slot >= DefCount())
        {
            s.WriteValue(uint8_t(0));
            continue;
        }
        // A copy, so trimming the items does not change the stored definition.
        TTreeDef d = FDefs[size_t(slot)];
        if (d.Items.size() > size_t(TTreeDef::MaxItems))
            d.Items.resize(TTreeDef::MaxItems);
        d.SetItemCount(int32_t(d.Items.size()));
        s.WriteValue(uint8_t(1));
        PutName(s, d.ModelName);
        PutName(s, d.BillboardName);
        s.WriteBuffer(d.Params.data(), int64_t(d.Params.size()));
        for (const TTreeDef::TItem& item : d.Items)
            s.WriteBuffer(item.data(), int64_t(item.size()));
    }
    // The two leading blocks, without their texts.
    const uint8_t blocks[6] = {};
    // Six zero bytes read back as two blocks: flag 0 and a zero uint32 for the first, then flag 0
    // for the second, whose uint32 is the tree count written next.
    s.WriteBuffer(blocks, sizeof blocks);
    s.WriteValue(uint32_t(FTrees.size()));
    for (const TTreeInstance& t : FTrees)
    {
        // Definition indices are written without the high bit, so they read back as slots, which
        // equal definition indices since definitions fill slots from 0.
        const int def = DefCount() > 0 ? t.Def % DefCount() : 0;
        s.WriteValue(uint8_t(def));
        s.WriteValue(EncodeCoordinate(t.Position.x, extent));
        s.WriteValue(EncodeCoordinate(t.Position.y, extent));
        s.WriteValue(EncodeCoordinate(t.Position.z, extent));
        int8_t sa = 0, sb = 0;
        if (DefCount() > 0)
        {
            const TTreeDef& d = FDefs[size_t(def)];
            sa = EncodeSize(t.SizeA, d.SizeAMid(), d.SizeAMin(), d.SizeAMax());
            sb = EncodeSize(t.SizeB, d.SizeBMid(), d.SizeBMin(), d.SizeBMax());
        }
        s.WriteValue(sa);
        s.WriteValue(sb);
    }
    stream.WriteBuffer(s.Memory(), s.Size());
}

void THovEsbFile::SaveToFile(const std::string& fileName, float extent)
{
    TMemoryStream s;
    SaveToStream(s, extent);
    // Modified is cleared only after the file has been written.
    WriteFileAtomically(fileName, s.Memory(), size_t(s.Size()));
    Modified = false;
}

std::string THovEsbFile::ExportTextContents() const
{
    // The tree count, then one line per tree with CRLF line ends.
    std::string text = std::to_string(FTrees.size()) + "\r\n";
    for (const TTreeInstance& t : FTrees)
    {
        const TTreeDef d = GetDef(t.Def);
        // A tree's height is the ground's at its place; the drawn tree sinks a little into
        // it, and a tree loaded without a ground keeps the height its file gave.
        const float y = Terrain ? Terrain->HeightAt(t.Position.x, t.Position.z) : t.Position.y;
        // Each line is the definition index, x, y, z, then the absolute second size before the
        // absolute first size.
        text += std::to_string(int(t.Def)) + "," + ExportNumber(t.Position.x) + "," +
                ExportNumber(y) + "," + ExportNumber(t.Position.z) + "," +
                ExportNumber(Absolute(t.SizeB, d.SizeBMid())) + "," +
                ExportNumber(Absolute(t.SizeA, d.SizeAMid())) + "\r\n";
    }
    return text;
}

void THovEsbFile::ExportText(const std::string& fileName) const
{
    const std::string text = ExportTextContents();
    // The extension is always changed to .txt.
    WriteFileAtomically(ChangeFileExt(fileName, ".txt"), text.data(), text.size());
}

TTreeDef THovEsbFile::GetDef(int index) const
{
    if (FDefs.empty())
        return {};
    const int n = DefCount();
    // Any index wraps into range, negatives included: with 3 definitions, -1 gives 2.
    return FDefs[size_t(((index % n) + n) % n)];
}

TTreeInstance THovEsbFile::GetTree(int index) const
{
    // Outside the tree list a default tree is returned.
    if (index < 0 || index >= TreeCount())
        return {};
    return FTrees[size_t(index)];
}

bool THovEsbFile::AddDef(const TTreeDef& def)
{
    // At most SlotCount definitions, since each needs its own slot in the file.
    if (DefCount() >= SlotCount)
        return false;
    TTreeDef d = def;
    // The names are stored as saving would write them, so they survive a save and load unchanged.
    d.ModelName = AnsiToUtf8(StoredName(d.ModelName));
    d.BillboardName = AnsiToUtf8(StoredName(d.BillboardName));
    if (d.Items.size() > size_t(TTreeDef::MaxItems))
        d.Items.resize(TTreeDef::MaxItems);
    d.SetItemCount(int32_t(d.Items.size()));
    // An existing model is kept; otherwise one is loaded when a factory is set.
    if (!d.Model && ModelFactory)
        d.Model = ModelFactory(d.ModelName);
    PrepareModel(d);
    FDefs.push_back(std::move(d));
    RebuildBillboard();
    Modified = true;
    return true;
}

void THovEsbFile::SetTrees(std::vector<TTreeInstance> trees)
{
    // Trees are taken as given; their definition indices and count are not checked here.
    FTrees = std::move(trees);
    Modified = true;
}

void THovEsbFile::AddTree(const TTreeInstance& tree)
{
    FTrees.push_back(tree);
    Modified = true;
}

int THovEsbFile::PaintTree(const TVector3f& point, bool allMatchingTiles)
{
    // Fails without a valid current definition or once MaxTrees trees exist.
    if (CurrentDef < 0 || CurrentDef >= DefCount())
        return PaintNoDefinition;
    if (TreeCount() >= MaxTrees)
        return PaintAtMaximum;
    const TTreeDef& d = FDefs[size_t(CurrentDef)];
    // FRandom starts from a fixed seed, so the size sequence repeats from run to run. The first
    // draw sets the second size, the second draw the first size.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double r1 = unit(FRandom);
    const double r2 = unit(FRandom);
    TTreeInstance t;
    t.Def = uint8_t(CurrentDef);
    // Each size is drawn uniformly between its range's min and max and held relative to the mid.
    t.SizeB =
        Relative(float(d.SizeBMin() + r1 * (double(d.SizeBMax()) - d.SizeBMin())), d.SizeBMid());
    t.SizeA =
        Relative(float(d.SizeAMin() + r2 * (double(d.SizeAMax()) - d.SizeAMin())), d.SizeAMid());
    auto plant = [&](float x, float z)
    {
        // Every painted tree, copies included, stands GroundSink below the ground, or at
        // -GroundSink without a terrain.
        t.Position = {x, (Terrain ? Terrain->HeightAt(x, z) : 0.0f) - GroundSink, z};
        FTrees.push_back(t);
    };
    plant(point.x, point.z);
    Modified = true;

    const float size = Terrain ? Terrain->TileSize() : 0.0f;
    // Copies need a positive tile size and a finite point; otherwise only the one tree is painted.
    if (!allMatchingTiles || !(size > 0.0f) || !std::isfinite(point.x) || !std::isfinite(point.z))
        return 0;
    // floor keeps negative coordinates on the correct tile: with tile size 16, x = -1 is tile -1.
    const int i = int(std::floor(point.x / size));
    const int j = int(std::floor(point.z / size));
    const int type = Terrain->TileType(i, j);
    // Type 0 tiles get no copies.
    if (type == 0)
        return 0;
    // The offset inside the tile is kept for every copy: with tile size 16, x = 40 is tile 2 at
    // offset 8, and a copy on tile 5 stands at x = 88.
    const float dx = point.x - float(i) * size;
    const float dz = point.z - float(j) * size;
    for (int jj = 0; jj < Terrain->TilesDown(); ++jj)
        for (int ii = 0; ii < Terrain->TilesAcross(); ++ii)
        {
            if ((ii == i && jj == j) || Terrain->TileType(ii, jj) != type)
                continue;
            // Copies stop at MaxTrees; the result is still 0, since the first tree was planted.
            if (TreeCount() >= MaxTrees)
                return 0;
            plant(float(ii) * size + dx, float(jj) * size + dz);
        }
    return 0;
}

int THovEsbFile::EraseTrees(const TVector3f& point)
{
    const size_t before = FTrees.size();
    // The reach is a square: both the x and the z distance must be under EraseReach, and heights
    // are ignored.
    std::erase_if(FTrees,
                  [&](const TTreeInstance& t)
                  {
                      return std::fabs(t.Position.x - point.x) < EraseReach &&
                             std::fabs(t.Position.z - point.z) < EraseReach;
                  });
    // -1 tells that nothing was within reach, and Modified is left as it was.
    if (FTrees.size() == before)
        return -1;
    Modified = true;
    return 0;
}

void THovEsbFile::LimitTrees(int count)
{
    // A negative count is treated as 0, removing every tree.
    count = std::max(count, 0);
    if (TreeCount() <= count)
        return;
    // Distances are measured from the terrain's centre, rounded to whole units, or from the origin
    // without a terrain.
    double cx = 0, cz = 0;
    if (Terrain)
    {
        cx = std::round(double(Terrain->TilesAcross()) * Terrain->TileSize() / 2.0);
        cz = std::round(double(Terrain->TilesDown()) * Terrain->TileSize() / 2.0);
    }
    std::vector<std::pair<int64_t, size_t>> order;
    order.reserve(FTrees.size());
    for (size_t i = 0; i < FTrees.size(); ++i)
    {
        const double d = std::hypot(FTrees[i].Position.x - cx, FTrees[i].Position.z - cz);
        // Distances are rounded to integers; a non-finite one becomes the largest value so that
        // tree is removed first.
        order.emplace_back(std::isfinite(d) ? std::llround(d) : INT64_MAX, i);
    }
    // Farthest first; the front goes.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // After the stable sort, equal distances keep their list order; the last count entries are
    // kept, the nearest trees. With 5 trees and count 3 the loop starts at entry 2. The kept trees
    // stay ordered from farthest to nearest.
    std::vector<TTreeInstance> kept;
    kept.reserve(size_t(count));
    for (size_t k = order.size() - size_t(count); k < order.size(); ++k)
        kept.push_back(FTrees[order[k].second]);
    FTrees = std::move(kept);
    Modified = true;
}

void THovEsbFile::SetTreesToGround()
{
    // Without a terrain the heights are left unchanged.
    if (!Terrain)
        return;
    for (TTreeInstance& t : FTrees)
        t.Position.y = Terrain->HeightAt(t.Position.x, t.Position.z) - GroundSink;
    // An empty list is not marked modified.
    if (!FTrees.empty())
        Modified = true;
}

void THovEsbFile::ClearDefs()
{
    // Trees keep their definition indices, which later reads wrap or remap onto whatever
    // definitions are added.
    ReleaseModels(FDefs);
    FDefs.clear();
    FQuads.clear();
    FBillboard.reset();
    // The current definition returns to 0, the index the next added definition takes.
    CurrentDef = 0;
    Modified = true;
}

void THovEsbFile::ClearTrees()
{
    FTrees.clear();
    Modified = true;
}
