/*
 * Loads DXG models for the object manager. LoadFromEntry takes the model from the caller's
 * callback or from CreateModel, reads the entry's bytes through the resource manager, names the
 * model after the entry and loads it with the settings that Context copies from the plug-in's
 * fields. Every load error is logged, and only a partial load keeps the model.
 */
#include "model/HovObjPlugIn.h"

#include "archive/KexResManager.h"
#include "model/DXGmodel.h"
#include "platform/KexLog.h"

std::unique_ptr<TKexModel> THovObjPlugIn::CreateModel()
{
    return std::make_unique<TDXGmodel>();
}

TDxgLoadContext THovObjPlugIn::Context() const
{
    TDxgLoadContext context;
    context.Resources = Resources;
    context.Graphics = Graphics;
    context.Log = Log;
    context.SubstituteScreenTexture = SubstituteScreenTexture;
    return context;
}

int THovObjPlugIn::LoadFromEntry(int folderIndex, int entryIndex, const TKexModelCallback& callback,
                                 void* data, TKexModelRecord& record)
{
    if (callback)
    {
        callback(data, *this, record);
        // The static_cast below relies on this check: a callback that leaves no model or another
        // kind of model has it dropped.
        if (!dynamic_cast<TDXGmodel*>(record.Model.get()))
        {
            record.Model.reset();
            return -3;
        }
    }
    else
        record.Model = CreateModel();
    auto* model = static_cast<TDXGmodel*>(record.Model.get());
    TKexResManager* res = Resources;
    std::unique_ptr<TMemoryStream> stream;
    // A missing resource manager, a failed open and a null stream are all treated as unreadable,
    // and the model is dropped.
    if (!res || res->OpenEntry(folderIndex, entryIndex, stream) != 0 || !stream)
    {
        record.Model.reset();
        return -2;
    }
    model->Name = res->EntryName(folderIndex, entryIndex);
    stream->SetPosition(0);
    const TResult loaded = model->LoadFromStream(*stream, Context());
    if (!loaded && Log)
        Log->Log("Model " + model->Name + ": " + loaded.Text(), TKexLog::lfModels);
    // ErrPartial counts as success: the model is kept and 0 returned, although the failure was
    // logged above.
    if (!loaded && loaded.Code() != TDXGmodel::ErrPartial)
    {
        record.Model.reset();
        return -2;
    }
    return 0;
}
