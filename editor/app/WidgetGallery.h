// One window showing each of the editor's own widgets in its states, for looking at them
// (BrakkenTiv --widget-gallery): buttons at rest, latched, grouped and disabled, every panel
// layout, a group box, a rolled-up and a rolled-out roll-out, number boxes, and a property
// tree with one row of every kind.
#pragma once

#include <memory>

class QWidget;

std::unique_ptr<QWidget> CreateWidgetGallery();
