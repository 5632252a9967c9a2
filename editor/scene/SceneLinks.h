#pragma once
// The files written together with the scene file. The environment file (".toy") and the
// activity list implement these; the scene needs only these calls, so it builds and tests
// without either of them and takes them as optional pointers.

#include <string>

// The environment file's list of physics collections. The scene clears it before writing its
// objects and adds one collection for every object whose model names one in the model library.
class TSceneEnvironmentLink
{
public:
    virtual ~TSceneEnvironmentLink() = default;
    virtual void ClearPhysicsCollections() = 0;
    virtual void AddPhysicsCollection(const std::string& name, const std::string& objectName) = 0;
};

// The track's activity list, as far as the scene file needs it when it is written.
class TSceneActivityLink
{
public:
    virtual ~TSceneActivityLink() = default;
};
