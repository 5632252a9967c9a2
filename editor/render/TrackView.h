// What the 3D view draws of a track, assembled from the document in one place for the
// window's render panel and for ze2's offscreen views.
#pragma once

class THOVTrackType;
class TSceneView;

// Adds to the view the renderables that draw the document's track: today the terrain of
// whatever track is open at each frame. The document must outlive the view's renderables.
void AssembleTrackView(TSceneView& view, const THOVTrackType& document);
