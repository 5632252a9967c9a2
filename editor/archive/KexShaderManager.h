// The shader manager reads pixel shader files once and shares them by file name. The device
// layer turns a shader's text into a program; the manager keeps the handles it returned.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TKexShaderManager
{
public:
    // Makes a program of the shader text: a handle above 0, or 0 with the reason in error.
    using TAssemble = std::function<unsigned(const std::string& source, std::string& error)>;

    TKexShaderManager() = default;

    // Set by whoever owns the device; without it a read shader gets a handle of its own.
    TAssemble Assemble;

    // The cached handle of fileName, or the file read and assembled and cached under that
    // name. 0 when the file cannot be read or does not assemble (the reason goes to the
    // debug output).
    unsigned PixelShaderFromFile(const std::string& fileName);
    // The text a handle was made from; empty for an unknown handle.
    const std::string& Source(unsigned handle) const;
    size_t Count() const { return FShaders.size(); }
    // Forgets every shader.
    void Clear() { FShaders.clear(); }

private:
    struct TShader
    {
        std::string FileName;
        std::string Source;
        unsigned Handle = 0;
    };
    std::vector<TShader> FShaders;
    unsigned FNextHandle = 1;
};
