/*
 * Owns the engine managers and the shell services for the rest of the editor. Message boxes come
 * from the setup, or from a console box made at construction when the setup has none. Options are
 * made at construction. The log and the resource, graphics, object, shader, physics and sound
 * managers are made together by CreateManagers, which hands each the log, the resource manager or
 * the message box it uses. The destructor frees them in a fixed order, with the options and the
 * log last.
 */
#include "track/Services.h"

#include "archive/KexGfxManager.h"
#include "archive/KexObjectManager.h"
#include "archive/KexResManager.h"
#include "archive/KexShaderManager.h"
#include "platform/FileDialogService.h"
#include "platform/HelpService.h"
#include "platform/KexLog.h"
#include "platform/MessageBoxService.h"
#include "platform/NewTrackDialog.h"
#include "platform/ProgressSink.h"
#include "platform/WukOptions.h"
#include "ride/KexPhysicsManager.h"
#include "ride/KexSoundManager.h"

TServices::TServices(const TServiceSetup& setup)
    : FSetup(setup), FConsole(std::make_unique<TConsoleMsgBox>(false)),
      FOptions(std::make_unique<TWukOptions>())
{
}

TServices::~TServices()
{
    // The order the program has always freed them in, the log and the shell services last.
    FSound.reset();
    FResources.reset();
    FGraphics.reset();
    FObjects.reset();
    FShaders.reset();
    FPhysics.reset();
    FOptions.reset();
    FLog.reset();
}

TMessageBoxService& TServices::Messages() const
{
    // Without a message box in the setup, messages go to the console box made at construction.
    return FSetup.MsgBox ? *FSetup.MsgBox : *FConsole;
}

void TServices::CreateManagers(uintptr_t soundWindow)
{
    // The resource manager marks that the managers already exist, so a second call makes nothing
    // new.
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
    FPhysics->Resources = FResources.get();
    // Physics and sound get the setup's message box directly, which may be null, not the console
    // fallback.
    FPhysics->Messages = FSetup.MsgBox;
    FSound = std::make_unique<TKexSoundManager>(soundWindow, FSetup.Sound);
    FSound->Resources = FResources.get();
    FSound->Messages = FSetup.MsgBox;
    FSound->Log = FLog.get();
    // This is logged only when sound was asked for in the setup and no device is available.
    if (FSetup.Sound && !FSound->Available())
        FLog->Log("No sound device: rides are silent.", TKexLog::lfFiles);
}

void TServices::SetProgress(TProgressSink* progress)
{
    // Only the progress sink is replaced; the rest of the setup stays as it was.
    FSetup.Progress = progress;
}
