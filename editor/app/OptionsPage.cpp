/*
 * Builds the Options page and links it to the editor's settings store, the 3D panel, the open
 * document and the ride's controls, which reach it through the page's context. ReadOptions fills
 * the controls from the store with FRead cleared, so the handlers that write back or open windows
 * stay silent during the load. WriteOptions saves most values afterwards; the launcher, the
 * resolution and PinkTo1555 are also written as soon as they change. Editor keys are captured in
 * two steps: StartKeyCapture marks a label, and CaptureKey receives the next key code.
 * OfferSavePhysics asks before unsaved physics settings are lost. Each context pointer is checked
 * before use.
 */
#include "app/OptionsPage.h"

#include "app/EditorKeys.h"
#include "app/VellDXPanel.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "platform/FileDialogService.h"
#include "platform/MessageBoxService.h"
#include "platform/RegistryStore.h"
#include "platform/WukOptions.h"
#include "render/TrackDrawing.h"
#include "ride/GameControls.h"
#include "ride/KexPlayer.h"
#include "track/HovTrackType.h"
#include "widgets/VirtualPropertyTree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace
{
// The store section that holds every option this page reads or writes.
constexpr const char* kOptions = "options";
// Used by both the load and the save dialog for physics files.
constexpr const char* kPhysicsFilter = "ZE2 physics data file|*.kex";

// Binding labels: white with black text; while waiting for an input, red with white text.
const char* const kBindingIdle =
    "QPushButton { background: white; color: black; text-align: left; padding: 1px 4px; "
    "border: 1px solid #b0b0b0; }";
const char* const kBindingCapture =
    "QPushButton { background: red; color: white; text-align: left; padding: 1px 4px; "
    "border: 1px solid #b0b0b0; }";

// The render resolutions offered, as "WIDTHxHEIGHT".
const char* const kResolutions[] = {"640x480",   "800x600",  "1024x768", "1280x720",
                                    "1280x1024", "1600x900", "1920x1080"};

// The box is made without a parent; adding it to the layout places it in the layout's widget.
QCheckBox* AddCheck(QVBoxLayout* layout, const char* name, const char* caption)
{
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    layout->addWidget(box);
    return box;
}

// addRow puts the caption to the left of the slider.
QSlider* AddSlider(QFormLayout* layout, const char* name, const char* caption, int min, int max)
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(name);
    slider->setRange(min, max);
    layout->addRow(caption, slider);
    return slider;
}

// The "tag" property holds the action or key index of the row. Every label starts in the idle
// style.
QPushButton* BindingLabel(QWidget* parent, const QString& name, int tag, const char* hint)
{
    auto* label = new QPushButton(parent);
    label->setObjectName(name);
    label->setProperty("tag", tag);
    label->setFlat(true);
    label->setToolTip(hint);
    label->setStyleSheet(kBindingIdle);
    return label;
}

// Asks whether to save before going on: Yes saves (and goes on only when that worked), No
// goes on without, Cancel stays. True to go on.
template <class TSave>
bool AskToSave(TMessageBoxService& box, const std::string& text, const std::string& caption,
               TSave save)
{
    switch (box.AskYesNoCancel(text, caption))
    {
    case TAnswer::Cancel:
        return false;
    case TAnswer::No:
        return true;
    case TAnswer::Yes:
        break;
    }
    // Yes ends with whatever save returns, so a save that fails or is cancelled keeps the caller
    // where it is.
    return save();
}
} // namespace

// Copies the table in its order; the same entries fill ResSelectBox in ReadOptions.
std::vector<std::string> RenderResolutions()
{
    return {std::begin(kResolutions), std::end(kResolutions)};
}

