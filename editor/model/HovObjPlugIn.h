// The game's model plug-in for the object manager: every ".dxg" entry loads as a TDXGmodel,
// its materials and their textures through the resource and graphics managers it is given.
#pragma once

#include "archive/KexObjectManager.h"
#include "model/DXGmodel.h"

class TKexGfxManager;
class TKexLog;

class THovObjPlugIn : public TKexObjPlugIn
{
public:
    // Makes the model through the callback when there is one (-3 when it made no DXG
    // model), else itself, and loads it from the entry's bytes (-2 when they cannot be read
    // or do not load). A model damaged after its header keeps its sound part and loads.
    int LoadFromEntry(int folderIndex, int entryIndex, const TKexModelCallback& callback,
                      void* data, TKexModelRecord& record) override;
    // A new, empty TDXGmodel.
    std::unique_ptr<TKexModel> CreateModel() override;
    // What the models load their materials with (Resources, Graphics, Log and the switch).
    TDxgLoadContext Context() const;

    // Where textures are loaded and what is told of loading; set by the owner (Resources,
    // where model and material files are read from, is the base's).
    TKexGfxManager* Graphics = nullptr;
    TKexLog* Log = nullptr;
    // Missing textures are replaced by "screen.dxt".
    bool SubstituteScreenTexture = false;
};
