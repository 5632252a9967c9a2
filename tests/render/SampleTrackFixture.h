// The natural sample track opened as the editor opens it without the game, for the drawing
// tests.
#pragma once

#include "core/Paths.h"
#include "platform/MessageBoxService.h"
#include "scene/HovScene.h"
#include "track/CustomTrackType.h"
#include "track/HovTrackType.h"
#include "track/Services.h"

#include <string>

struct TSampleTrack
{
    TSampleTrack()
    {
        SetGameMissing(true);
        Setup.MsgBox = &Box;
        Services.CreateManagers();
        Doc.Initialise(nullptr, nullptr);
        Opened = Doc.OpenTrack(ProgramFolder() + "tracks/kexTestNat.pak") == 0;
    }
    ~TSampleTrack()
    {
        Doc.Finalise();
        SetGameMissing(WasMissing);
    }
    TSampleTrack(const TSampleTrack&) = delete;
    TSampleTrack& operator=(const TSampleTrack&) = delete;

    // The first object of that model.
    const TSceneObject* Find(const std::string& name) const
    {
        for (int i = 0; i < Doc.Scene()->ObjectCount(); ++i)
            if (Doc.Scene()->Object(i)->Name == name)
                return Doc.Scene()->Object(i);
        return nullptr;
    }

    bool WasMissing = GameMissing();
    TScriptedMsgBox Box;
    TServiceSetup Setup;
    TServices Services{Setup};
    THOVTrackType Doc{Services};
    bool Opened = false;
};