TOptionsPage::TOptionsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("OptionsPage");
    auto* optionsLayout = new QVBoxLayout(this);
    auto* checks = new QGroupBox("Editor options");
    auto* checkLayout = new QVBoxLayout(checks);
    LogProgressCheck = AddCheck(checkLayout, "LogProgressCheck", "Log progress");
    StartShadowCheck =
        AddCheck(checkLayout, "StartShadowCheck", "Adds the start finish arch shadow");
    NoZoneCheck =
        AddCheck(checkLayout, "NoZoneCheck", "Prohibits saving zone data to the SCN file");
    PinkTo1555 = AddCheck(checkLayout, "PinkTo1555", "Don't convert Pink to alpha");
    PackLogCheck = AddCheck(checkLayout, "PackLogCheck", "Enable logging");
    DualPassCheck = AddCheck(checkLayout, "DualPassCheck", "Dual pass rendering");
    ObjOrientCheck = AddCheck(checkLayout, "ObjOrientCheck", "Rotations relative to object");
    OldUnprojectChk = AddCheck(checkLayout, "OldUnprojectChk", "Uses older 2D to 3D mouse mapping");
    ExpertUsrCheck = AddCheck(checkLayout, "ExpertUsrCheck", "Show advanced model properties");
    EffectPreviewCheck =
        AddCheck(checkLayout, "EffectPreviewCheck", "Show the dust and grass effect previews");
    EffectPreviewCheck->setToolTip("Plays the ride's dust and grass spray effects at the 3D "
                                   "view's bottom right; never in snapshots or map images");
    optionsLayout->addWidget(checks);

    auto* values = new QGroupBox("View and controls");
    auto* form = new QFormLayout(values);
    // The value, from 50 to 100 ms, goes to the window as the pads' repeat interval.
    JoystickSense = AddSlider(form, "JoystickSense", "Joystick speed (ms)", 50, 100);
    // The panel receives position / 2000, so the range 0 to 20 gives a density from 0 to 0.01.
    FogDensityBar = AddSlider(form, "FogDensityBar", "Fog density", 0, 20);
    FogDensityBar->setToolTip("Thickens the track's fog in the 3D view (at 0 it is as the game "
                              "draws it); its colour and distances are the scene's Fog settings");
    // The document's selection alpha is 255 minus this position.
    SelAlpha = AddSlider(form, "SelAlpha", "Selection transparency", 0, 255);
    ResSelectBox = new QComboBox;
    ResSelectBox->setObjectName("ResSelectBox");
    form->addRow("Render resolution", ResSelectBox);
    optionsLayout->addWidget(values);

    // Connect must come after all the controls exist. EndKeyCapture then gives each key label its
    // idle style and its key's name, with no capture pending.
    BuildControls(optionsLayout);
    BuildPhysics(optionsLayout);

    // How the game is started for a test: through a launcher (its words come before the
    // game's program file), or directly when empty.
    auto* game = new QGroupBox("Game");
    auto* gameForm = new QFormLayout(game);
    GameLauncherEdit = new QLineEdit(game);
    GameLauncherEdit->setObjectName("GameLauncherEdit");
    GameLauncherEdit->setPlaceholderText("none: the game's program itself");
    GameLauncherEdit->setToolTip("The command that starts the game's program, e.g. wine");
    gameForm->addRow("Launcher", GameLauncherEdit);
    optionsLayout->addWidget(game);
    optionsLayout->addStretch(1);

    Connect();
    EndKeyCapture();
}

