/*
 * Caches pixel shaders by file name. A lookup that ignores case returns a stored handle. Otherwise
 * the file is read whole, its bytes become the source text, and the Assemble callback, or a
 * counter when none is set, gives the handle. Only shaders that succeed are stored, and Source
 * looks up their text by handle.
 */
#include "archive/KexShaderManager.h"

#include "core/StrUtils.h"
#include "core/Streams.h"
#include "platform/DebugOutput.h"

#include <exception>

unsigned TKexShaderManager::PixelShaderFromFile(const std::string& fileName)
{
    // This is a linear search. A failed load is never stored, so the next call for that name reads
    // the file again.
    for (const TShader& shader : FShaders)
        if (SameText(shader.FileName, fileName))
            return shader.Handle;
    TShader shader;
    shader.FileName = fileName;
    try
    {
        const std::vector<uint8_t> bytes = ReadWholeFile(fileName);
        shader.Source.assign(bytes.begin(), bytes.end());
    }
    catch (const std::exception& e)
    {
        DebugOutput("Creating pixel shader " + fileName + " failed. " + e.what());
        return 0;
    }
    std::string error;
    // Without Assemble, handles count up from FNextHandle, which starts at 1.
    shader.Handle = Assemble ? Assemble(shader.Source, error) : FNextHandle++;
    if (shader.Handle == 0)
    {
        DebugOutput("Shader asm error: " + (error.empty() ? fileName : error));
        return 0;
    }
    FShaders.push_back(std::move(shader));
    return FShaders.back().Handle;
}

const std::string& TKexShaderManager::Source(unsigned handle) const
{
    // The function-local static keeps the returned reference valid when the handle is unknown.
    static const std::string none;
    for (const TShader& shader : FShaders)
        if (shader.Handle == handle)
            return shader.Source;
    return none;
}
