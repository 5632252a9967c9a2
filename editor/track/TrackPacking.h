// The package-level steps of packing a track: the track's name and folder inside the package,
// renaming the track's entries to a new name, clearing out stale particle and collision
// entries, and the terrain material every packed track carries.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TKexLog;
class TMessageBoxService;
class TVirtualFolder;

namespace trackpack
{

// Entries taken out of the package while it is packed, kept by their file name (the entry
// name after its last folder, without regard to case). Resources copied back in are looked
// for here when no resource folder has them, so a file that lives only inside the package
// is not lost by packing.
class TRemovedEntries
{
public:
    // Keeps a copy of the entry's bytes, then deletes the entry.
    void Take(TVirtualFolder& package, int index);
    // The bytes of the removed entry called fileName; nullptr when none was removed.
    const std::vector<uint8_t>* Find(const std::string& fileName) const;
    void Clear() { FEntries.clear(); }

private:
    std::map<std::string, std::vector<uint8_t>> FEntries;
};

// The most characters an entry name may have after a rename.
constexpr size_t MaxPackedNameLength = 99;

// The track name a package file stands for: its file name without extension, blanks turned
// into underscores ("My Track.pak" -> "My_Track").
std::string NewName(const std::string& packageFileName);
// "Data\UserTracks\" + name + "\".
std::string TrackDir(const std::string& newName);

// name with every "\old.", "\old_d." and "\old\" (any letter case) turned into the same with
// newName.
std::string RenamedEntry(const std::string& name, const std::string& oldName,
                         const std::string& newName);

// Renames every entry of the track from oldName to newName. When any new name would be
// longer than MaxPackedNameLength, shows on messages "One of the pak filenames is too long for the
// PAK file please use a shorter filename." + that name ("Track name is too long"), renames nothing
// and returns false.
bool RenameTrackEntries(TVirtualFolder& package, const std::string& oldName,
                        const std::string& newName, TMessageBoxService& messages);

// Deletes every ".prt" entry together with the ".dxm" and ".dxt" entries of the same name.
// With removed, the deleted entries are kept there.
void RemoveParticleEntries(TVirtualFolder& package, TRemovedEntries* removed = nullptr);
// Deletes every ".col" entry except those under a folder named "anim".
void RemoveCollisionEntries(TVirtualFolder& package, TRemovedEntries* removed = nullptr);
// Deletes every entry whose extension is ext (any letter case).
void RemoveEntriesByExtension(TVirtualFolder& package, const std::string& ext,
                              TRemovedEntries* removed = nullptr);

// The terrain material text written as TrackDir + "TerrainLOD.dxm", one line each.
const std::vector<std::string>& TerrainMaterialLines();
// Stores the terrain material as trackDir + "TerrainLOD.dxm" (lines ended by CR LF), with its
// two log lines (in log, when there is one). False when the package refuses the entry.
bool WriteTerrainMaterial(TVirtualFolder& package, const std::string& trackDir, TKexLog* log);

} // namespace trackpack
