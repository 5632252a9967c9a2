// Fuzzes the archive reader. The first byte picks how the archive is opened (bit 0: named
// ".res", which changes the descrambling seed; bit 1: entries read on demand); the rest is
// the archive file. Damaged input may raise the stream errors and nothing else.
#include "FuzzSupport.h"
#include "archive/HovFolder.h"
#include "codec/LZW.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    auto stream = std::make_unique<TMemoryStream>(std::vector<uint8_t>(data + 1, data + size));
    try
    {
        auto folder =
            THovFolder::CreateFromStream(std::move(stream), (mode & 1) ? "fuzz.res" : "fuzz.pak",
                                         (mode & 2) != 0, fuzzsupport::Silent());
        for (int i = 0; i < folder->Count(); ++i)
        {
            const uint8_t* bytes = folder->EntryData(i);
            const uint32_t n = folder->EntrySize(i);
            uint8_t sum = 0;
            for (uint32_t k = 0; bytes && k < n; ++k)
                sum = uint8_t(sum + bytes[k]);
            (void)sum;
            folder->IndexOfName(folder->EntryName(i));
            folder->ReleaseEntryData(i);
        }
        // An added entry keeps its bytes through deleting and sorting, whatever the layout.
        TMemoryStream added(std::vector<uint8_t>{1, 2, 3});
        folder->AddOrReplace("added by the fuzzer", &added);
        if (folder->Count() > 1)
        {
            folder->DeleteEntry(0);
            folder->SortEntries();
            std::vector<uint8_t> copy;
            folder->CopyEntryData(copy, 0);
        }
        std::vector<uint8_t> back;
        if (!folder->CopyEntryData(back, folder->IndexOfName("added by the fuzzer")) ||
            back != std::vector<uint8_t>{1, 2, 3})
            __builtin_trap();
    }
    catch (const EStreamError&)
    {
    }
    return 0;
}
