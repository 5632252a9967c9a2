/*
 * Reads and writes the track's environment file through TKexIniFile. Loading clears the items and
 * reads each counted group (sun flares, physics collections, particle emitters, cars) from
 * numbered sections such as "SunFlare1". It always builds the sixteen terrain zones, and any
 * absent key takes its default. Saving writes the same sections back, with every sun flare at the
 * caller's sun position and target, always sixteen zones, and emitters and cars only when there
 * are some. Text fields are cut to their fixed lengths on read and on add. Colours are kept
 * packed, one byte per component, with the first component in the lowest byte.
 */
#include "HovToyFile.h"

#include "core/StrUtils.h"
#include "core/Streams.h"

#include <algorithm>
#include <cmath>

namespace
{
std::string Cut(std::string_view s, size_t length)
{
    return std::string(Utf8Prefix(s, length));
}

std::string CutName(std::string_view s)
{
    return Cut(s, ToyNameLength);
}

// The file names of the items carry their kind's extension; a blank name stays blank.
std::string WithExt(const std::string& name, const char* ext)
{
    // The blank test looks at the trimmed name, but ChangeFileExt gets the name untouched: "flare"
    // gives "flare.tga", and "  " gives "".
    return Trim(name).empty() ? std::string() : ChangeFileExt(name, ext);
}

// A component 0..1 (or 0..255 with scale 1) as a byte, rounded to nearest, ties to even.
uint32_t ToByte(float value, float scale)
{
    // std::nearbyint rounds in the current rounding mode, normally to nearest with ties to even,
    // so 0.5 at scale 255 gives 127.5 and then 128. The !(v > 0) test sends negatives, zero and
    // NaN to 0.
    const float v = std::nearbyint(value * scale);
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255u : uint32_t(v);
}

uint32_t PackVector4(const TVector4f& v, float scale)
{
    // x goes into the lowest byte and w into the highest, so (1, 0, 0, 0) at scale 255 packs to
    // 0x000000FF.
    return ToByte(v.x, scale) | ToByte(v.y, scale) << 8 | ToByte(v.z, scale) << 16 |
           ToByte(v.w, scale) << 24;
}

TVector4f UnpackVector4(uint32_t c, float scale)
{
    // This undoes PackVector4. Scale 1 gives components 0..255 and scale 255 gives 0..1, so a byte
    // read back and packed again keeps its value.
    return MakeVector4(float(c & 0xFF) / scale, float(c >> 8 & 0xFF) / scale,
                       float(c >> 16 & 0xFF) / scale, float(c >> 24) / scale);
}

// An item count as the file gives it. Every item of a written file has its own section, so a
// count above the file's sections is damage: only that many are read, and the load notes
// say so.
int ReadCount(const TKexIniFile& ini, const char* section, const char* key, const char* items,
              std::vector<std::string>& notes)
{
    // A negative count becomes 0. SectionCount counts every section, including the group headers,
    // so it bounds the count without matching it. A count of 50 in a file of 20 sections reads
    // items 1..20 and adds one note.
    const int count = std::max(ini.ReadIntegerDef(section, key, 0), 0);
    const int sections = ini.SectionCount();
    if (count <= sections)
        return count;
    notes.push_back("The environment file gives " + std::string(key) + " as " +
                    std::to_string(count) + " but holds only " + std::to_string(sections) +
                    " sections: " + std::to_string(sections) + " " + items + " read");
    return sections;
}

std::string Numbered(const char* section, size_t n)
{
    // "SunFlare" and 3 give "SunFlare3".
    return section + std::to_string(n);
}

TSunFlare ReadSunFlare(const TKexIniFile& ini, const std::string& s)
{
    // The section view holds only this item's keys. Each absent key keeps the TSunFlare member
    // default.
    TSunFlare f;
    f.TextureMap = CutName(ini.ReadStringDef(s, "TextureMap", ""));
    f.Saturation = ini.ReadBoolDef(s, "Saturation", f.Saturation);
    f.SaturationMinColor = ini.ReadColorDef(s, "SaturationMinColor", f.SaturationMinColor);
    f.SaturationMaxColor = ini.ReadColorDef(s, "SaturationMaxColor", f.SaturationMaxColor);
    f.MinScale = ini.ReadFloatDef(s, "MinScale", f.MinScale);
    f.MaxScale = ini.ReadFloatDef(s, "MaxScale", f.MaxScale);
    f.Position = ini.WholeKeyView(s, "Position").ReadVectorDef(s, "Position", f.Position);
    f.TargetPosition = ini.ReadVectorDef(s, "TargetPosition", f.TargetPosition);
    f.UseToyFlareSettings = ini.ReadBoolDef(s, "useToyFlareSettings", f.UseToyFlareSettings);
    f.OcclusionSampleSize = ini.ReadIntegerDef(s, "OcclusionSampleSize", f.OcclusionSampleSize);
    // The packed default goes out at scale 1 and comes back at scale 1, so the file holds 0..255
    // components. The default 0x00808080 reads as (128, 128, 128, 0).
    f.FlareRGBA = PackVector4(ini.ReadVector4Def(s, "FlareRGBA", UnpackVector4(f.FlareRGBA, 1)), 1);
    f.FlareAlpha = ini.ReadIntegerDef(s, "FlareAlpha", f.FlareAlpha);
    f.FlareScreenSize = ini.ReadIntegerDef(s, "FlareScreenSize", f.FlareScreenSize);
    return f;
}

TToyEmitter ReadEmitter(const TKexIniFile& ini, const std::string& s)
{
    TToyEmitter e;
    e.Name = CutName(ini.WholeKeyView(s, "Name").ReadString(s, "Name"));
    e.Position = ini.ReadVectorDef(s, "Position", e.Position);
    e.Radius = ini.ReadFloatDef(s, "Radius", e.Radius);
    e.ParticleType = CutName(ini.ReadString(s, "ParticleType"));
    e.StartOn = ini.ReadBoolDef(s, "StartOn", e.StartOn);
    e.EmitterFilename = CutName(ini.ReadString(s, "EmitterFilename"));
    // No particle group is known on read; AttachEmitters sets this later.
    e.EffectIndex = -1;
    return e;
}

TToyCar ReadCar(const TKexIniFile& ini, const std::string& s)
{
    TToyCar c;
    c.FileName = CutName(ini.WholeKeyView(s, "FileName").ReadString(s, "FileName"));
    c.UseBackfaceCull = ini.ReadBool(s, "UseBackfaceCull");
    c.CollisionFileName = CutName(ini.ReadString(s, "CollisionFileName"));
    c.MOTFileName = CutName(ini.ReadString(s, "MOTFileName"));
    c.TimeScale = ini.ReadFloatDef(s, "TimeScale", c.TimeScale);
    c.LagDistance = ini.ReadFloatDef(s, "LagDistance", c.LagDistance);
    c.PathIsLevel = ini.ReadBool(s, "PathIsLevel");
    c.SteerFrontTires = ini.ReadBool(s, "SteerFrontTires");
    c.DriveOnSoultree = ini.ReadBool(s, "DriveOnSoultree");
    c.CollidesWithOthers = ini.ReadBool(s, "CollidesWithOthers");
    c.PresampleTerrain = ini.ReadBool(s, "PresampleTerrain");
    c.NumberOfSounds = ini.ReadIntegerDef(s, "NumberOfSounds", 0);
    // Sound1 is read only when the car claims at least one sound.
    if (c.NumberOfSounds > 0)
        c.Sound1 = CutName(ini.ReadString(s, "Sound1"));
    return c;
}

void WriteCar(TKexIniFile& ini, const std::string& s, const TToyCar& c)
{
    // A blank Sound1 writes NumberOfSounds as 0, so the file never counts a sound it does not
    // name. Sound1 itself is written without an extension.
    const bool hasSound = !Trim(c.Sound1).empty();
    if (c.NumberOfSounds > 0 && hasSound)
        ini.WriteString(s, "Sound1", ChangeFileExt(c.Sound1, ""));
    ini.WriteInteger(s, "NumberOfSounds", hasSound ? c.NumberOfSounds : 0);
    ini.WriteBool(s, "PresampleTerrain", c.PresampleTerrain);
    ini.WriteBool(s, "CollidesWithOthers", c.CollidesWithOthers);
    ini.WriteBool(s, "DriveOnSoultree", c.DriveOnSoultree);
    ini.WriteBool(s, "SteerFrontTires", c.SteerFrontTires);
    ini.WriteBool(s, "PathIsLevel", c.PathIsLevel);
    ini.WriteFloat(s, "LagDistance", c.LagDistance);
    ini.WriteFloat(s, "TimeScale", c.TimeScale);
    ini.WriteString(s, "MOTFileName", WithExt(c.MOTFileName, ".mot"));
    ini.WriteString(s, "CollisionFileName", WithExt(c.CollisionFileName, ".col"));
    ini.WriteBool(s, "UseBackfaceCull", c.UseBackfaceCull);
    ini.WriteString(s, "FileName", WithExt(c.FileName, ".dxg"));
}

std::vector<TTerrainZone> DefaultZones()
{
    // The zones are numbered 1..16 in order, and every other field keeps its default.
    std::vector<TTerrainZone> zones(THovToyFile::ZoneTotal);
    for (size_t i = 0; i < zones.size(); ++i)
        zones[i].Number = int32_t(i + 1);
    return zones;
}
} // namespace