void TOptionsPage::BuildControls(QVBoxLayout* layout)
{
    // The controls: the ride's (which device, and what drives each action) and the editor's
    // navigation keys.
    auto* controlTabs = new QTabWidget;
    controlTabs->setObjectName("ControlTabs");
    auto* controls = new QWidget;
    controls->setObjectName("BikeControlTab");
    controlTabs->addTab(controls, "Riding");
    auto* controlsLayout = new QVBoxLayout(controls);
    ControllerSelectBox = new QComboBox(controls);
    ControllerSelectBox->setObjectName("ControllerSelectBox");
    ControllerSelectBox->setToolTip("The device the test ride reads");
    controlsLayout->addWidget(ControllerSelectBox);
    ControlBox = new QWidget(controls);
    ControlBox->setObjectName("ControlBox");
    auto* bindings = new QGridLayout(ControlBox);
    bindings->setContentsMargins(0, 0, 0, 0);
    bindings->setVerticalSpacing(1);
    // One row for each ride action: its name, then a binding button whose click starts
    // RebindAction for that action.
    for (int a = 0; a < RideAction::Count; ++a)
    {
        bindings->addWidget(new QLabel(QString::fromStdString(TGameControls::ActionName(a))), a, 0);
        auto* label = BindingLabel(ControlBox, QString("BindingLabel%1").arg(a), a,
                                   "Click, then press the key or move the axis or button wanted");
        bindings->addWidget(label, a, 1);
        BindingLabels.push_back(label);
        connect(label, &QPushButton::clicked, this, [this, a] { RebindAction(a); });
    }
    controlsLayout->addWidget(ControlBox);
    auto* editorKeys = new QWidget;
    editorKeys->setObjectName("EditControlTab");
    auto* keyGrid = new QGridLayout(editorKeys);
    keyGrid->setVerticalSpacing(1);
    // Only the first BindableEditorKeys entries get a row; FEditorKeyCodes is indexed by the same
    // k.
    for (int k = 0; k < BindableEditorKeys; ++k)
    {
        keyGrid->addWidget(new QLabel(EditorKeys[k].Caption), k, 0);
        auto* label =
            BindingLabel(editorKeys, EditorKeys[k].Label, k, "Click, then press the key wanted");
        keyGrid->addWidget(label, k, 1);
        EditorKeyLabels.push_back(label);
        connect(label, &QPushButton::clicked, this, [this, k] { StartKeyCapture(k); });
    }
    controlTabs->addTab(editorKeys, " Editor ");
    // Leaving the editor's tab ends a capture without change.
    connect(controlTabs, &QTabWidget::currentChanged, this, [this](int) { EndKeyCapture(); });
    controlTabs->setCurrentWidget(editorKeys);
    auto* controlsGroup = new QGroupBox("Controls");
    auto* controlsGroupLayout = new QVBoxLayout(controlsGroup);
    controlsGroupLayout->addWidget(controlTabs);
    layout->addWidget(controlsGroup);
}

void TOptionsPage::BuildPhysics(QVBoxLayout* layout)
{
    // The vehicle's and the rider's physics settings, and their files.
    auto* physics = new QGroupBox("Physics");
    auto* physicsLayout = new QVBoxLayout(physics);
    PhysicsProperties = new TVirtualPropertyTree(physics);
    PhysicsProperties->setObjectName("PhysicsProperties");
    PhysicsProperties->setMinimumHeight(320);
    physicsLayout->addWidget(PhysicsProperties);
    auto* physicsButtons = new QHBoxLayout;
    auto* loadPhysics = new QPushButton("Load...", physics);
    loadPhysics->setObjectName("LoadPhysicsBtn");
    loadPhysics->setToolTip("Load a physics data file");
    auto* savePhysics = new QPushButton("Save...", physics);
    savePhysics->setObjectName("SavePhysicsBtn");
    savePhysics->setToolTip("Save physics data to a file");
    physicsButtons->addWidget(loadPhysics);
    physicsButtons->addWidget(savePhysics);
    physicsLayout->addLayout(physicsButtons);
    layout->addWidget(physics);
    connect(loadPhysics, &QPushButton::clicked, this, [this] { PhysicsFile(true); });
    connect(savePhysics, &QPushButton::clicked, this, [this] { PhysicsFile(false); });
    // An edited value goes to its owner; the tree then shows what the settings hold (the old
    // value again when it was refused).
    PhysicsProperties->OnDataChanged = [this](TDataType, const TPropertyRow& row)
    {
        // Without a document, edits are dropped and the tree keeps the edited text.
        if (!FContext.Document)
            return;
        // The row's tag tells the document which setting changed. The refill that follows shows
        // what was accepted.
        FContext.Document->PropertyChanged({row.Tag, row});
        FContext.Document->FillPhysicsProperties(PhysicsProperties);
    };
}

