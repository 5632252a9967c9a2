// The services the editor runs on: one instance of each manager and service, made and torn
// down in order by one object. The window, ze2, the benchmarks and the tests build the same
// services object, handing it what differs between them (the message box, the dialogs, help
// and the progress display), and build the track document over it.
// Nothing reaches a service except through this object or what it was handed by its owner.
#pragma once

#include <cstdint>
#include <memory>

class TFileDialogService;
class THelpService;
class TKexGfxManager;
class TKexLog;
class TKexObjectManager;
class TKexPhysicsManager;
class TKexResManager;
class TKexShaderManager;
class TKexSoundManager;
class TMessageBoxService;
class TNewTrackDialog;
class TProgressSink;
class TWukOptions;

// What the host brings. Every pointer is borrowed and must outlive the services; a null one
// leaves that service out (the message box falls back to stderr, answering No).
struct TServiceSetup
{
    TMessageBoxService* MsgBox = nullptr;
    THelpService* Help = nullptr;
    TFileDialogService* Dialogs = nullptr;
    TNewTrackDialog* NewTrackDialog = nullptr;
    TProgressSink* Progress = nullptr;
    // Whether the sound manager opens a sound device (the command-line tool plays nothing).
    bool Sound = true;
};

class TServices
{
public:
    // The shell services: the host's message box, help and dialogs, and the options.
    explicit TServices(const TServiceSetup& setup);
    // Frees the managers and services in the reverse order of their making.
    ~TServices();
    TServices(const TServices&) = delete;
    TServices& operator=(const TServices&) = delete;

    // Makes the log, then the managers in their order: resources, graphics, objects,
    // shaders, physics (which logs), sound (on the window's handle). Once only.
    void CreateManagers(uintptr_t soundWindow = 0);
    bool ManagersCreated() const { return FResources != nullptr; }
    // The progress display, which the window makes once it has its frame.
    void SetProgress(TProgressSink* progress);

    TMessageBoxService* MsgBox() const { return FSetup.MsgBox; }
    // The message box, or without one a console box that answers No.
    TMessageBoxService& Messages() const;
    THelpService* Help() const { return FSetup.Help; }
    TFileDialogService* Dialogs() const { return FSetup.Dialogs; }
    TNewTrackDialog* NewTrackDialog() const { return FSetup.NewTrackDialog; }
    TProgressSink* Progress() const { return FSetup.Progress; }
    TWukOptions& Options() const { return *FOptions; }

    // The managers: null until CreateManagers.
    TKexResManager* Resources() const { return FResources.get(); }
    TKexGfxManager* Graphics() const { return FGraphics.get(); }
    TKexObjectManager* Objects() const { return FObjects.get(); }
    TKexShaderManager* Shaders() const { return FShaders.get(); }
    TKexPhysicsManager* Physics() const { return FPhysics.get(); }
    TKexSoundManager* Sound() const { return FSound.get(); }
    TKexLog* Log() const { return FLog.get(); }

private:
    TServiceSetup FSetup;
    std::unique_ptr<TMessageBoxService> FConsole;
    std::unique_ptr<TWukOptions> FOptions;
    std::unique_ptr<TKexResManager> FResources;
    std::unique_ptr<TKexGfxManager> FGraphics;
    std::unique_ptr<TKexObjectManager> FObjects;
    std::unique_ptr<TKexShaderManager> FShaders;
    std::unique_ptr<TKexPhysicsManager> FPhysics;
    std::unique_ptr<TKexSoundManager> FSound;
    std::unique_ptr<TKexLog> FLog;
};