std::string TEmtFile::ResolveName(const std::string& name)
{
    // Any name becomes the ".emt" of the same base: "fire" and "fire.txt" both give "fire.emt".
    return ChangeFileExt(name, ".emt");
}

uint32_t THovToyFile::DefaultMudColor()
{
    return PackVector4(MakeVector4(0.7f, 0.49f, 0.35f, 0.0f), 255);
}

void THovToyFile::Clear()
{
    // The settings and FLoadNotes are left as they are; LoadFromStream clears the notes itself.
    FSunFlares.clear();
    FZones.clear();
    FCollections.clear();
    FEmitters.clear();
    FCars.clear();
}

int THovToyFile::LoadFromStream(TStream* stream)
{
    // A null stream returns before anything is cleared.
    if (!stream)
        return -1;
    Clear();
    FLoadNotes.clear();
    TKexIniFile ini;
    // Reading always starts at the beginning, whatever the stream's position.
    stream->Seek(0, TSeekOrigin::Begin);
    if (!ini.LoadFromStream(*stream))
    {
        *this = THovToyFile(); // unreadable: an empty environment
        return 0;
    }

    // Numbered items are read from their own section: a file of many items would otherwise
    // be scanned once for every key of every item.
    const TIniSectionIndex sections(ini);
    CrowdPresent = ini.ReadBoolDef("Crowd", "CrowdPresent", false);
    InStadium = ini.ReadBoolDef("InStadium", "InStadium", false);

    const int flares = ReadCount(ini, "SunFlares", "NumberOfSunFlares", "sun flares", FLoadNotes);
    for (int n = 1; n <= flares; ++n)
    {
        const std::string s = Numbered("SunFlare", size_t(n));
        FSunFlares.push_back(ReadSunFlare(sections.View(s), s));
    }

    // Same default as DefaultMudColor. The file holds components 0..1, which are packed at scale
    // 255.
    MudColorScale = PackVector4(
        ini.ReadVector4Def("TerrainZones", "MudColorScale", MakeVector4(0.7f, 0.49f, 0.35f, 0.0f)),
        255);
    MaxMudAmount = ini.ReadFloatDef("TerrainZones", "MaxMudAmount", 1.0f);

    // After a readable file there are always sixteen zones, whether or not the file names them.
    // Zones read from the whole file, since there are only sixteen, and friction defaults to 1.
    FZones = DefaultZones();
    for (TTerrainZone& z : FZones)
    {
        const std::string s = Numbered("TerrainZone", size_t(z.Number));
        z.MudTime = ini.ReadFloatDef(s, "MudTime", 0);
        z.MudAmount = ini.ReadFloatDef(s, "MudAmount", 0);
        z.UseMapZoneFriction = ini.ReadIntegerDef(s, "UseMapZoneFriction", 1);
    }

    const int collections = ReadCount(ini, "PhysicsCollections", "NumberOfPhysicsCollections",
                                      "physics collections", FLoadNotes);
    for (int n = 1; n <= collections; ++n)
    {
        const std::string s = Numbered("PhysicsCollection", size_t(n));
        const TKexIniFile item = sections.View(s);
        FCollections.push_back(
            {CutName(item.ReadString(s, "Name")), Cut(item.ReadString(s, "Type"), ToyTypeLength)});
    }

    ConstantFlashPercent = ini.ReadFloatDef("CameraFlash", "ConstantFlashPercent", 0.01f);
    BurstDuration = ini.ReadFloatDef("CameraFlash", "BurstDuration", 2.0f);
    PlayerWinBurstPercent = ini.ReadFloatDef("CameraFlash", "PlayerWinBurstPercent", 0.3f);
    PlayerStuntBurstPercent = ini.ReadFloatDef("CameraFlash", "PlayerStuntBurstPercent", 0.4f);
    AIFinishBurstPercent = ini.ReadFloatDef("CameraFlash", "AIFinishBurstPercent", 0.3f);
    AIStuntWinBurstPercent = ini.ReadFloatDef("CameraFlash", "AIStuntWinBurstPercent", 0.3f);

    const int emitters = ReadCount(ini, "ParticleEmitters", "NumberOfParticleEmitters",
                                   "particle emitters", FLoadNotes);
    for (int n = 1; n <= emitters; ++n)
    {
        const std::string s = Numbered("ParticleEmitter", size_t(n));
        FEmitters.push_back(ReadEmitter(sections.View(s), s));
    }

    const int cars = ReadCount(ini, "Cars", "NumberOfCars", "cars", FLoadNotes);
    for (int n = 1; n <= cars; ++n)
    {
        const std::string s = Numbered("Car", size_t(n));
        FCars.push_back(ReadCar(sections.View(s), s));
    }
    return 0;
}

