// ze2 dxg info, dxm info: models and materials.
#include "Ze2.h"

#include "archive/HovFolder.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "model/DXGmodel.h"
#include "model/DXMmaterial.h"

#include <cstdio>

namespace ze2
{
namespace
{
// Joins the three Fixed coordinates with commas for the bounds line.
std::string Triple(const TVector3f& v)
{
    return Fixed(v.x) + "," + Fixed(v.y) + "," + Fixed(v.z);
}

// The bytes of a file, of "PACKAGE.pak:ENTRY" (the entry of that name, or whose file name is
// that), or of the first entry of a package whose name contains ext. False after printing why.
bool ReadModelFile(const std::string& fileName, const std::string& ext, const std::string& what,
                   std::vector<uint8_t>& bytes, std::string& name)
{
    // The last ".pak:" is looked for in a lowered copy, so "A.PAK:x" splits too; its position is
    // then used to cut the text as given.
    const std::string lower = LowerCase(fileName);
    const size_t split = lower.rfind(".pak:");
    if (split == std::string::npos)
        return ReadFileOrFirstEntry(fileName, ext, what, bytes, name);
    // split + 4 keeps ".pak" in the package name and split + 5 skips the colon: "a.pak:b.dxg"
    // gives "a.pak" and "b.dxg".
    const std::string pakName = fileName.substr(0, split + 4);
    const std::string entry = fileName.substr(split + 5);
    const auto folder = THovFolder::CreateFromFile(pakName, true);
    // The exact entry name is tried first; failing that, the first entry whose file-name part
    // matches entry by SameText is taken.
    int index = folder->IndexOfName(entry);
    for (int i = 0; index < 0 && i < folder->Count(); ++i)
        if (SameText(ExtractFileName(folder->EntryName(i)), entry))
            index = i;
    if (index < 0)
    {
        Error("no entry \"" + entry + "\" in " + pakName);
        return false;
    }
    const uint8_t* data = folder->EntryData(index);
    // A null data pointer gives an empty byte list instead of reading from null.
    bytes.assign(data, data + (data ? folder->EntrySize(index) : 0));
    name = folder->EntryName(index);
    return true;
}

int DxgInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    std::vector<uint8_t> bytes;
    std::string name;
    if (!ReadModelFile(args.Positional[0], ".dxg", "model file", bytes, name))
        return ExitFailed;
    TMemoryStream stream(std::move(bytes));
    TDXGmodel model;
    const TResult loaded = model.LoadFromStream(stream, TDxgLoadContext{});
    // ErrPartial is let through so that whatever was read is still listed; the error is then
    // reported after the listing and still makes the command fail.
    if (!loaded && loaded.Code() != TDXGmodel::ErrPartial)
    {
        Error(name + ": " + loaded.Text());
        return ExitFailed;
    }
    size_t vertices = 0, indices = 0;
    for (const TDxgSubMesh& s : model.SubMeshes)
    {
        vertices += s.VertexCount;
        indices += s.IndexCount;
    }
    TVector3f min, max;
    model.GetBounds(min, max);
    Line({"nodes", std::to_string(model.Nodes.size())});
    Line({"materials", std::to_string(model.MaterialNames.size())});
    Line({"submeshes", std::to_string(model.SubMeshes.size())});
    Line({"vertices", std::to_string(vertices)});
    Line({"indices", std::to_string(indices)});
    Line({"bounds", Triple(min), Triple(max)});
    Line({"dropgate", model.IsDropGate() ? "yes" : "no"});
    // Each node line gives its index, its name and its parent's index.
    for (size_t i = 0; i < model.Nodes.size(); ++i)
        Line({"node", std::to_string(i), model.Nodes[i].Name,
              std::to_string(model.Nodes[i].Parent)});
    if (!loaded)
    {
        Error(name + ": " + loaded.Text());
        return ExitFailed;
    }
    return ExitOk;
}

int DxmInfo(const TArgs& args)
{
    if (args.Positional.size() != 1)
        return ExitUsage;
    std::vector<uint8_t> bytes;
    std::string name;
    if (!ReadModelFile(args.Positional[0], ".dxm", "material file", bytes, name))
        return ExitFailed;
    TMemoryStream stream(std::move(bytes));
    // The material is built from its file name alone, with null for the other two arguments.
    TDXMmaterial material(ExtractFileName(name), nullptr, nullptr);
    if (!material.LoadFromStream(stream))
    {
        Error(name + ": the material cannot be read");
        return ExitFailed;
    }
    for (int i = 0; i < material.PassCount(); ++i)
    {
        // Passes are numbered from 1 in the output but indexed from 0.
        Line({"pass", std::to_string(i + 1)});
        for (const auto& [key, value] : dxm::PassFields(*material.Pass(i)))
            Line({key, value});
    }
    return ExitOk;
}
} // namespace

void AddModelCommands(TCommandTable& table)
{
    table.push_back({"dxg info", "FILE.dxg|FILE.pak[:ENTRY]", DxgInfo, {}});
    table.push_back({"dxm info", "FILE.dxm|FILE.pak[:ENTRY]", DxmInfo, {}});
}
} // namespace ze2
