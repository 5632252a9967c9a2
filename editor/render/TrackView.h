// What the 3D view draws of a track, assembled from the document in one place for the
// window's render panel and for ze2's offscreen views.
#pragma once

class THOVTrackType;
class TSceneView;
class TTrackDrawing;

// Adds to the view the drawing of the document's track (sky, terrain, scene objects,
// transparent items, the spline overlay) and returns it; the view owns it. The document must
// outlive the view's renderables.
TTrackDrawing& AssembleTrackView(TSceneView& view, const THOVTrackType& document);