int THovToyFile::SaveToStream(std::unique_ptr<TMemoryStream>& stream, const TVector3f& sunPosition,
                              const TVector3f& sunTarget) const
{
    TKexIniFile ini;
    ini.WriteBool("Crowd", "CrowdPresent", CrowdPresent);
    ini.WriteBool("InStadium", "InStadium", InStadium);

    // The flare count is written even when it is zero, unlike the emitter and car counts.
    ini.WriteInteger("SunFlares", "NumberOfSunFlares", SunFlareCount());
    for (size_t n = 1; n <= FSunFlares.size(); ++n)
    {
        const TSunFlare& f = FSunFlares[n - 1];
        const std::string s = Numbered("SunFlare", n);
        ini.WriteString(s, "TextureMap", WithExt(f.TextureMap, ".tga"));
        ini.WriteBool(s, "Saturation", f.Saturation);
        ini.WriteColor(s, "SaturationMinColor", f.SaturationMinColor);
        ini.WriteColor(s, "SaturationMaxColor", f.SaturationMaxColor);
        ini.WriteFloat(s, "MinScale", f.MinScale);
        ini.WriteFloat(s, "MaxScale", f.MaxScale);
        // The stored Position and TargetPosition of each flare are not used; every flare gets the
        // caller's sun.
        ini.WriteVector(s, "Position", sunPosition);
        ini.WriteVector(s, "TargetPosition", sunTarget);
        ini.WriteBool(s, "useToyFlareSettings", f.UseToyFlareSettings);
        ini.WriteInteger(s, "OcclusionSampleSize", f.OcclusionSampleSize);
        ini.WriteVector4(s, "FlareRGBA", UnpackVector4(f.FlareRGBA, 1));
        ini.WriteInteger(s, "FlareAlpha", f.FlareAlpha);
        ini.WriteInteger(s, "FlareScreenSize", f.FlareScreenSize);
    }

    // Scale 255 writes components 0..1, the form the reader packs back at scale 255.
    ini.WriteVector4("TerrainZones", "MudColorScale", UnpackVector4(MudColorScale, 255));
    ini.WriteFloat("TerrainZones", "MaxMudAmount", MaxMudAmount);

    // Always the sixteen zones the reader expects, also for a file that never read any.
    const std::vector<TTerrainZone> zones = FZones.empty() ? DefaultZones() : FZones;
    for (const TTerrainZone& z : zones)
    {
        // A negative zone number is written as "TerrainZone0".
        const std::string s = Numbered("TerrainZone", size_t(std::max(z.Number, 0)));
        // Friction only counts for zones 9..16, and only when it differs from the reader's default
        // of 1.
        const bool friction = z.Number > 8 && z.UseMapZoneFriction != 1;
        // A zone with nothing to say still gets its header, pushed straight into Lines. Zone 3
        // with no mud and friction 0 writes only "[TerrainZone3]", because zone 3 ignores
        // friction.
        if (z.MudTime != 0 || z.MudAmount != 0 || friction)
        {
            ini.WriteFloatIfChanged(s, "MudTime", 0, z.MudTime);
            ini.WriteFloatIfChanged(s, "MudAmount", 0, z.MudAmount);
            if (z.Number > 8)
                ini.WriteIntegerIfChanged(s, "UseMapZoneFriction", 1, z.UseMapZoneFriction);
        }
        else
            ini.Lines.push_back("[" + s + "]");
    }

    ini.WriteInteger("PhysicsCollections", "NumberOfPhysicsCollections", PhysicsCollectionCount());
    for (size_t n = 1; n <= FCollections.size(); ++n)
    {
        const std::string s = Numbered("PhysicsCollection", n);
        ini.WriteString(s, "Name", FCollections[n - 1].Name);
        ini.WriteStringIfChanged(s, "Type", "", FCollections[n - 1].Type);
    }

    ini.WriteFloat("CameraFlash", "ConstantFlashPercent", ConstantFlashPercent);
    ini.WriteFloat("CameraFlash", "BurstDuration", BurstDuration);
    ini.WriteFloat("CameraFlash", "PlayerWinBurstPercent", PlayerWinBurstPercent);
    ini.WriteFloat("CameraFlash", "PlayerStuntBurstPercent", PlayerStuntBurstPercent);
    ini.WriteFloat("CameraFlash", "AIFinishBurstPercent", AIFinishBurstPercent);
    ini.WriteFloat("CameraFlash", "AIStuntWinBurstPercent", AIStuntWinBurstPercent);

    // Without emitters no count is written, and the reader's default count of 0 gives the same
    // result.
    if (!FEmitters.empty())
    {
        ini.WriteInteger("ParticleEmitters", "NumberOfParticleEmitters", EmitterCount());
        for (size_t n = 1; n <= FEmitters.size(); ++n)
        {
            const TToyEmitter& e = FEmitters[n - 1];
            const std::string s = Numbered("ParticleEmitter", n);
            ini.WriteString(s, "EmitterFilename", WithExt(e.EmitterFilename, ".emt"));
            ini.WriteBool(s, "StartOn", e.StartOn);
            ini.WriteString(s, "ParticleType", e.ParticleType);
            ini.WriteFloat(s, "Radius", e.Radius);
            ini.WriteVector(s, "Position", e.Position);
            ini.WriteString(s, "Name", e.Name);
        }
    }

    if (!FCars.empty())
    {
        ini.WriteInteger("Cars", "NumberOfCars", CarCount());
        for (size_t n = 1; n <= FCars.size(); ++n)
            WriteCar(ini, Numbered("Car", n), FCars[n - 1]);
    }

    ini.SpaceSections();
    // A null stream gets a new TMemoryStream. An existing one is written into as it is.
    if (!stream)
        stream = std::make_unique<TMemoryStream>();
    ini.SaveToStream(*stream);
    return 0;
}

