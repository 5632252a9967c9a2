// A resource folder on disk with the managers a model loads through: the resource manager,
// the graphics manager with the game's texture plug-in, the object manager with the model
// plug-in, and a log that keeps every line.
#pragma once

#include "TestUtil.h"
#include "archive/HovResPlugIns.h"
#include "archive/KexGfxManager.h"
#include "archive/KexObjectManager.h"
#include "archive/KexResManager.h"
#include "codec/DxtContainer.h"
#include "model/DXGmodel.h"
#include "model/DxgWriter.h"
#include "model/HovObjPlugIn.h"
#include "platform/KexLog.h"

#include <map>
#include <string>
#include <vector>

namespace modelfixture
{
// A 4 x 4 DXT5 texture file.
inline std::vector<uint8_t> Texture()
{
    return WriteDxtContainer(54, 4, 4, {{4, 4, std::vector<uint8_t>(16, 0x55)}});
}

// A material of one pass with that texture (none when empty), blending or not.
inline std::vector<uint8_t> Material(const std::string& texture, bool blend = false)
{
    TShaderPass pass;
    pass.TextureMap = texture;
    pass.AlphaBlendEnable = blend;
    return dxgwriter::WriteDxm({pass});
}

// A quad in the x-y plane from (x0, y0) to (x1, y1) as four vertices and a strip.
inline void Quad(dxgwriter::TSubMeshDesc& s, float x0, float y0, float x1, float y1, float z = 0)
{
    s.Vertices = {{{x0, y0, z}, {0, 0, -1}, 0, 1},
                  {{x0, y1, z}, {0, 0, -1}, 0, 0},
                  {{x1, y0, z}, {0, 0, -1}, 1, 1},
                  {{x1, y1, z}, {0, 0, -1}, 1, 0}};
    s.Strip = {0, 1, 2, 3};
}

class TModelResources
{
public:
    // ".atx" textures are not among the program's known types, so a loose folder lists
    // them only when told to.
    TModelResources() : Res(std::string(TKexResManager::DefaultKnownTypes) + ".atx")
    {
        Log.LogMask = TKexLog::lfCategories;
        Res.RegisterPlugIn(&PakPlugIn);
        Gfx.Resources = &Res;
        Gfx.RegisterPlugIn(&GfxPlugIn);
        ObjPlugIn.Resources = &Res;
        ObjPlugIn.Graphics = &Gfx;
        ObjPlugIn.Log = &Log;
        Objects.Resources = &Res;
        Objects.RegisterPlugIn(&ObjPlugIn);
    }
    TModelResources(const TModelResources&) = delete;
    TModelResources& operator=(const TModelResources&) = delete;

    // Writes the files, then mounts their folder.
    void Mount(const std::map<std::string, std::vector<uint8_t>>& files)
    {
        for (const auto& [name, bytes] : files)
            Dir.Write("res/" + name, bytes);
        ASSERT_EQ(Res.AddFolder(Dir.File("res/"), 0, "Track"), 0);
    }
    TDxgLoadContext Context() { return ObjPlugIn.Context(); }

    TTempDir Dir;
    TKexLog Log;
    THovFilePlugIn PakPlugIn;
    TKexResManager Res;
    THovGfxPlugIn GfxPlugIn;
    TKexGfxManager Gfx;
    THovObjPlugIn ObjPlugIn;
    TKexObjectManager Objects;
};

// Loads bytes as a model with the context.
inline TResult Load(TDXGmodel& model, const std::vector<uint8_t>& bytes,
                    const TDxgLoadContext& context = {})
{
    TMemoryStream stream(bytes);
    return model.LoadFromStream(stream, context);
}
} // namespace modelfixture
