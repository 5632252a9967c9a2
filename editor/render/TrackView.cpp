/*
 * Builds the track's drawing, gives the view ownership of it, and returns a reference that stays
 * valid while the view keeps it.
 */
#include "render/TrackView.h"

#include "render/SceneView.h"
#include "render/TrackDrawing.h"

#include <memory>

TTrackDrawing& AssembleTrackView(TSceneView& view, const THOVTrackType& document)
{
    auto drawing = std::make_unique<TTrackDrawing>(view, document);
    TTrackDrawing& result = *drawing;
    view.AddRenderable(std::move(drawing));
    return result;
}