TSunFlare THovToyFile::SunFlare(int index) const
{
    return index >= 0 && index < SunFlareCount() ? FSunFlares[size_t(index)] : TSunFlare{};
}

TTerrainZone THovToyFile::Zone(int index) const
{
    // Outside the range this gives a zone numbered 0, and after a failed load every index is
    // outside.
    return index >= 0 && index < ZoneCount() ? FZones[size_t(index)] : TTerrainZone{};
}

TPhysicsCollection THovToyFile::PhysicsCollection(int index) const
{
    return index >= 0 && index < PhysicsCollectionCount() ? FCollections[size_t(index)]
                                                          : TPhysicsCollection{};
}

TToyCar THovToyFile::Car(int index) const
{
    return index >= 0 && index < CarCount() ? FCars[size_t(index)] : TToyCar{};
}

const TToyEmitter* THovToyFile::Emitter(int index) const
{
    // The pointer is into FEmitters, so AddEmitter, Clear or a load can invalidate it.
    return index >= 0 && index < EmitterCount() ? &FEmitters[size_t(index)] : nullptr;
}

TToyEmitter* THovToyFile::Emitter(int index)
{
    return index >= 0 && index < EmitterCount() ? &FEmitters[size_t(index)] : nullptr;
}

void THovToyFile::AddSunFlare(const TSunFlare& flare)
{
    FSunFlares.push_back(flare);
    // The cut is applied to the stored copy.
    FSunFlares.back().TextureMap = CutName(flare.TextureMap);
}

