// The outcome of a model operation: success, or failure with the text that tells the author
// why. Where callers rely on the program's numeric error codes, the code travels beside the
// text. A failure without a code carries -1.
#pragma once

#include <string>
#include <utility>

class TResult
{
public:
    // Success.
    TResult() = default;
    static TResult Failure(std::string text, int code = -1)
    {
        TResult r;
        r.FCode = code == 0 ? -1 : code;
        r.FText = std::move(text);
        return r;
    }

    bool Succeeded() const { return FCode == 0; }
    explicit operator bool() const { return Succeeded(); }
    // 0 on success.
    int Code() const { return FCode; }
    // Empty on success.
    const std::string& Text() const { return FText; }

private:
    int FCode = 0;
    std::string FText;
};
