// The natural sample track as demo mode opens it (without the game), its own trees cleared
// and its tree types the sample conifer (0, the one painted) and broadleaf (1), for the tree
// benchmarks.
#pragma once

#include "core/Paths.h"
#include "platform/MessageBoxService.h"
#include "scene/HovEsbFile.h"
#include "terrain/OstTerrain.h"
#include "track/CustomTrackType.h"
#include "track/HovTrackType.h"
#include "track/Services.h"

#include "SampleTrees.h"

#include <memory>
#include <string>

struct TNaturalTrack
{
    // seed starts the track's own sequence of pseudo-random numbers (Next).
    explicit TNaturalTrack(uint32_t seed) : Seed(seed)
    {
        SetProgramFolder(BRAKKENTIV_PROGRAM_DIR);
        SetGameMissing(true);
        Setup.MsgBox = &Box;
        Services = std::make_unique<TServices>(Setup);
        Services->CreateManagers();
        Doc = std::make_unique<THOVTrackType>(*Services);
        Doc->Initialise(nullptr, nullptr);
        Opened = Doc->OpenTrack(std::string(BRAKKENTIV_PROGRAM_DIR) + "tracks/kexTestNat.pak") == 0;
        if (!Opened)
            return;
        Eco = &Doc->MakeEcoSystem();
        Eco->ClearTrees();
        Eco->ClearDefs();
        Eco->AddDef(samples::SampleTreeDef(0));
        Eco->AddDef(samples::SampleTreeDef(1));
        Eco->CurrentDef = 0; // painting plants conifers
        Eco->SetRandomSeed(7);
        Side = float(Doc->Terrain()->SectionsX()) * Doc->Terrain()->SectionSize();
    }
    ~TNaturalTrack() { Doc->Finalise(); }

    // The next pseudo-random number in [0, 1): the same sequence on every run.
    float Next()
    {
        Seed = Seed * 1664525u + 1013904223u;
        return float(Seed >> 8) / float(1u << 24);
    }

    TScriptedMsgBox Box;
    TServiceSetup Setup;
    std::unique_ptr<TServices> Services;
    std::unique_ptr<THOVTrackType> Doc;
    THovEsbFile* Eco = nullptr;
    float Side = 0.0f; // the terrain's width
    uint32_t Seed;
    bool Opened = false;
};
