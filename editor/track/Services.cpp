#include "track/Services.h"

#include "archive/KexGfxManager.h"
#include "archive/KexObjectManager.h"
#include "archive/KexResManager.h"
#include "archive/KexShaderManager.h"
#include "core/Globals.h"
#include "platform/FileDialogService.h"
#include "platform/HelpService.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "platform/NewTrackDialog.h"
#include "platform/ProgressSink.h"
#include "platform/WukOptions.h"
#include "ride/KexPhysicsManager.h"
#include "ride/KexSoundManager.h"

#include <utility>

namespace
{
// Sets the accessor's instance and keeps the one it had before in previous (once).
template <typename T> void Swap(T* value, T*& previous, bool& saved)
{
    T* old = std::exchange(GlobalInstance<T>(), value);
    if (!saved)
        previous = old;
}
} // namespace

TServices::TServices(const TServiceSetup& setup)
    : FSetup(setup), FConsole(std::make_unique<TConsoleMsgBox>(false)),
      FOptions(std::make_unique<TWukOptions>())
{
    Publish();
    FPreviousSaved = true;
}

TServices::~TServices()
{
    // The order the program has always freed them in: each leaves the accessors before it
    // goes, the log and the shell services last.
    GlobalInstance<TKexSoundManager>() = nullptr;
    FSound.reset();
    GlobalInstance<TKexResManager>() = nullptr;
    FResources.reset();
    GlobalInstance<TKexGfxManager>() = nullptr;
    FGraphics.reset();
    GlobalInstance<TKexObjectManager>() = nullptr;
    FObjects.reset();
    GlobalInstance<TKexShaderManager>() = nullptr;
    FShaders.reset();
    GlobalInstance<TKexPhysicsManager>() = nullptr;
    FPhysics.reset();
    PublishOptions(nullptr);
    FOptions.reset();
    GlobalInstance<TKexLog>() = nullptr;
    FLog.reset();
    // What the accessors answered with before these services, back again.
    PublishMsgBox(FPrevious.MsgBox);
    PublishHelp(FPrevious.Help);
    PublishFileDialogs(FPrevious.Dialogs);
    PublishOptions(FPrevious.Options);
    GlobalInstance<TNewTrackDialog>() = FPrevious.NewTrackDialog;
    GlobalInstance<TProgressSink>() = FPrevious.Progress;
    GlobalInstance<TKexResManager>() = FPrevious.Resources;
    GlobalInstance<TKexGfxManager>() = FPrevious.Graphics;
    GlobalInstance<TKexObjectManager>() = FPrevious.Objects;
    GlobalInstance<TKexShaderManager>() = FPrevious.Shaders;
    GlobalInstance<TKexPhysicsManager>() = FPrevious.Physics;
    GlobalInstance<TKexSoundManager>() = FPrevious.Sound;
    GlobalInstance<TKexLog>() = FPrevious.Log;
}

TMessageBoxService& TServices::Messages() const
{
    return FSetup.MsgBox ? *FSetup.MsgBox : *FConsole;
}

void TServices::CreateManagers(uintptr_t soundWindow)
{
    if (FResources)
        return;
    // The log is made first so that the managers can be handed it; it is still freed last.
    FLog = std::make_unique<TKexLog>();
    FResources = std::make_unique<TKexResManager>(TKexResManager::DefaultKnownTypes);
    FResources->Log = FLog.get();
    FGraphics = std::make_unique<TKexGfxManager>();
    FGraphics->Resources = FResources.get();
    FGraphics->Log = FLog.get();
    FObjects = std::make_unique<TKexObjectManager>();
    FObjects->Resources = FResources.get();
    FObjects->Log = FLog.get();
    FShaders = std::make_unique<TKexShaderManager>();
    FPhysics = std::make_unique<TKexPhysicsManager>(FLog.get());
    FSound = std::make_unique<TKexSoundManager>(soundWindow);
    Publish();
}

void TServices::SetProgress(TProgressSink* progress)
{
    FSetup.Progress = progress;
    Publish();
}

void TServices::Publish()
{
    const bool saved = FPreviousSaved;
    TMessageBoxService* msgBox = PublishMsgBox(FSetup.MsgBox);
    THelpService* help = PublishHelp(FSetup.Help);
    TFileDialogService* dialogs = PublishFileDialogs(FSetup.Dialogs);
    TWukOptions* options = PublishOptions(FOptions.get());
    if (!saved)
    {
        FPrevious.MsgBox = msgBox;
        FPrevious.Help = help;
        FPrevious.Dialogs = dialogs;
        FPrevious.Options = options;
    }
    Swap(FSetup.NewTrackDialog, FPrevious.NewTrackDialog, FPreviousSaved);
    Swap(FSetup.Progress, FPrevious.Progress, FPreviousSaved);
    Swap(FResources.get(), FPrevious.Resources, FPreviousSaved);
    Swap(FGraphics.get(), FPrevious.Graphics, FPreviousSaved);
    Swap(FObjects.get(), FPrevious.Objects, FPreviousSaved);
    Swap(FShaders.get(), FPrevious.Shaders, FPreviousSaved);
    Swap(FPhysics.get(), FPrevious.Physics, FPreviousSaved);
    Swap(FSound.get(), FPrevious.Sound, FPreviousSaved);
    Swap(FLog.get(), FPrevious.Log, FPreviousSaved);
}
