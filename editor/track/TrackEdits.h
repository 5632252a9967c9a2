// The edit commands of a track, one maker per edit. Each command delegates to the model
// operation of the same name and keeps a memento of its owner, taken when it first applies:
//   terrain      the storage of the section an edit touches (node, tile blocks, textures and
//                whatever the edit appends), or a copy of the file for edits of the whole grid
//   scene        the settings and a copy of every object (holding a model reference each)
//   spline       a copy of the spline
//   activities   a copy of every activity and the list's name and stamp
//   environment  a copy of the environment
//   package      the entry list (records by identity, names, offsets) and a copy of an entry
//                the edit may remove
// A redo puts back the state the first apply left, so questions the first apply asked (share
// or split a section's storage) are not asked again.
#pragma once

#include "core/MatrixMaths.h"
#include "platform/PropertyRows.h"
#include "track/EditCommand.h"

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class THovTRNfile;
struct TSceneObject;

namespace TrackEdits
{
using TCommand = std::unique_ptr<TEditCommand>;

// --- terrain (section row and column as the terrain model takes them) ---
TCommand ImportDisplacementMap(int row, int column, const QImage& map);
TCommand ImportTextureMap(int row, int column, const QImage& map);
TCommand ImportFrictionMap(int row, int column, const QImage& map);
TCommand WeldSection(int column, int row);
TCommand CopySection(int targetRow, int targetColumn, int sourceRow, int sourceColumn);
TCommand SetTileSpacing(float value);
TCommand SetDisplacement(float value);
// The file is copied into the command.
TCommand AddSectionFromFile(const THovTRNfile& file, int row, int column);
TCommand OverwriteSectionFromFile(const THovTRNfile& file, int row, int column);

// --- scene ---
TCommand AddObject(int folder, int entry, const TVector3f& position, int flags, float spacing);
TCommand AppendObject(const TSceneObject& object);
TCommand ReplaceSelectedModel(int folder, int entry);
TCommand MoveSelected(const TVector3f& delta, int flags);
TCommand RotateSelected(const TVector3f& angles, int mode);
TCommand DropSelectedToTerrain();
TCommand SetSelectionTransform(const TVector3f& values, int mode);
TCommand NudgeSelection(const TVector3f& step, int flags, float spacing);
TCommand DeleteObject(int index, bool keepSelection);
TCommand DeleteSelected();
TCommand SetSceneSetting(int tag, const TPropertyRow& row);
TCommand SetObjectValue(int tag, const TPropertyRow& row);

// --- spline ---
TCommand AppendNode(float x, float z, float halfWidth);
TCommand InsertNodeBefore();
TCommand DeleteSelectedNode();
TCommand PlaceStartGate();
TCommand PlaceFinishGate();
TCommand PlaceHoleshot();
TCommand SetSelectedPoint(int kind, float x, float y, float z);
// A whole drag: press at (fromX, fromZ), move to (toX, toZ), release.
TCommand DragSpline(float fromX, float fromZ, float toX, float toZ, bool moveAll);
TCommand MoveSpline(float dx, float dz);
TCommand RotateSpline(float degrees, float cx, float cz);
TCommand ScaleSpline(float factor);
TCommand SetLoopStart(int index);
TCommand NormaliseSpline(bool dropSingles);

// --- activities ---
TCommand AddActivity(int type);
TCommand DeleteActivity(int index, bool removeFile);
TCommand SetActivityProperty(int tag, const TPropertyRow& row);
TCommand SetActivityListName(const std::string& name);

// --- environment ---
TCommand SetEnvironmentProperty(int row, const TPropertyRow& value);

// --- package ---
TCommand AddOrReplaceEntry(const std::string& name, std::vector<uint8_t> bytes);
TCommand DeleteEntry(const std::string& name);
TCommand RenameEntry(int index, const std::string& name);

// Several edits as one: applied in order, reverted in reverse, one undo step. Refused (and
// nothing changed) when any of them is refused. The first names the group's owner.
TCommand Group(const std::string& text, std::vector<TCommand> commands);

// Edits the model operations above do not cover (a node's AI values, an environment item, a
// header value): edit changes the owner and returns true, or returns false having changed
// nothing. The command keeps the owner's memento like every other.
TCommand EditSpline(const std::string& text, std::function<bool(TOstSpline&)> edit);
TCommand EditScene(const std::string& text, std::function<bool(THOVScene&)> edit);
TCommand EditActivities(const std::string& text, std::function<bool(THOVAtyList&)> edit);
TCommand EditEnvironment(const std::string& text, std::function<bool(THovToyFile&)> edit);

// --- eco-system: the planted trees (the definitions come with a load) ---
// The tree at point, of the eco-system's current definition; with allMatchingTiles also in
// every other tile of the same type. Refused without a definition or at the maximum.
TCommand PaintTree(const TVector3f& point, bool allMatchingTiles);
TCommand EraseTrees(const TVector3f& point);
TCommand SetTreesToGround();
// Keeps the count trees nearest the terrain's centre; refused when no more are planted.
TCommand LimitTrees(int count);
TCommand EditTrees(const std::string& text, std::function<bool(THovEsbFile&)> edit);

// --- terrain, whole ---
// Makes a loaded terrain file the terrain's file, taking over its grid. Refused (the terrain
// untouched) for a file without heights. The command keeps the file it replaced, not a copy:
// undo and redo swap the two.
TCommand ReplaceTerrain(std::unique_ptr<THovTRNfile> file);
} // namespace TrackEdits
