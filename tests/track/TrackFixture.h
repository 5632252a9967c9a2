// A track document over services of the test's own, with tracks made by the document itself
// (a new track, packed) and edited with the archive code.
#pragma once

#include "codec/DxtTexture.h"
#include "model/DxgWriter.h"

#include <QImage>

#include "archive/HovFolder.h"
#include "archive/KexResManager.h"
#include "core/StrUtils.h"
#include "layout/HovAtyList.h"
#include "platform/FileDialogService.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "platform/NewTrackDialog.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"
#include "track/Services.h"

#include "../layout/SplineFixture.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A one-triangle model with one node and the crate's material.
inline dxgwriter::TModelDesc TriangleModel(const std::string& node)
{
    dxgwriter::TModelDesc model;
    model.Nodes = {{node}};
    model.Materials = {"crate.dxm"};
    dxgwriter::TSubMeshDesc mesh;
    mesh.Vertices = {
        {{0, 0, 0}, {0, 1, 0}, 0, 0}, {{1, 0, 0}, {0, 1, 0}, 1, 0}, {{0, 1, 0}, {0, 1, 0}, 0, 1}};
    mesh.Strip = {0, 1, 2};
    model.SubMeshes = {mesh};
    return model;
}

// A model of our own with its material and texture in a folder of their own.
inline void WriteCrate(TTempDir& dir)
{
    dir.Write("models/crate.dxg", dxgwriter::WriteDxg(TriangleModel("crate")));
    TShaderPass pass;
    pass.TextureMap = "crate.tga";
    dir.Write("models/crate.dxm", dxgwriter::WriteDxm({pass}));
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    dir.Write("models/crate.dxt", dxttexture::EncodeDxt5(picture, dxttexture::FormatMipmapped));
}

class TrackFixture : public ::testing::Test
{
protected:
    TrackFixture()
    {
        Log.SetLogMask(0xFFFFFFFFu);
        Dialog.Settings.Tiles = 2;
        THOVAtyList::StampClock() = [] { return QDateTime(QDate(2026, 1, 1), QTime(12, 0)); };
        Doc->RegisterPlugIns();
    }
    ~TrackFixture() override
    {
        Doc.reset();
        THOVAtyList::StampClock() = nullptr;
    }

    static TServiceSetup Setup(TScriptedMsgBox& box, TFixedNewTrackDialog& dialog,
                               TScriptedFileDialogs& files)
    {
        TServiceSetup setup;
        setup.MsgBox = &box;
        setup.NewTrackDialog = &dialog;
        setup.Dialogs = &files;
        return setup;
    }
    static TServices& WithManagers(TServices& services)
    {
        services.CreateManagers();
        return services;
    }

    // A new flat track packed under name (the package's file name names the track).
    std::string MakeTrack(const std::string& name)
    {
        const std::string path = Dir.File(name);
        THOVTrackType maker(Services);
        EXPECT_EQ(maker.NewTrack(), 0);
        EXPECT_EQ(maker.PackTrack(path), 0);
        maker.CloseTrack();
        return path;
    }

    // A new flat track with the spline "Line" beside its scene file: four nodes 100 apart
    // along +z from the origin, half width 10.
    std::string MakeTrackWithLine(const std::string& name)
    {
        const std::string path = MakeTrack(name);
        EditPackage(path,
                    [](THovFolder& pak)
                    {
                        const std::string scn = pak.EntryName(pak.FindEntry(".scn"));
                        TOstSpline spline;
                        splinefixture::MakeLine(spline, 4);
                        Put(pak, ExtractFilePath(scn) + "Line.tdf",
                            splinefixture::Save(spline, 1.0f));
                    });
        return path;
    }

    // Rewrites a package after edit.
    static void EditPackage(const std::string& path, const std::function<void(THovFolder&)>& edit)
    {
        auto pak = THovFolder::CreateFromFile(path, false);
        edit(*pak);
        pak->SaveAs(path);
    }
    static void Put(THovFolder& pak, const std::string& name, const std::vector<uint8_t>& bytes)
    {
        TMemoryStream stream(bytes);
        pak.AddOrReplace(name, &stream);
    }
    static void Put(THovFolder& pak, const std::string& name, const std::string& text)
    {
        Put(pak, name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    static std::vector<std::string> Names(const THovFolder& pak)
    {
        std::vector<std::string> names;
        for (int i = 0; i < pak.Count(); ++i)
            names.push_back(pak.EntryName(i));
        return names;
    }
    static std::vector<std::string> Names(const std::string& path)
    {
        return Names(*THovFolder::CreateFromFile(path, false));
    }
    // The log without its header and the empty line after it.
    std::vector<std::string> LogBody() const
    {
        const auto& lines = Log.LogLines;
        return lines.size() < 2 ? lines : std::vector<std::string>(lines.begin() + 2, lines.end());
    }
    bool Logged(const std::string& line) const
    {
        for (const std::string& l : Log.LogLines)
            if (Trim(l) == line)
                return true;
        return false;
    }

    TTempDir Dir;
    TFixedNewTrackDialog Dialog;
    TScriptedMsgBox Box;
    TScriptedFileDialogs FileDialogs;
    // The services and the document as the window builds them, over the scripted box and
    // dialogs.
    TServices Services{Setup(Box, Dialog, FileDialogs)};
    TKexResManager& Res = *WithManagers(Services).Resources();
    TKexLog& Log = *Services.Log();
    std::unique_ptr<THOVTrackType> Doc = std::make_unique<THOVTrackType>(Services);
    TOstTerrain& Ground = *Doc->Terrain();
};
