/*
 * Reads a model's physics part file as INI text, found by name through the resource manager or
 * taken from a given stream, and caches its part count once the text has loaded. The per-part
 * getters then read keys from sections named "PhysicsPart" plus the part number.
 */
#include "scene/HovPhysicsFile.h"

#include "archive/KexResManager.h"
#include "core/StrUtils.h"

#include <memory>

THovPhysicsFile::THovPhysicsFile(const std::string& modelName, TKexResManager* resources)
{
    TKexResManager* res = resources;
    const std::string name = ChangeFileExt(Trim(modelName), ".pco");
    int folder = -1, entry = -1;
    // FindFile is checked first, so a missing file or a missing manager leaves FPartCount at its
    // initial 0 and OpenFile is never tried.
    if (!res || res->FindFile(name, folder, entry) != 0)
        return;
    std::unique_ptr<TMemoryStream> stream;
    if (res->OpenFile(name, stream, true) != 0 || !stream)
        return;
    if (LoadFromStream(*stream))
        ReadCount();
}

THovPhysicsFile::THovPhysicsFile(TStream& stream)
{
    if (LoadFromStream(stream))
        ReadCount();
}

void THovPhysicsFile::ReadCount()
{
    FPartCount = ReadIntegerDef("PhysicsParts", "NumberOfPhysicsParts", 0);
    if (FPartCount < 0)
        FPartCount = 0;
}

float THovPhysicsFile::Weight(int part) const
{
    if (part < 0 || part > FPartCount)
        return 5.0f;
    return ReadFloatDef("PhysicsPart" + std::to_string(part), "weight ", 5.0f);
}

float THovPhysicsFile::AngularRateThreshold(int part) const
{
    if (part < 0 || part > FPartCount)
        return 1.0f;
    return ReadFloatDef("PhysicsPart" + std::to_string(part), "angularratethreshold ", 1.0f);
}
