// The physics part file (".pco") of a model: how many physics parts it has and each part's
// mass and angular rate threshold. The scene reads it when it registers an object's collision.
#pragma once

#include "archive/KexIniFile.h"

#include <string>

class TKexResManager;

class THovPhysicsFile : public TKexIniFile
{
public:
    // Looks up modelName with its extension replaced by ".pco" through the resource
    // manager; a file that is not found (or no manager) leaves no parts.
    THovPhysicsFile(const std::string& modelName, TKexResManager* resources);
    // Reads the file from the stream (no resource manager involved).
    explicit THovPhysicsFile(TStream& stream);

    int PartCount() const { return FPartCount; }
    bool HasParts() const { return FPartCount > 0; }
    // "weight " of section "PhysicsPart" + part (5.0 when absent); a part below 0 or above
    // PartCount gives 5.0 without reading.
    float Weight(int part) const;
    // "angularratethreshold " of the same section (1.0 when absent).
    float AngularRateThreshold(int part) const;

private:
    void ReadCount();
    int FPartCount = 0;
};