void TOptionsPage::Connect()
{
    connect(GameLauncherEdit, &QLineEdit::editingFinished, this,
            [this]
            {
                // Skipped while ReadOptions fills the field; the text is stored trimmed of spaces.
                if (FRead && FContext.Options)
                    FContext.Options->WriteString(THOVTrackType::GameLauncherKey,
                                                  THOVTrackType::GameSection,
                                                  GameLauncherEdit->text().trimmed().toStdString());
            });
    connect(PinkTo1555, &QCheckBox::toggled, this,
            [this](bool checked)
            {
                // Written at once, so the store holds the new value even before WriteOptions runs.
                if (FRead && FContext.Options)
                    FContext.Options->WriteBool("PinkTo1555", kOptions, checked);
            });
    connect(ExpertUsrCheck, &QCheckBox::toggled, this,
            [this]
            {
                // Only tells the window; the value itself is read through ExpertUser().
                if (FContext.ExpertUserChanged)
                    FContext.ExpertUserChanged();
            });
    connect(EffectPreviewCheck, &QCheckBox::toggled, this,
            [this](bool c)
            {
                if (FContext.Drawing)
                    FContext.Drawing->ShowEffectPreviews = c;
                if (FContext.Panel)
                    FContext.Panel->Invalidate();
            });
    connect(DualPassCheck, &QCheckBox::toggled, this,
            [this](bool c)
            {
                if (FContext.Panel)
                {
                    FContext.Panel->SetDualPass(c);
                    FContext.Panel->Invalidate();
                }
            });
    connect(PackLogCheck, &QCheckBox::toggled, this,
            [this](bool c)
            {
                // Guarded by FRead, so loading the option does not open the log window.
                if (FRead && FContext.ShowLogWindow)
                    FContext.ShowLogWindow(c);
            });
    connect(FogDensityBar, &QSlider::valueChanged, this,
            [this](int position)
            {
                if (FContext.Panel)
                {
                    // For example, position 10 gives 0.005.
                    FContext.Panel->FogDensity = float(position) / 2000.0f;
                    FContext.Panel->Invalidate();
                }
            });
    connect(SelAlpha, &QSlider::valueChanged, this,
            [this](int position)
            {
                if (FContext.Document)
                    FContext.Document->SelectionAlpha = uint8_t(255 - position);
            });
    connect(ObjOrientCheck, &QCheckBox::toggled, this,
            [this](bool c)
            {
                if (FContext.Document)
                    FContext.Document->SetObjectOrient(c);
            });
    connect(JoystickSense, &QSlider::valueChanged, this,
            [this](int ms)
            {
                if (FContext.RepeatIntervalChanged)
                    FContext.RepeatIntervalChanged(ms);
            });
    connect(ResSelectBox, &QComboBox::currentTextChanged, this, &TOptionsPage::ResolutionChosen);
    connect(ControllerSelectBox, &QComboBox::activated, this,
            [this](int index)
            {
                if (!FContext.RideControls)
                    return;
                // Each device has its own bindings, so the labels are read again after the switch.
                FContext.RideControls->ChooseDevice(index);
                RefreshBindingLabels();
            });
}

void TOptionsPage::SetContext(const TOptionsPageContext& context)
{
    FContext = context;
    // The slider may have been set before the panel was known, so its value is pushed here.
    if (FContext.Panel)
        FContext.Panel->FogDensity = float(FogDensityBar->value()) / 2000.0f;
    FillControlsPage();
    // The settings the document holds already (its player was made before the page knew it).
    PhysicsChanged();
}

bool TOptionsPage::ConvertPink() const
{
    // Inverted: a checked box means pink is not converted.
    return !PinkTo1555->isChecked();
}

bool TOptionsPage::NewUnproject() const
{
    // Inverted: a checked box means the older mapping is used.
    return !OldUnprojectChk->isChecked();
}

bool TOptionsPage::PackLogging() const
{
    return PackLogCheck->isChecked();
}

bool TOptionsPage::ExpertUser() const
{
    return ExpertUsrCheck->isChecked();
}

int TOptionsPage::RepeatInterval() const
{
    // Milliseconds, kept from 50 to 100 by the slider's range.
    return JoystickSense->value();
}

