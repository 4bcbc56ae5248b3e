#pragma once
// The skin of the user interface: where the menu, HUD and end-screen widgets sit, their sizes,
// colours, fonts and sprites. The scene builder creates the widgets by name; this pass, run at
// the end of the build, lays them out for a 720 x 1280 portrait canvas (anchors keep them in
// place on any other size).

namespace vorx {

class Scene;

/// Lays out and styles the UI objects under the "Canvas" root. Missing objects are skipped.
void ApplyUiLayout(Scene& scene);

}  // namespace vorx