void THovToyFile::AddEmitter(const TToyEmitter& emitter)
{
    TToyEmitter e = emitter;
    e.Name = CutName(e.Name);
    e.ParticleType = CutName(e.ParticleType);
    e.EmitterFilename = CutName(e.EmitterFilename);
    FEmitters.push_back(std::move(e));
}

void THovToyFile::AddCar(const TToyCar& car)
{
    TToyCar c = car;
    // Sound1 is cut as well, though it is a car's sound name.
    for (std::string* text : {&c.FileName, &c.CollisionFileName, &c.MOTFileName, &c.Sound1})
        *text = CutName(*text);
    FCars.push_back(std::move(c));
}

void THovToyFile::SetZone(int index, const TTerrainZone& zone)
{
    // FZones only ever holds 0 or 16 zones, so once it is filled any index 0..15 is valid.
    if (index < 0 || index >= ZoneTotal)
        return;
    if (FZones.empty())
        FZones = DefaultZones();
    FZones[size_t(index)] = zone;
    // The number follows the index, whatever zone.Number holds.
    FZones[size_t(index)].Number = index + 1;
}

void THovToyFile::ClearPhysicsCollections()
{
    FCollections.clear();
}

void THovToyFile::AddPhysicsCollection(const std::string& name, const std::string& objectName)
{
    std::string key = LowerCase(name);
    const std::string object = LowerCase(objectName);
    // When the object's name starts with name and is longer, a "*" is added: "tree" for object
    // "tree01" gives "tree*", and for object "tree" gives "tree".
    if (key.size() < object.size() && object.compare(0, key.size(), key) == 0)
        key += "*";
    // Compared as stored, so a name longer than a collection name holds is added once.
    key = CutName(key);
    // Names are compared in lower case, so duplicates that differ only in case are skipped. New
    // entries have an empty Type.
    for (const TPhysicsCollection& c : FCollections)
        if (LowerCase(c.Name) == key)
            return;
    FCollections.push_back({key, {}});
}