void TOptionsPage::ReadOptions(TWukOptions& o)
{
    // What the options set is no change of the author's: nothing is kept or shown for it.
    FRead = false;
    // The editor keys: a missing or zero value gives the default.
    for (int k = 0; k < EditorKeyCount; ++k)
    {
        // A key without a Label is never stored, so it gets its default.
        const int stored =
            EditorKeys[k].Label ? o.ReadIntegerDef(EditorKeys[k].Label, kOptions, 0) : 0;
        // Only codes from 1 to 255 are kept; for example, a stored 300 or 0 gives the default
        // code.
        FEditorKeyCodes[size_t(k)] =
            stored > 0 && stored < 256 ? stored : EditorKeys[k].DefaultCode;
    }
    // Repaints the key labels with the codes just read.
    EndKeyCapture();
    LogProgressCheck->setChecked(o.ReadBoolDef("LogProgress", kOptions, false));
    StartShadowCheck->setChecked(o.ReadBoolDef("StartShadow", kOptions, false));
    NoZoneCheck->setChecked(o.ReadBoolDef("NoZone", kOptions, false));
    PinkTo1555->setChecked(o.ReadBoolDef("PinkTo1555", kOptions, false));
    PackLogCheck->setChecked(o.ReadBoolDef("PackLog", kOptions, false));
    // The OpenGL device draws every stage in one pass, so the panel's own default is off.
    DualPassCheck->setChecked(o.ReadBoolDef("DualPass", kOptions, false));
    ObjOrientCheck->setChecked(o.ReadBoolDef("ObjectOrient", kOptions, false));
    // The document keeps this setting itself, so it is pushed to the document as well as to the
    // check box.
    if (FContext.Document)
        FContext.Document->SetObjectOrient(ObjOrientCheck->isChecked());
    OldUnprojectChk->setChecked(o.ReadBoolDef("OldUnproject", kOptions, false));
    ExpertUsrCheck->setChecked(o.ReadBoolDef("ExpertUser", kOptions, false));
    EffectPreviewCheck->setChecked(o.ReadBoolDef("EffectPreviews", kOptions, false));
    // Values below the slider's range (50 ms) give its least.
    JoystickSense->setValue(std::max(50, o.ReadIntegerDef("Joystick", kOptions, 0)));
    // setValue fires valueChanged, which also updates a panel already in the context.
    FogDensityBar->setValue(o.ReadIntegerDef("FogDensity", kOptions, 0));
    GameLauncherEdit->setText(QString::fromStdString(
        o.ReadStringDef(THOVTrackType::GameLauncherKey, THOVTrackType::GameSection, "")));
    SelAlpha->setValue(o.ReadIntegerDef("SelectedAlpha", kOptions, 127));
    if (FContext.Document)
        FContext.Document->SelectionAlpha = uint8_t(255 - SelAlpha->value());

    // The render resolution: the panel asks for it when it makes its device.
    const int w = o.ReadIntegerDef("ResWidth", kOptions, 0);
    const int h = o.ReadIntegerDef("ResHeight", kOptions, 0);
    // A missing or non-positive size gives 640 x 480.
    FResWidth = w > 0 ? w : 640;
    FResHeight = h > 0 ? h : 480;
    if (FContext.Panel)
    {
        FContext.Panel->BackBufferWidth = unsigned(FResWidth);
        FContext.Panel->BackBufferHeight = unsigned(FResHeight);
    }
    {
        // Listing the choices is no choice of the author's: nothing is written.
        const QSignalBlocker block(ResSelectBox);
        ResSelectBox->clear();
        for (const char* r : kResolutions)
            ResSelectBox->addItem(r);
        const QString current = QString("%1x%2").arg(FResWidth).arg(FResHeight);
        // A stored size missing from the table, such as 1366x768, is added at the end so it can
        // still be shown and chosen.
        if (ResSelectBox->findText(current) < 0)
            ResSelectBox->addItem(current);
        ResSelectBox->setCurrentIndex(ResSelectBox->findText(current));
    }
    // From here on, changes made in the controls are written and acted on.
    FRead = true;
}

