#include "render/TrackView.h"

#include "render/SceneView.h"
#include "render/TerrainRenderer.h"
#include "terrain/OstTerrain.h"
#include "track/HovTrackType.h"

#include <memory>

void AssembleTrackView(TSceneView& view, const THOVTrackType& document)
{
    view.AddRenderable(std::make_unique<TTerrainRenderer>(
        [&document]() -> TOstTileMapping*
        {
            TOstTerrain* terrain = document.Terrain();
            return terrain && terrain->HasHeights() ? &terrain->Mapping() : nullptr;
        },
        &view.Camera));
}