void THovToyFile::AttachEmitters(TKexResManager& resources,
                                 const std::vector<std::string>& groupNames)
{
    for (TToyEmitter& e : FEmitters)
    {
        TEmtFile emt;
        // When the ".emt" cannot be loaded, the loop moves on before the reset, so the old
        // EffectIndex stays.
        if (!emt.LoadFromResources(resources, e.EmitterFilename, 0))
            continue;
        const std::string group = StripQuotes(emt.ReadString("General Info", "ParticleGroupName"));
        // The reset comes first, so a group that is not in groupNames leaves -1. The first name
        // that matches wins.
        e.EffectIndex = -1;
        for (size_t i = 0; i < groupNames.size(); ++i)
            if (SameText(groupNames[i], group))
            {
                e.EffectIndex = int32_t(i);
                break;
            }
    }
}

void THovToyFile::FillProperties(TPropertyRows& rows, int tagBase) const
{
    // Only the first flare shows. No flare, or a blank texture, shows NoFlare.
    const std::string flare = FSunFlares.empty() || Trim(FSunFlares.front().TextureMap).empty()
                                  ? std::string(NoFlare)
                                  : FSunFlares.front().TextureMap;
    const int sun = rows.AddHeading("Sun Flare");
    rows.AddText("Sun flare", flare, sun, tagBase + ToyRow::SunFlare, dtCombo);
    const int stadium = rows.AddHeading("Stadium");
    rows.AddBool("In stadium", InStadium, stadium, tagBase + ToyRow::InStadium);
    const int mud = rows.AddHeading("Mud");
    // The colour row drops the alpha byte and keeps red, green and blue.
    rows.AddColor("Mud color", MudColorScale & 0xFFFFFF, mud, tagBase + ToyRow::MudColor);
    rows.AddFloat("Mud amount", tagBase + ToyRow::MudAmount, mud, 1.0f, 0, MaxMudAmount);
}

void THovToyFile::SetProperty(int row, const TPropertyRow& value)
{
    switch (row)
    {
    case ToyRow::SunFlare:
    {
        const std::string name = Trim(value.Text);
        // Blank or "no flare" (in any case) removes every flare, not only the first.
        if (name.empty() || SameText(name, NoFlare))
            FSunFlares.clear();
        else
        {
            // Otherwise the first flare is made with its defaults when there is none, and only its
            // texture is set.
            if (FSunFlares.empty())
                FSunFlares.emplace_back();
            FSunFlares.front().TextureMap = CutName(name);
        }
        break;
    }
    case ToyRow::InStadium:
        InStadium = value.BoolValue;
        break;
    case ToyRow::MudColor:
        // The colour row has no alpha: the stored alpha stays.
        MudColorScale = (value.Color & 0xFFFFFF) | (MudColorScale & 0xFF000000);
        break;
    case ToyRow::MudAmount:
        MaxMudAmount = value.FloatValue;
        break;
    default:
        break;
    }
}
