// The track's material script: the text file that tells the game which material and texture
// sets to load for the track. Packing stores it in the track package.
//
// The builder takes what it needs of the scene, the eco-system, the environment file and the
// activity list as plain lists of names, so the packing code fills them from whichever of
// those the track has (a null pointer for one it has not).
#pragma once

#include "core/Streams.h"

#include <memory>
#include <string>
#include <vector>

class TKexLog;

// The textures of one model, in the model's order.
struct TMstModelTextures
{
    std::vector<std::string> Textures;
    // Put the model's textures in front of those collected so far instead of after them.
    bool InsertAtFront = false;
};

struct TMstScene
{
    std::vector<TMstModelTextures> Models; // the scene's models, in model order
    std::string WeatherParticle;           // particle file name; blank for none
};

struct TMstEcoSystem
{
    TMstModelTextures BaseModel;
    std::vector<TMstModelTextures> TreeModels;
};

// The environment file's sun flares and particle emitters.
struct TMstEnvironment
{
    std::vector<std::string> SunFlareTextures; // each sun flare's texture map
    std::vector<std::string> EmitterFiles;     // each emitter's particle file
};

struct TMstActivities
{
    std::vector<std::string> InterfaceTextures; // each activity's interface texture (may be blank)
};

class THovMstFile
{
public:
    std::vector<std::string> Lines;
    TKexLog* Log = nullptr; // where added and moved textures are reported (may be null)

    // Fills Lines with the material script of the track and writes them to stream as text
    // lines (CR LF after each), creating a memory stream when none is given.
    void BuildMaterialScript(std::unique_ptr<TStream>& stream, const std::string& trackName,
                             const TMstActivities* activities, const TMstEcoSystem* ecoSystem,
                             const TMstEnvironment* environment, const TMstScene* scene);
    // The same without a stream.
    void BuildMaterialScript(const std::string& trackName, const TMstActivities* activities,
                             const TMstEcoSystem* ecoSystem, const TMstEnvironment* environment,
                             const TMstScene* scene);

    // Lines joined, CR LF after each.
    std::string Text() const;
    void SaveToStream(TStream& stream) const;
};
