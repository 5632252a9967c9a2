// ze2 tga topng|frompng: TGA images.
#include "Ze2.h"

#include "codec/VellqTarga.h"
#include "core/Paths.h"

namespace ze2
{
namespace
{
// The reading mode and the written depth: 0, 1 or 2.
constexpr TNumberRule kChoice = IntegerRule(0, 2);

// Reads a TGA with the --mode value passed straight through as the reading mode and saves it as
// PNG.
int TgaToPng(const TArgs& args)
{
    int mode = 0;
    if (args.Positional.size() != 2 || !ParseNumber(args, "--mode", kChoice, mode))
        return ExitUsage;
    TVellqTarga tga;
    QImage image;
    if (!tga.LoadFromFile(args.Positional[0], mode, image))
    {
        Error(tga.ErrorText());
        return ExitFailed;
    }
    // The output path goes through ResolvePathForWrite, while the error message shows the path as
    // typed.
    if (!image.save(QString::fromStdString(ResolvePathForWrite(args.Positional[1])), "PNG"))
    {
        Error("cannot write " + args.Positional[1]);
        return ExitFailed;
    }
    return ExitOk;
}

// Loads any image Qt can read from the resolved input path and writes it as a TGA with the --depth
// value as the written depth.
int TgaFromPng(const TArgs& args)
{
    int depth = 0;
    if (args.Positional.size() != 2 || !ParseNumber(args, "--depth", kChoice, depth))
        return ExitUsage;
    QImage image;
    if (!image.load(QString::fromStdString(ResolvePath(args.Positional[0]))))
    {
        Error("cannot read the image " + args.Positional[0]);
        return ExitFailed;
    }
    TVellqTarga tga;
    // On failure the message names only the output path; the codec's own error text is not shown
    // here.
    if (!tga.SaveToFile(args.Positional[1], image, depth))
    {
        Error("cannot write " + args.Positional[1]);
        return ExitFailed;
    }
    return ExitOk;
}
} // namespace

void AddTgaCommands(TCommandTable& table)
{
    // Both options are bounded by kChoice to 0, 1 or 2.
    table.push_back({"tga topng", "IN.tga OUT.png [--mode 0|1|2]", TgaToPng, {"--mode"}});
    table.push_back({"tga frompng", "IN.png OUT.tga [--depth 0|1|2]", TgaFromPng, {"--depth"}});
}
} // namespace ze2
