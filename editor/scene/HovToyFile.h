// The track's environment file (".toy"): sun flares, crowd and stadium flags, mud settings
// and the sixteen terrain zones, physics collections, camera-flash timing, particle emitters
// and animated cars. A sectioned text file read and written through TKexIniFile; the track
// document owns one, the scene refreshes its physics collections when it is written.
#pragma once

#include "archive/KexIniFile.h"
#include "core/MatrixMaths.h"
#include "platform/PropertyRows.h"
#include "scene/SceneLinks.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TKexResManager;
class TMemoryStream;
class TStream;

// An emitter file (".emt"); the environment file only needs each emitter's particle group.
// Whatever name it is asked for, it looks up the ".emt" of that name.
class TEmtFile : public THovIniFile
{
public:
    std::string ResolveName(const std::string& name) override;
};

// Text fields of the items are fixed-length in the game: longer text is cut to these.
constexpr size_t ToyNameLength = 30;
constexpr size_t ToyTypeLength = 15;

struct TSunFlare
{
    std::string TextureMap;
    bool Saturation = true;
    uint32_t SaturationMinColor = 0;          // red in the lowest byte, alpha in the top
    uint32_t SaturationMaxColor = 180u << 24; // black, alpha 180
    float MinScale = 0.5f;
    float MaxScale = 3.0f;
    TVector3f Position{2700.0f, 700.0f, 2241.2935f};
    TVector3f TargetPosition{2880.0f, 135.00002f, 2880.0f};
    bool UseToyFlareSettings = true;
    int32_t OcclusionSampleSize = 26;
    uint32_t FlareRGBA = 0x00808080; // first component in the lowest byte
    int32_t FlareAlpha = 50;
    int32_t FlareScreenSize = 250;
};

struct TTerrainZone
{
    int32_t Number = 0; // 1..16
    float MudTime = 0;
    float MudAmount = 0;
    int32_t UseMapZoneFriction = 1;
};

struct TPhysicsCollection
{
    std::string Name;
    std::string Type;
};

struct TToyEmitter
{
    std::string Name;
    TVector3f Position;
    float Radius = 1.0f;
    std::string ParticleType;
    bool StartOn = true;
    std::string EmitterFilename;
    int32_t EffectIndex = -1; // the emitter's particle group once attached
};

struct TToyCar
{
    std::string FileName;
    bool UseBackfaceCull = false;
    std::string CollisionFileName;
    std::string MOTFileName;
    float TimeScale = 0.85f;
    float LagDistance = 0;
    bool PathIsLevel = false;
    bool SteerFrontTires = false;
    bool DriveOnSoultree = false;
    bool CollidesWithOthers = false;
    bool PresampleTerrain = false;
    int32_t NumberOfSounds = 0;
    std::string Sound1;
};

// Property row numbers of the environment (added to the tag base).
namespace ToyRow
{
constexpr int SunFlare = 1;
constexpr int InStadium = 2;
constexpr int MudColor = 10;
constexpr int MudAmount = 11;
} // namespace ToyRow

class THovToyFile : public TSceneEnvironmentLink
{
public:
    static constexpr int ZoneTotal = 16;
    // The sun flare row's text when there is no flare.
    static constexpr const char* NoFlare = "no flare";

    // Settings.
    bool CrowdPresent = false;
    bool InStadium = false;
    uint32_t MudColorScale = DefaultMudColor(); // red in the lowest byte, then green, blue, alpha
    float MaxMudAmount = 1.0f;
    float ConstantFlashPercent = 0.01f;
    float BurstDuration = 2.0f;
    float PlayerWinBurstPercent = 0.3f;
    float PlayerStuntBurstPercent = 0.4f;
    float AIFinishBurstPercent = 0.3f;
    float AIStuntWinBurstPercent = 0.3f;

    // Removes every item (the settings stay).
    void Clear();
    // Reads the file from the stream's start: -1 without a stream, else 0. Missing keys take
    // their defaults; a stream that cannot be read leaves an empty environment (no items, no
    // zones, default settings).
    int LoadFromStream(TStream* stream);
    // What the last LoadFromStream found wrong but read past (an item count the file cannot
    // hold), one line each, for the load log.
    const std::vector<std::string>& LoadNotes() const { return FLoadNotes; }
    // Writes the file into stream (made when null); every sun flare is written at the given
    // sun position and target. Returns 0.
    int SaveToStream(std::unique_ptr<TMemoryStream>& stream, const TVector3f& sunPosition,
                     const TVector3f& sunTarget) const;

    // Counts and copies of the items; an index outside gives a default record.
    int SunFlareCount() const { return int(FSunFlares.size()); }
    TSunFlare SunFlare(int index) const;
    int ZoneCount() const { return int(FZones.size()); }
    TTerrainZone Zone(int index) const;
    int PhysicsCollectionCount() const { return int(FCollections.size()); }
    TPhysicsCollection PhysicsCollection(int index) const;
    int CarCount() const { return int(FCars.size()); }
    TToyCar Car(int index) const;
    int EmitterCount() const { return int(FEmitters.size()); }
    // The stored emitter, so that its EffectIndex can be set; nullptr outside.
    TToyEmitter* Emitter(int index);
    const TToyEmitter* Emitter(int index) const;

    // Adding and changing items. Text fields are cut to their lengths.
    void AddSunFlare(const TSunFlare& flare);
    void AddEmitter(const TToyEmitter& emitter);
    void AddCar(const TToyCar& car);
    // Zone index 0..15 (numbered index + 1); a file that holds no zones gets all sixteen.
    void SetZone(int index, const TTerrainZone& zone);

    // The scene's calls: one collection per object whose model names one.
    void ClearPhysicsCollections() override;
    void AddPhysicsCollection(const std::string& name, const std::string& objectName) override;

    // Sets each emitter's EffectIndex to its particle group's place in groupNames (compared
    // without regard to case; -1 when absent). Emitters whose ".emt" cannot be found through
    // resources keep theirs.
    void AttachEmitters(TKexResManager& resources, const std::vector<std::string>& groupNames);

    // The environment rows, tagged tagBase + row number (ToyRow).
    void FillProperties(TPropertyRows& rows, int tagBase) const;
    // Applies an edited row by its row number; other rows change nothing.
    void SetProperty(int row, const TPropertyRow& value);

    // MudColorScale when the file does not give one: (0.7, 0.49, 0.35, 0) as bytes.
    static uint32_t DefaultMudColor();

private:
    std::vector<TSunFlare> FSunFlares;
    std::vector<TTerrainZone> FZones;
    std::vector<TPhysicsCollection> FCollections;
    std::vector<TToyEmitter> FEmitters;
    std::vector<TToyCar> FCars;
    std::vector<std::string> FLoadNotes;
};
