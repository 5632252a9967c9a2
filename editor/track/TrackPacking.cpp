/*
 * Derives a track's name and folder from a package file name, renames the track's entries in a
 * package, deletes stale particle, collision or extension-matched entries, and stores the fixed
 * terrain material. Every step works on a TVirtualFolder through its index-based calls.
 * RenameTrackEntries checks every new name before it renames any, so a name that is too long
 * leaves the package unchanged. All deletions go through Remove, so the caller's TRemovedEntries
 * pointer alone decides whether the deleted bytes are kept, by lower-cased file name, for Find to
 * return later.
 */
#include "track/TrackPacking.h"

#include "archive/HovFolder.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"

#include <algorithm>

namespace trackpack
{

std::string NewName(const std::string& packageFileName)
{
    std::string name = ChangeFileExt(ExtractFileName(packageFileName), "");
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

std::string TrackDir(const std::string& newName)
{
    return "Data\\UserTracks\\" + newName + "\\";
}

namespace
{

// Replaces every occurrence of from (compared without regard to ASCII case) by to.
std::string ReplaceAllNoCase(const std::string& text, const std::string& from,
                             const std::string& to)
{
    // An empty pattern would match at the same offset forever, because the search never advances,
    // so the text is returned unchanged.
    if (from.empty())
        return text;
    // Matches are found in the lower-cased copies, but output is copied from the original text, so
    // the parts that are not replaced keep their case.
    const std::string lowerText = LowerCase(text);
    const std::string lowerFrom = LowerCase(from);
    std::string out;
    size_t at = 0;
    // Each hit appends the stretch since the previous hit and then the replacement. The search
    // resumes after the match, so replaced text is never rescanned. Example: "A\OLD.x", from
    // "\old.", to "\New." gives "A\New.x".
    for (size_t hit; (hit = lowerText.find(lowerFrom, at)) != std::string::npos;
         at = hit + from.size())
        out.append(text, at, hit - at).append(to);
    return out.append(text, at, std::string::npos);
}

} // namespace

std::string RenamedEntry(const std::string& name, const std::string& oldName,
                         const std::string& newName)
{
    // The leading backslash limits matches to whole name parts. With oldName "Old" and newName
    // "New", "Data\UserTracks\Old\Old_d.dds" becomes "Data\UserTracks\New\New_d.dds", while
    // "Data\Bold.dxm" stays as it is.
    std::string out = ReplaceAllNoCase(name, "\\" + oldName + ".", "\\" + newName + ".");
    out = ReplaceAllNoCase(out, "\\" + oldName + "_d.", "\\" + newName + "_d.");
    return ReplaceAllNoCase(out, "\\" + oldName + "\\", "\\" + newName + "\\");
}

bool RenameTrackEntries(TVirtualFolder& package, const std::string& oldName,
                        const std::string& newName, TMessageBoxService& messages)
{
    // The first pass only measures, so a refusal leaves every entry as it was. The length is taken
    // after Utf8ToAnsi.
    for (int i = 0; i < package.Count(); ++i)
    {
        const std::string renamed = RenamedEntry(package.EntryName(i), oldName, newName);
        if (Utf8ToAnsi(renamed).size() > MaxPackedNameLength)
        {
            messages.ShowMessageBox("One of the pak filenames is too long for the PAK file please "
                                    "use a shorter filename." +
                                        renamed,
                                    "Track name is too long");
            return false;
        }
    }
    // Renaming keeps the entry count, so the indices stay valid. Entries whose name does not
    // change are not touched.
    for (int i = 0; i < package.Count(); ++i)
    {
        const std::string name = package.EntryName(i);
        const std::string renamed = RenamedEntry(name, oldName, newName);
        if (renamed != name)
            package.RenameEntry(i, renamed, MaxPackedNameLength);
    }
    return true;
}

namespace
{
// The key removed entries are kept under: the file name part, lower-cased.
std::string RemovedKey(const std::string& name)
{
    // Both slash kinds count as folder separators: "Data\x\Tree.DDS" gives "tree.dds". Entries
    // from different folders with the same file name share a key.
    const size_t slash = name.find_last_of("\\/");
    return LowerCase(slash == std::string::npos ? name : name.substr(slash + 1));
}

void Remove(TVirtualFolder& package, int index, TRemovedEntries* removed)
{
    // Without a store, the entry is simply deleted.
    if (removed)
        removed->Take(package, index);
    else
        package.DeleteEntry(index);
}
} // namespace

void TRemovedEntries::Take(TVirtualFolder& package, int index)
{
    // An index outside the package is ignored.
    if (index < 0 || index >= package.Count())
        return;
    // The bytes are copied before the delete, while the index still names the entry. A later entry
    // with the same key replaces an earlier one.
    std::vector<uint8_t> bytes;
    package.CopyEntryData(bytes, index);
    FEntries[RemovedKey(package.EntryName(index))] = std::move(bytes);
    package.DeleteEntry(index);
}

const std::vector<uint8_t>* TRemovedEntries::Find(const std::string& fileName) const
{
    // The key is built the same way, so fileName may carry any folder and any letter case.
    const auto it = FEntries.find(RemovedKey(fileName));
    return it == FEntries.end() ? nullptr : &it->second;
}

void RemoveParticleEntries(TVirtualFolder& package, TRemovedEntries* removed)
{
    // The search is repeated after every removal, because deleting shifts the indices that follow;
    // the loop ends once FindEntry returns a negative index. Companions are looked up by name
    // after the ".prt" is gone: "x\fire.prt" also takes "x\fire.dxm" and "x\fire.dxt".
    for (int i; (i = package.FindEntry(".prt")) >= 0;)
    {
        const std::string name = package.EntryName(i);
        Remove(package, i, removed);
        for (const char* ext : {".dxm", ".dxt"})
            if (const int other = package.IndexOfName(ChangeFileExt(name, ext)); other >= 0)
                Remove(package, other, removed);
    }
}

void RemoveCollisionEntries(TVirtualFolder& package, TRemovedEntries* removed)
{
    // The walk runs backwards, so deleting entry i does not shift any entry still to be visited.
    for (int i = package.Count() - 1; i >= 0; --i)
    {
        const std::string name = LowerCase(package.EntryName(i));
        // The name is lower-cased first, so ".COL" and "\Anim\" match as well.
        if (ExtractFileExt(name) == ".col" && name.find("\\anim\\") == std::string::npos)
            Remove(package, i, removed);
    }
}

void RemoveEntriesByExtension(TVirtualFolder& package, const std::string& ext,
                              TRemovedEntries* removed)
{
    // Both sides are lower-cased, so ".DXT" removes "a.dxt". The backward walk keeps the indices
    // still to visit valid.
    const std::string wanted = LowerCase(ext);
    for (int i = package.Count() - 1; i >= 0; --i)
        if (LowerCase(ExtractFileExt(package.EntryName(i))) == wanted)
            Remove(package, i, removed);
}

const std::vector<std::string>& TerrainMaterialLines()
{
    // The static list is built once, on the first call, and every call returns the same list by
    // reference.
    static const std::vector<std::string> lines = {
        "[General]",
        "TotalShaderPasses = 1",
        "[ShaderPass_1]",
        "VertexShaderName = DXVTerrain.xvu",
        "PixelShaderName = DXPTerrain.xpu",
        "totalTextureMaps = 2",
        "TextureMap_1 =",
        "TextureCoordinateIndex_1 = 0",
        "MAGFILTER_0 = D3DTEXF_LINEAR",
        "MINFILTER_0 = D3DTEXF_LINEAR",
        "MIPFILTER_0 = D3DTEXF_LINEAR",
        "MAXANISOTROPY_0 = 1",
        "ADDRESSU_0 = D3DTADDRESS_CLAMP",
        "ADDRESSV_0 = D3DTADDRESS_CLAMP",
        "TextureMap_2 =",
        "TextureCoordinateIndex_2 = 1",
        "MAGFILTER_1 = D3DTEXF_LINEAR",
        "MINFILTER_1 = D3DTEXF_LINEAR",
        "MIPFILTER_1 = D3DTEXF_LINEAR",
        "MAXANISOTROPY_1 = 1",
        "ADDRESSU_1 = D3DTADDRESS_WRAP",
        "ADDRESSV_1 = D3DTADDRESS_WRAP",
        "ALPHABLENDENABLE = FALSE",
        "ALPHATESTENABLE = FALSE",
    };
    return lines;
}

bool WriteTerrainMaterial(TVirtualFolder& package, const std::string& trackDir, TKexLog* log)
{
    if (log)
        log->Log("Saving TerrainLOD file", TKexLog::lfOpenGroup);
    // Every line ends in CR LF, the last one included.
    std::string text;
    for (const std::string& line : TerrainMaterialLines())
        text += line + "\r\n";
    TMemoryStream stream;
    stream.WriteBuffer(text.data(), int64_t(text.size()));
    // Writing leaves the position at the end, so the stream is rewound before it is handed to the
    // package.
    stream.SetPosition(0);
    const bool stored = package.AddOrReplace(trackDir + "TerrainLOD.dxm", &stream);
    // The close-group line is logged even when storing failed, which keeps the log's groups
    // balanced.
    if (log)
        log->Log("TerrainLOD file done", TKexLog::lfCloseGroup);
    return stored;
}

} // namespace trackpack
