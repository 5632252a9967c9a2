// The track as the 3D view draws it while a test ride runs: the ride shows the track as the
// game would, without the editor's selection box.
#include "render/SceneView.h"
#include "render/TrackDrawing.h"
#include "render/TrackView.h"
#include "render/gfx/GLDevice.h"
#include "render/gfx/HeadlessContext.h"
#include "ride/KexRideControls.h"

#include "SampleTrackFixture.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace gfx;

TEST(RideDrawing, TheSelectionBoxIsDrawnWhileEditingButNotDuringARide)
{
    TSampleTrack track;
    ASSERT_TRUE(track.Opened);
    const TSceneObject* banner = track.Find("banner");
    ASSERT_NE(banner, nullptr);
    int id = -1;
    for (int i = 0; i < track.Doc.Scene()->ObjectCount(); ++i)
        if (track.Doc.Scene()->Object(i) == banner)
            id = TrackIds::SceneObjectBase + i;

    THeadlessContext context;
    ASSERT_TRUE(context.Create(320, 240)) << context.Error();
    TGLDevice device;
    device.SetTargetSize(320, 240);
    TSceneView view;
    view.BackBufferWidth = 320;
    view.BackBufferHeight = 240;
    view.FarCutOff = 5000.0f;
    view.AttachDevice(&device);
    AssembleTrackView(view, track.Doc);
    view.PlaceCamera(banner->Position + MakeVector(0.0f, 8.0f, -20.0f), banner->Position);

    // The upper part of the picture, where the banner and its box are (the effect previews
    // in the bottom right move on from frame to frame).
    const auto picture = [&](bool selected)
    {
        track.Doc.SelectObject(selected ? id : -1, false, false, 0);
        QImage image;
        EXPECT_TRUE(view.RenderToImage(image));
        return image.copy(0, 0, 320, 110).convertToFormat(QImage::Format_RGB888);
    };
    // Editing: the box shows round the selected banner.
    EXPECT_NE(picture(true), picture(false));

    TScriptedRideControls controls;
    track.Doc.SetRideControls(&controls);
    ASSERT_TRUE(track.Doc.StartRide());
    EXPECT_EQ(picture(true), picture(false));
    track.Doc.EndRide();
    EXPECT_NE(picture(true), picture(false));
}
