// A resource folder on disk with models, collision and stadium files, the resource and object
// managers published over it, and a model plug-in whose models have a known bounding box.
#pragma once

#include "TestUtil.h"
#include "archive/KexObjectManager.h"
#include "archive/KexResManager.h"
#include "core/StrUtils.h"

#include <map>
#include <memory>
#include <string>

namespace scenefixture
{
class TBoxModel : public TKexModel
{
public:
    void GetBounds(TVector3f& min, TVector3f& max) const override
    {
        min = Min;
        max = Max;
    }
    bool IsDropGate() const override { return DropGate; }

    TVector3f Min{-1, -2, -3};
    TVector3f Max{1, 2, 3};
    bool DropGate = false;
};

// Every ".dxg" loads as a box of 2 x 4 x 6 standing 2 below its origin; names containing
// "dropgate" are drop gates.
class TBoxPlugIn : public TKexObjPlugIn
{
public:
    int LoadFromEntry(int folderIndex, int entryIndex, const TKexModelCallback&, void*,
                      TKexModelRecord& record) override
    {
        auto model = std::make_unique<TBoxModel>();
        const std::string name = Resources->EntryName(folderIndex, entryIndex);
        model->DropGate = FindNoCase(name, "dropgate") != std::string::npos;
        record.Model = std::move(model);
        return 0;
    }
};

class TSceneResources
{
public:
    TSceneResources() : Res(TKexResManager::DefaultKnownTypes)
    {
        Objects.Resources = &Res;
        PlugIn.Resources = &Res;
        Objects.RegisterPlugIn(&PlugIn);
    }
    TSceneResources(const TSceneResources&) = delete;
    TSceneResources& operator=(const TSceneResources&) = delete;

    // Writes the files, then mounts the folder.
    void Mount(const std::map<std::string, std::string>& files)
    {
        for (const auto& [name, bytes] : files)
            Dir.Write("res/" + name, bytes);
        Res.AddFolder(Dir.File("res/"), 0, "Track");
    }
    // Folder and entry of a mounted file.
    bool Find(const std::string& name, int& folder, int& entry) const
    {
        return Res.FindFile(name, folder, entry) == 0;
    }

    // Gives the scene these managers, as the document gives it the services' ones.
    template <typename TScene> void Attach(TScene& scene)
    {
        scene.Resources = &Res;
        scene.ModelManager = &Objects;
    }

    TTempDir Dir;
    TKexResManager Res;
    TBoxPlugIn PlugIn;
    TKexObjectManager Objects;

private:
};
} // namespace scenefixture