void TOptionsPage::WriteOptions(TWukOptions& o) const
{
    // Writes only the keys that have labels; ride bindings are saved by the controls object
    // itself.
    for (int k = 0; k < BindableEditorKeys; ++k)
        o.WriteInteger(EditorKeys[k].Label, kOptions, FEditorKeyCodes[size_t(k)]);
    if (FContext.RideControls)
        FContext.RideControls->Save();
    o.WriteBool("LogProgress", kOptions, LogProgressCheck->isChecked());
    o.WriteBool("StartShadow", kOptions, StartShadowCheck->isChecked());
    o.WriteBool("NoZone", kOptions, NoZoneCheck->isChecked());
    o.WriteBool("PinkTo1555", kOptions, PinkTo1555->isChecked());
    o.WriteBool("PackLog", kOptions, PackLogCheck->isChecked());
    o.WriteBool("DualPass", kOptions, DualPassCheck->isChecked());
    o.WriteBool("ObjectOrient", kOptions, ObjOrientCheck->isChecked());
    o.WriteBool("OldUnproject", kOptions, OldUnprojectChk->isChecked());
    o.WriteBool("ExpertUser", kOptions, ExpertUsrCheck->isChecked());
    o.WriteBool("EffectPreviews", kOptions, EffectPreviewCheck->isChecked());
    o.WriteInteger("Joystick", kOptions, JoystickSense->value());
    o.WriteInteger("FogDensity", kOptions, FogDensityBar->value());
    o.WriteInteger("SelectedAlpha", kOptions, SelAlpha->value());
}

void TOptionsPage::ResolutionChosen(const QString& text)
{
    if (!FRead || !FContext.Options)
        return;
    // For example, "1280x720" gives w = 1280 and h = 720. Text without exactly one 'x' is ignored.
    const QStringList wh = text.split('x');
    if (wh.size() != 2)
        return;
    const int w = wh[0].toInt(), h = wh[1].toInt();
    FContext.Options->WriteInteger("ResWidth", kOptions, w);
    FContext.Options->WriteInteger("ResHeight", kOptions, h);
    // Compared with the size read at start-up, which is never updated here, so picking the
    // start-up size again shows no message.
    if ((w != FResWidth || h != FResHeight) && FContext.MsgBox)
        FContext.MsgBox->ShowMessageBox(
            "The new resolution will take effect next time you start the editor",
            "Resolution changed", false, false);
}

// --- controls ---

bool TOptionsPage::CaptureKey(int code)
{
    // Code 0, or no capture pending, returns false: the key was not taken.
    if (code == 0 || FKeyCapture < 0)
        return false;
    // The key pressed becomes the captured label's.
    FEditorKeyCodes[size_t(FKeyCapture)] = code;
    EndKeyCapture();
    return true;
}

void TOptionsPage::StartKeyCapture(int key)
{
    // Ends any earlier capture first, so only one label is waiting at a time.
    EndKeyCapture();
    if (key < 0 || size_t(key) >= EditorKeyLabels.size())
        return;
    FKeyCapture = key;
    EditorKeyLabels[size_t(key)]->setStyleSheet(kBindingCapture);
    // The window takes the key, not the label.
    window()->setFocus();
}

void TOptionsPage::EndKeyCapture()
{
    FKeyCapture = -1;
    for (size_t k = 0; k < EditorKeyLabels.size(); ++k)
    {
        EditorKeyLabels[k]->setStyleSheet(kBindingIdle);
        // Also the only place where the labels show the current codes.
        EditorKeyLabels[k]->setText(QString::fromStdString(VirtualKeyName(FEditorKeyCodes[k])));
    }
}

void TOptionsPage::FillControlsPage()
{
    TGameControls* controls = FContext.RideControls;
    ControllerSelectBox->clear();
    int current = -1;
    // Without ride controls the device list stays empty.
    for (int i = 0; controls && i < controls->DeviceCount(); ++i)
    {
        ControllerSelectBox->addItem(QString::fromStdString(controls->DeviceName(i)));
        // The first device of the current type is selected; with none, the index is -1 and nothing
        // is selected.
        if (current < 0 && controls->DeviceTypeOf(i) == controls->DeviceType())
            current = i;
    }
    ControllerSelectBox->setCurrentIndex(current);
    RefreshBindingLabels();
}

