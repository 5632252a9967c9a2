// A track document over managers of the test's own, with tracks made by the document itself
// (a new track, packed) and edited with the archive code.
#pragma once

#include "archive/HovFolder.h"
#include "archive/KexResManager.h"
#include "core/Globals.h"
#include "core/StrUtils.h"
#include "layout/HovAtyList.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "platform/NewTrackDialog.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TrackFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Publish(&Res);
        Publish(&Ground);
        Publish(&Log);
        Log.SetLogMask(0xFFFFFFFFu);
        Publish<TNewTrackDialog>(&Dialog);
        Dialog.Settings.Tiles = 2;
        THOVAtyList::StampClock() = [] { return QDateTime(QDate(2026, 1, 1), QTime(12, 0)); };
        Doc = std::make_unique<THOVTrackType>();
        Doc->RegisterPlugIns();
    }
    void TearDown() override
    {
        Doc.reset();
        THOVAtyList::StampClock() = nullptr;
        Publish<TNewTrackDialog>(nullptr);
        Publish<TKexLog>(nullptr);
        Publish<TOstTerrain>(nullptr);
        Publish<TKexResManager>(nullptr);
    }

    // A new flat track packed under name (the package's file name names the track).
    std::string MakeTrack(const std::string& name)
    {
        const std::string path = Dir.File(name);
        THOVTrackType maker;
        EXPECT_EQ(maker.NewTrack(), 0);
        EXPECT_EQ(maker.PackTrack(path), 0);
        maker.CloseTrack();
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
    TKexResManager Res;
    TOstTerrain Ground;
    TKexLog Log;
    TFixedNewTrackDialog Dialog;
    TScriptedMsgBox Box;
    TMsgBoxScope Scope{Box};
    std::unique_ptr<THOVTrackType> Doc;
};