void TOptionsPage::RefreshBindingLabels()
{
    for (size_t a = 0; a < BindingLabels.size(); ++a)
        BindingLabels[a]->setText(
            FContext.RideControls
                ? QString::fromStdString(FContext.RideControls->BindingText(int(a)))
                : QString());
}

void TOptionsPage::RebindAction(int action)
{
    // Rebind waits while the window keeps working, so a second click could arrive during the wait;
    // FRebinding turns it away.
    if (FRebinding || size_t(action) >= BindingLabels.size())
        return;
    FRebinding = true;
    QPushButton* label = BindingLabels[size_t(action)];
    label->setStyleSheet(kBindingCapture);
    label->setText("Press...");
    // The wait lets the window work; a rebind with nothing pressed gives up after a while.
    try
    {
        if (FContext.RideControls)
            FContext.RideControls->Rebind(action, 10.0f);
    }
    catch (...)
    {
    }
    // Another action may have lost its input to this one.
    RefreshBindingLabels();
    label->setStyleSheet(kBindingIdle);
    FRebinding = false;
}

void TOptionsPage::TrackOpened(bool open)
{
    // "Rotations relative to object" is kept by the scene, which every open makes anew.
    if (open && FContext.Document)
        FContext.Document->SetObjectOrient(ObjOrientCheck->isChecked());
}

// --- physics settings ---

void TOptionsPage::PhysicsChanged()
{
    if (FContext.Document)
        FContext.Document->FillPhysicsProperties(PhysicsProperties);
}

void TOptionsPage::PhysicsFile(bool load)
{
    if (!FContext.Document || !FContext.Dialogs)
        return;
    TFileDialogRequest r;
    r.Title = load ? "Load a physics data file.." : "Save physics data to file..";
    r.Filter = kPhysicsFilter;
    r.MustExist = load;
    std::string file;
    // A cancelled dialog leaves the document untouched.
    if (load ? !FContext.Dialogs->OpenFile(r, file) : !FContext.Dialogs->SaveFile(r, file))
        return;
    if (load)
        FContext.Document->LoadPhysics(file);
    else
        FContext.Document->SavePhysics(file);
}

bool TOptionsPage::OfferSavePhysics()
{
    THOVTrackType* document = FContext.Document;
    // Returns true (go on) when nothing was changed or there is no way to ask.
    if (!document || !document->PhysicsModified() || !FContext.MsgBox)
        return true;
    std::string file = document->PhysicsFile();
    // True when the settings came from no file, or from the player's default file; the paths are
    // compared after ResolvePath.
    const bool programs =
        file.empty() ||
        (document->Player() &&
         SameText(ResolvePath(file), ResolvePath(document->Player()->DefaultPhysicsFile())));
    return AskToSave(
        *FContext.MsgBox,
        "You have changed the physics settings since they were loaded or saved.\r\nDo you want "
        "to save them now? Settings not saved are back to " +
            std::string(programs ? "the defaults" : "the ones in " + ExtractFileName(file)) +
            " the next time the editor starts.",
        "Save physics settings",
        [&]
        {
            // The program's defaults stay as they came: the author's settings get a file of
            // their own, which the editor loads from then on.
            if (programs)
            {
                if (!FContext.Dialogs)
                    return false;
                TFileDialogRequest r;
                r.Title = "Save physics data to file..";
                r.Filter = kPhysicsFilter;
                // The dialog opens in the folder of the settings store's file.
                r.InitialDir = ExtractFilePath(Registry().FileName());
                r.FileName = "MyPhysicsSettings.kex";
                if (!FContext.Dialogs->SaveFile(r, file))
                    return false;
            }
            document->SavePhysics(file);
            // The save counts as done only when the document reports no file error; otherwise the
            // caller stays.
            return document->PhysicsFileError == 0;
        });
}
