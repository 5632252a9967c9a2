/*
 * Reads and writes the game's archives. TVirtualFolder keeps an ordered list of owned entries
 * (name, offset, size, flags and optional in-memory bytes) and FDataSize, the running end of the
 * data, where added entries are placed. THovFolder fills that list from one of three layouts:
 * plain, chunk-compressed or scrambled. It also supplies loading, descrambling and inflation.
 * Callers fetch bytes with EntryData and give them back with ReleaseEntryData. Compressed entries
 * inflate strictly in directory order through FNextInflate, so every reordering calls
 * BeforeReorder first. SaveAs writes the plain layout through a temporary file and a backup, and
 * afterwards the folder describes the new file.
 */
#include "archive/HovFolder.h"

#include "codec/LZW.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "platform/MessageBoxService.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A plain directory record is a 100-byte name field followed by a 32-bit offset and a 32-bit size,
// 108 bytes in all.
constexpr uint64_t kPlainRecordSize = 108;
constexpr size_t kPlainNameField = 100;
// Compressed-layout names may be stored with up to 80 bytes, of which at most 79 are kept.
constexpr size_t kCompressedMaxName = 80;
constexpr size_t kCompressedNameKept = 79;
// The smallest length-prefixed record is a 4-byte length, an empty name, an offset and a size. It
// is used to check a claimed entry count against the bytes available.
constexpr uint64_t kCompressedMinRecord = 12;
constexpr size_t kShortNameField = 32;
// A short scrambled record is a 32-byte name field, an offset and a size.
constexpr uint64_t kShortRecordSize = 40;
constexpr size_t kLongNameKept = 81;
// This is compared as four raw bytes with memcmp, so it needs no terminating zero.
constexpr char kScrambledMagic[4] = {'F', 'A', 'O', 'E'};

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 24));
}

// 8-bit bytes up to the first zero (at most max of them) as an in-memory name.
std::string NameFromField(const uint8_t* p, size_t max)
{
    // A field with no zero in it still yields exactly max characters.
    size_t n = 0;
    while (n < max && p[n] != 0)
        ++n;
    return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
}

// name cut at a zero character and to at most max 8-bit characters.
std::string LimitName(const std::string& name, size_t max)
{
    // The limit counts 8-bit characters. A name whose 8-bit form fits is returned unchanged; a
    // longer one is cut in its 8-bit form and converted back.
    std::string n = name.substr(0, name.find('\0'));
    const std::string ansi = Utf8ToAnsi(n);
    if (ansi.size() <= max)
        return n;
    return AnsiToUtf8(std::string_view(ansi).substr(0, max));
}

// Sort key of a name: its 8-bit form with ASCII letters lower-cased, compared byte by byte.
std::string SortKey(const std::string& name)
{
    return LowerCase(Utf8ToAnsi(name));
}

// Reads and descrambles a run of the file with one running key.
class TScrambledReader
{
public:
    // Reads the window from pos to end in buffers of up to 64 KiB. The key runs on across refills,
    // so bytes must be read in order from the start of the run.
    TScrambledReader(TStream& stream, int64_t pos, int64_t end, uint8_t seed)
        : FStream(stream), FPos(pos), FEnd(end), FKey(seed)
    {
    }

    // False when fewer than n bytes are left in the file.
    bool Read(uint8_t* out, size_t n)
    {
        while (n > 0)
        {
            if (FBufPos == FBuf.size())
            {
                const int64_t want = std::min<int64_t>(64 * 1024, FEnd - FPos);
                // Nothing left before end, so the request fails; any bytes already written to out
                // stay there.
                if (want <= 0)
                    return false;
                FBuf.resize(size_t(want));
                FStream.SetPosition(FPos);
                FStream.ReadBuffer(FBuf.data(), want);
                FPos += want;
                FBufPos = 0;
            }
            const size_t k = std::min(n, FBuf.size() - FBufPos);
            for (size_t i = 0; i < k; ++i)
            {
                // The key advances by the scrambled byte, not the plain one. For example, seed 10
                // on bytes 5, 7 gives 15 (key becomes 15), then 8 (key becomes 22).
                const uint8_t c = FBuf[FBufPos++];
                *out++ = uint8_t(c ^ FKey);
                FKey = uint8_t(FKey + c);
            }
            n -= k;
        }
        return true;
    }

    bool ReadU32(uint32_t& v)
    {
        uint8_t b[4];
        if (!Read(b, 4))
            return false;
        v = Le32(b);
        return true;
    }

    // Bytes of the file not read yet.
    int64_t Left() const { return FEnd - FPos + int64_t(FBuf.size() - FBufPos); }

private:
    TStream& FStream;
    int64_t FPos;
    int64_t FEnd;
    uint8_t FKey;
    std::vector<uint8_t> FBuf;
    size_t FBufPos = 0;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// TVirtualFolder

TVirtualFolder::~TVirtualFolder() = default;

void TVirtualFolder::Open(const std::string& fileName, bool deferLoad)
{
    Open(std::make_unique<TFileStream>(fileName, TFileStream::fmOpenRead), fileName, deferLoad);
}

void TVirtualFolder::Open(std::unique_ptr<TStream> stream, const std::string& fileName,
                          bool deferLoad)
{
    Clear();
    FFileName = fileName;
    FStream = std::move(stream);
    // A null stream gives size 0, and ReadDirectory then returns with an empty list.
    FStreamSize = FStream ? FStream->Size() : 0;
    // Entry offsets are 32-bit, so the start point for added entries is clamped to UINT32_MAX.
    FDataSize = uint32_t(std::min<int64_t>(FStreamSize, UINT32_MAX));
    ReadDirectory(deferLoad);
}

void TVirtualFolder::Clear()
{
    FEntries.clear();
}

const TVirtualEntry* TVirtualFolder::Entry(int index) const
{
    return ValidIndex(index) ? FEntries[size_t(index)].get() : nullptr;
}

std::string TVirtualFolder::EntryName(int index) const
{
    // An invalid index gives the text "Not found" in place of a name.
    return ValidIndex(index) ? FEntries[size_t(index)]->Name : std::string("Not found");
}

uint32_t TVirtualFolder::EntrySize(int index) const
{
    return ValidIndex(index) ? FEntries[size_t(index)]->Size : 0;
}

bool TVirtualFolder::EntryInMemory(int index) const
{
    return ValidIndex(index) && FEntries[size_t(index)]->InMemory;
}

const uint8_t* TVirtualFolder::EntryData(int index)
{
    if (!ValidIndex(index))
        return nullptr;
    TVirtualEntry& e = *FEntries[size_t(index)];
    // Bytes already in memory are descrambled in place at most once. Bytes not yet read are loaded
    // descrambled and not kept, so ReleaseEntryData can drop them again.
    if (e.InMemory)
        DescrambleEntry(e);
    else
        LoadEntry(index, true, false);
    // Null when loading left the entry out of memory.
    return e.InMemory ? e.Data.data() : nullptr;
}

void TVirtualFolder::ReleaseEntryData(int index)
{
    if (!ValidIndex(index))
        return;
    TVirtualEntry& e = *FEntries[size_t(index)];
    // Kept entries are never released: those added from streams, those inflated, and those loaded
    // when the archive was opened.
    if (!e.InMemory || (e.Flags & TVirtualEntry::FlagKeep))
        return;
    // The bytes are overwritten with zeros before the buffer is freed.
    std::fill(e.Data.begin(), e.Data.end(), uint8_t(0));
    e.Data = {};
    e.InMemory = false;
}

void TVirtualFolder::ExtractToStream(TStream& stream, int index)
{
    if (!ValidIndex(index))
        return;
    const uint8_t* data = EntryData(index);
    const uint32_t size = EntrySize(index);
    // The stream is sized to the entry and left at position 0 for its reader. The entry's bytes
    // are released afterwards unless they are kept.
    stream.SetSize(size);
    stream.SetPosition(0);
    if (data)
        stream.WriteBuffer(data, size);
    stream.SetPosition(0);
    ReleaseEntryData(index);
}

std::unique_ptr<TMemoryStream> TVirtualFolder::ExtractEntry(int index)
{
    if (!ValidIndex(index))
        return nullptr;
    auto stream = std::make_unique<TMemoryStream>();
    ExtractToStream(*stream, index);
    return stream;
}

bool TVirtualFolder::CopyEntryData(std::vector<uint8_t>& buffer, int index)
{
    if (!ValidIndex(index))
        return false;
    const uint8_t* data = EntryData(index);
    const uint32_t size = EntrySize(index);
    // With null data nothing is copied, and the resize fills the buffer with size zero bytes.
    buffer.assign(data, data ? data + size : data);
    buffer.resize(size);
    return true;
}

namespace
{
// A kept, in-memory record holding a copy of stream's bytes from its start.
std::unique_ptr<TVirtualEntry> EntryFromStream(const std::string& name, TStream& stream,
                                               uint32_t offset)
{
    // The size is checked before anything is allocated, so an oversized stream throws without
    // changing the folder.
    const int64_t size = stream.Size();
    if (size < 0 || size > int64_t(UINT32_MAX))
        throw EReadError("\"" + name + "\" is too large for an archive entry");
    auto e = std::make_unique<TVirtualEntry>();
    e->Name = LimitName(name, TVirtualFolder::MaxNameLength);
    e->Offset = offset;
    e->Size = uint32_t(size);
    e->Flags = TVirtualEntry::FlagKeep;
    e->Data.resize(size_t(size));
    stream.SetPosition(0);
    stream.ReadBuffer(e->Data.data(), size);
    e->InMemory = true;
    return e;
}
} // namespace

bool TVirtualFolder::AddEntry(const std::string& name, TStream* stream)
{
    if (!stream)
        return false;
    // AddEntry appends even when the name is already used. AddOrReplace is the method that
    // replaces a same-named entry.
    auto e = EntryFromStream(name, *stream, FDataSize);
    // For example, with FDataSize 1000 a 200-byte entry gets offset 1000 and FDataSize becomes
    // 1200.
    FDataSize += e->Size;
    FEntries.push_back(std::move(e));
    return true;
}

bool TVirtualFolder::AddOrReplace(const std::string& name, TStream* stream)
{
    const std::string n = LimitName(Trim(name), MaxNameLength);
    if (n.empty() || !stream)
        return false;
    // Read the new bytes before the old entry goes, so a failed read loses nothing.
    auto e = EntryFromStream(n, *stream, 0);
    // The last entry whose name matches under SameText is the one replaced.
    const int old = IndexOfName(n);
    if (old >= 0)
        DeleteEntry(old);
    // The offset is taken after the delete, because DeleteEntry lowers FDataSize and shifts the
    // offsets of kept entries.
    e->Offset = FDataSize;
    FDataSize += e->Size;
    FEntries.push_back(std::move(e));
    return true;
}

bool TVirtualFolder::AddFile(const std::string& name, const std::string& fileName)
{
    TFileStream file(fileName, TFileStream::fmOpenRead);
    return AddOrReplace(name, &file);
}

int TVirtualFolder::DeleteEntry(int index)
{
    if (!ValidIndex(index))
        return -1;
    // Erasing shifts later indices, and pending inflation goes by index, so all chunk entries are
    // inflated first.
    BeforeReorder();
    const uint32_t offset = FEntries[size_t(index)]->Offset;
    const uint32_t size = FEntries[size_t(index)]->Size;
    FEntries.erase(FEntries.begin() + index);
    // Entries held in memory for good close the gap. Entries whose bytes are still in the
    // archive file keep their offset: it is where LoadEntry finds them.
    for (auto& e : FEntries)
        if (e->InMemory && (e->Flags & TVirtualEntry::FlagKeep) && e->Offset > offset)
            e->Offset -= size;
    FDataSize -= size;
    return 0;
}

uint64_t TVirtualEntry::NewSerial()
{
    // One counter serves every folder, and the first serial handed out is 1.
    static std::atomic<uint64_t> next{0};
    return ++next;
}

// Records order, names and offsets keyed by serial, without any entry bytes. RestoreList later
// matches those serials against the live list and the spare list.
TVirtualFolder::TListState TVirtualFolder::SaveList() const
{
    TListState state;
    state.DataSize = FDataSize;
    state.Items.reserve(FEntries.size());
    for (const auto& e : FEntries)
        state.Items.push_back({e->Serial, e->Name, e->Offset});
    return state;
}

std::unique_ptr<TVirtualEntry> TVirtualFolder::CopyOfEntry(int index)
{
    if (!ValidIndex(index))
        return nullptr;
    // The entry is loaded first, so the copy is taken with its bytes in memory when the load
    // succeeds.
    EntryData(index);
    return std::make_unique<TVirtualEntry>(*FEntries[size_t(index)]);
}

bool TVirtualFolder::RestoreList(const TListState& state, TSpareEntries& spare)
{
    const auto find = [](TSpareEntries& list, uint64_t serial)
    {
        return std::find_if(list.begin(), list.end(),
                            [serial](const auto& e) { return e && e->Serial == serial; });
    };
    // Every serial is checked before anything moves, so a false return leaves both lists
    // unchanged.
    for (const TListState::TItem& item : state.Items)
        if (find(FEntries, item.Serial) == FEntries.end() &&
            find(spare, item.Serial) == spare.end())
            return false;
    BeforeReorder();
    std::vector<std::unique_ptr<TVirtualEntry>> entries;
    entries.reserve(state.Items.size());
    for (const TListState::TItem& item : state.Items)
    {
        auto it = find(FEntries, item.Serial);
        std::unique_ptr<TVirtualEntry> e;
        if (it != FEntries.end())
            e = std::move(*it);
        else
            e = std::move(*find(spare, item.Serial));
        // Names and offsets come from the snapshot, while bytes, flags and serial stay with the
        // entry.
        e->Name = item.Name;
        e->Offset = item.Offset;
        entries.push_back(std::move(e));
    }
    // Entries not in the snapshot move to spare; the slots already emptied by the moves above are
    // null and skipped.
    for (auto& e : FEntries)
        if (e)
            spare.push_back(std::move(e));
    // Removes the null slots left in spare by entries moved out of it.
    std::erase(spare, nullptr);
    FEntries = std::move(entries);
    FDataSize = state.DataSize;
    return true;
}

int TVirtualFolder::DeleteByName(const std::string& name)
{
    const int index = IndexOfName(name);
    return index < 0 ? -1 : DeleteEntry(index);
}

void TVirtualFolder::RenameEntry(int index, const std::string& name, size_t maxLength)
{
    if (ValidIndex(index))
        FEntries[size_t(index)]->Name = LimitName(name, std::min(maxLength, MaxNameLength));
}

int TVirtualFolder::IndexOfName(const std::string& name) const
{
    // The search runs from the end, so of several entries with the same name the last one is
    // found.
    for (int i = Count() - 1; i >= 0; --i)
        if (SameText(FEntries[size_t(i)]->Name, name))
            return i;
    return -1;
}

int TVirtualFolder::FindEntryFrom(const std::string& text, int start) const
{
    const std::string needle = LowerCase(text);
    // A match is a lower-cased substring. A negative start is treated as 0, and -1 means no match
    // from start on.
    for (int i = std::max(start, 0); i < Count(); ++i)
        if (LowerCase(FEntries[size_t(i)]->Name).find(needle) != std::string::npos)
            return i;
    return -1;
}

void TVirtualFolder::SortEntries()
{
    BeforeReorder();
    std::vector<std::pair<std::string, std::unique_ptr<TVirtualEntry>>> keyed;
    keyed.reserve(FEntries.size());
    for (auto& e : FEntries)
    {
        std::string key = SortKey(e->Name);
        keyed.emplace_back(std::move(key), std::move(e));
    }
    // The stable sort keeps list order among names with equal keys, such as two names differing
    // only in letter case.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        FEntries[i] = std::move(keyed[i].second);
}

void TVirtualFolder::DeleteByExtension(const std::string& ext)
{
    const std::string wanted = LowerCase(ext);
    // Deleting from the end keeps the indices still to be visited valid.
    for (int i = Count() - 1; i >= 0; --i)
        if (LowerCase(ExtractFileExt(FEntries[size_t(i)]->Name)) == wanted)
            DeleteEntry(i);
}

// ---------------------------------------------------------------------------------------------
// THovFolder

THovFolder::THovFolder() = default;
THovFolder::~THovFolder() = default;

std::unique_ptr<THovFolder> THovFolder::CreateFromFile(const std::string& fileName, bool deferLoad,
                                                       TMessageBoxService* messages)
{
    auto folder = std::make_unique<THovFolder>();
    // Messages is set before Open, so problems met while reading can already be reported through
    // it.
    folder->Messages = messages;
    folder->Open(fileName, deferLoad);
    return folder;
}

std::unique_ptr<THovFolder> THovFolder::CreateFromStream(std::unique_ptr<TStream> stream,
                                                         const std::string& fileName,
                                                         bool deferLoad,
                                                         TMessageBoxService* messages)
{
    auto folder = std::make_unique<THovFolder>();
    folder->Messages = messages;
    folder->Open(std::move(stream), fileName, deferLoad);
    return folder;
}

std::unique_ptr<THovFolder> THovFolder::CreateEmpty(const std::string& fileName)
{
    auto folder = std::make_unique<THovFolder>();
    folder->FFileName = fileName;
    // An empty folder uses the seed of ".res" archives.
    folder->FSeed = ScrambleSeedRes;
    return folder;
}

uint8_t THovFolder::SeedForFile(const std::string& fileName)
{
    return SameText(ExtractFileExt(fileName), ".res") ? ScrambleSeedRes : ScrambleSeedOther;
}

// The same running-key cipher as TScrambledReader, applied to one whole buffer with a fresh key.
void THovFolder::Descramble(uint8_t* bytes, size_t size, uint8_t seed)
{
    uint8_t key = seed;
    for (size_t i = 0; i < size; ++i)
    {
        const uint8_t c = bytes[i];
        bytes[i] = uint8_t(c ^ key);
        key = uint8_t(key + c);
    }
}

void THovFolder::Damaged(const std::string& why) const
{
    // Always throws, so the code after each call runs only for an undamaged archive.
    throw EReadError("Archive \"" + FFileName + "\" is damaged: " + why);
}

void THovFolder::ReadDirectory(bool deferLoad)
{
    // Every piece of layout and inflation state is reset, so the folder can be read again from
    // another stream.
    Clear();
    FLayout = THovLayout::Plain;
    FScrambled = false;
    FCompressed = false;
    FChunkSizes.clear();
    FNextChunk = 0;
    FNextChunkPos = 0;
    FNextInflate = 0;
    FInflateEnd = 0;
    FSharedBytes = false;
    FInflateFailure.clear();
    if (!FStream)
        return;

    uint8_t head[4];
    if (FStreamSize < 4)
        Damaged("the file is too short to hold a directory");
    FStream->SetPosition(0);
    FStream->ReadBuffer(head, 4);
    if (head[0] == 3 && head[1] == 0)
    {
        // A plain archive of 3, 259, 515, ... entries starts the same way; its directory
        // matches the file exactly, which a compressed archive's never does in practice.
        if (!ReadPlain(true))
            ReadCompressed();
    }
    else if (std::memcmp(head, kScrambledMagic, 4) == 0)
        ReadScrambled();
    else
        ReadPlain(false);

    // With deferLoad, entries stay on disk until they are fetched.
    if (deferLoad)
        return;
    // Compressed archives inflate every entry now. Plain and scrambled entries are loaded and
    // kept, still scrambled, and are descrambled when fetched.
    if (FCompressed)
        while (FNextInflate < FInflateEnd)
            InflateNext();
    else if (!FSharedBytes)
        for (int i = 0; i < Count(); ++i)
            LoadEntry(i, false, true);
    // Records that share bytes are read when fetched: holding a copy of the same bytes for
    // every record could take far more memory than the file has bytes.
}

// The plain layout. With strict, the directory must describe the file exactly (entries back to
// back in order, the last ending at the end of the file) and a mismatch returns false; without
// it, entries need only lie inside the file, and a mismatch raises.
bool THovFolder::ReadPlain(bool strict)
{
    FStream->SetPosition(0);
    const uint32_t count = FStream->ReadValue<uint32_t>();
    // This is computed in 64 bits so a huge count cannot wrap. For example, 2 entries end the
    // directory at 4 + 216 = 220.
    const uint64_t dirEnd = 4 + kPlainRecordSize * count;
    if (dirEnd > uint64_t(FStreamSize))
    {
        if (strict)
            return false;
        Damaged("the directory claims " + std::to_string(count) + " entries but the file holds " +
                "only " + std::to_string(FStreamSize) + " bytes");
    }
    if (dirEnd > UINT32_MAX)
        Damaged("the directory is too large");
    std::vector<uint8_t> dir(size_t(dirEnd - 4));
    FStream->ReadBuffer(dir.data(), int64_t(dir.size()));

    const uint64_t dataBytes = uint64_t(FStreamSize) - dirEnd;
    std::vector<std::unique_ptr<TVirtualEntry>> entries;
    entries.reserve(count);
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* rec = dir.data() + kPlainRecordSize * i;
        const uint32_t offset = Le32(rec + kPlainNameField);
        const uint32_t size = Le32(rec + kPlainNameField + 4);
        auto e = std::make_unique<TVirtualEntry>();
        e->Name = NameFromField(rec, kPlainNameField);
        // Strictly, each entry must start where the previous one ended, with the first at 0.
        if (strict && offset != sum)
            return false;
        // Stored offsets count from the end of the directory and are turned into file positions
        // (dirEnd + offset), which must also fit in 32 bits.
        if (uint64_t(offset) + size > dataBytes || dirEnd + offset > UINT32_MAX)
        {
            if (strict)
                return false;
            Damaged("entry \"" + e->Name + "\" lies past the end of the file");
        }
        sum += size;
        e->Offset = uint32_t(dirEnd + offset);
        e->Size = size;
        entries.push_back(std::move(e));
    }
    // Records may share bytes, so their sum may exceed the data; each record was checked
    // against the file above.
    if (strict && sum != dataBytes)
        return false;
    // Set when the records together claim more bytes than the data holds. ReadDirectory then
    // leaves loading to fetch time.
    FSharedBytes = sum > dataBytes;
    FEntries = std::move(entries);
    FLayout = THovLayout::Plain;
    return true;
}

// Layout: a 32-bit chunk-table size at byte 16, the table of 16-bit chunk sizes, the entry count
// and directory size, the directory, then the chunks. The fixed part is 28 bytes.
void THovFolder::ReadCompressed()
{
    const uint64_t fileSize = uint64_t(FStreamSize);
    if (fileSize < 28)
        Damaged("the file is too short to hold a directory");
    FStream->SetPosition(16);
    const uint32_t tableBytes = FStream->ReadValue<uint32_t>();
    if (28 + uint64_t(tableBytes) > fileSize)
        Damaged("the chunk table runs past the end of the file");
    std::vector<uint8_t> table(tableBytes);
    FStream->ReadBuffer(table.data(), tableBytes);
    const uint32_t count = FStream->ReadValue<uint32_t>();
    const uint32_t dirBytes = FStream->ReadValue<uint32_t>();
    const uint64_t dataStart = 28 + uint64_t(tableBytes) + dirBytes;
    if (dataStart > fileSize)
        Damaged("the directory runs past the end of the file");
    // The claimed count is bounded by the 12-byte smallest record before any memory is reserved
    // for it.
    if (count > dirBytes / kCompressedMinRecord)
        Damaged("the directory claims " + std::to_string(count) + " entries but holds only " +
                std::to_string(dirBytes) + " bytes");

    std::vector<uint8_t> dir(dirBytes);
    FStream->ReadBuffer(dir.data(), dirBytes);
    std::vector<std::unique_ptr<TVirtualEntry>> entries;
    entries.reserve(count);
    uint64_t total = 0;
    size_t pos = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // pos never exceeds dir.size(), so this subtraction cannot wrap.
        if (dir.size() - pos < 4)
            Damaged("the directory records run past the directory");
        const uint32_t len = Le32(dir.data() + pos);
        pos += 4;
        if (len > kCompressedMaxName)
            Damaged("entry " + std::to_string(i) + " has a name of " + std::to_string(len) +
                    " characters");
        if (dir.size() - pos < uint64_t(len) + 8)
            Damaged("the directory records run past the directory");
        auto e = std::make_unique<TVirtualEntry>();
        e->Name = NameFromField(dir.data() + pos, std::min<size_t>(len, kCompressedNameKept));
        pos += len;
        // Offsets are taken as stored but do not locate data. Reading goes by chunk order alone.
        e->Offset = Le32(dir.data() + pos);
        e->Size = Le32(dir.data() + pos + 4);
        pos += 8;
        total += e->Size;
        entries.push_back(std::move(e));
    }

    std::vector<uint16_t> chunks(tableBytes / 2);
    uint64_t chunkBytes = 0;
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        // Each stored value is a chunk length minus one, so 0 means 1 byte and 65535 means 65536.
        chunks[i] = uint16_t(table[2 * i] | table[2 * i + 1] << 8);
        chunkBytes += uint64_t(chunks[i]) + 1;
    }
    if (chunkBytes > fileSize - dataStart)
        Damaged("the chunk table claims more data than the file holds");
    // The claimed total is bounded by the chunk bytes times MaxInflateRatio before any entry is
    // allocated.
    if (total > chunkBytes * MaxInflateRatio)
        Damaged("the entries claim more data than the chunks can hold");

    FEntries = std::move(entries);
    FChunkSizes = std::move(chunks);
    FNextChunk = 0;
    FNextChunkPos = int64_t(dataStart);
    FNextInflate = 0;
    // Entries up to FInflateEnd come from chunks; entries added later lie beyond it.
    FInflateEnd = Count();
    FCompressed = true;
    FLayout = THovLayout::Compressed;
}

void THovFolder::ReadScrambled()
{
    FScrambled = true;
    FSeed = SeedForFile(FFileName);
    // The directory and the data are descrambled by one key running from the byte after the magic.
    TScrambledReader in(*FStream, 4, FStreamSize, FSeed);
    uint8_t kindBytes[4];
    uint32_t count = 0;
    if (!in.Read(kindBytes, 4) || !in.ReadU32(count))
        Damaged("the file is too short to hold a directory");
    const std::string kind = NameFromField(kindBytes, 4);
    // Only the kind "RS2" selects length-prefixed long names; any other kind reads 32-byte name
    // fields.
    const bool longNames = kind == "RS2";
    const uint64_t minRecord = longNames ? kCompressedMinRecord : kShortRecordSize;
    // The claimed count is checked against the bytes left, at the smallest record size for the
    // kind.
    if (uint64_t(count) * minRecord > uint64_t(in.Left()))
        Damaged("the directory claims " + std::to_string(count) + " entries but the file holds " +
                "only " + std::to_string(FStreamSize) + " bytes");

    std::vector<std::unique_ptr<TVirtualEntry>> entries;
    entries.reserve(count);
    uint64_t total = 0;
    std::vector<uint8_t> name;
    for (uint32_t i = 0; i < count; ++i)
    {
        auto e = std::make_unique<TVirtualEntry>();
        uint32_t offset = 0;
        uint32_t size = 0;
        if (longNames)
        {
            uint32_t len = 0;
            // The name length plus the offset and size must still fit in the file before the name
            // is read.
            if (!in.ReadU32(len) || uint64_t(len) + 8 > uint64_t(in.Left()))
                Damaged("the directory runs past the end of the file");
            name.assign(len, 0);
            if (len > 0)
                in.Read(name.data(), len);
            // Only the file name part of the stored path names the entry.
            size_t start = 0;
            // The name starts after the last separator before any zero, so a stored path such as
            // "maps\t.tga" gives "t.tga".
            for (size_t k = 0; k < len && name[k] != 0; ++k)
                if (name[k] == '\\' || name[k] == '/')
                    start = k + 1;
            // A name that is empty or ends in a separator leaves the entry's name empty.
            if (start < len)
                e->Name = NameFromField(name.data() + start, std::min(kLongNameKept, len - start));
            // LoadEntry replaces these flags when it reads the bytes, and it flags every entry of
            // a scrambled archive.
            e->Flags = TVirtualEntry::FlagScrambled;
        }
        else
        {
            uint8_t field[kShortNameField];
            if (!in.Read(field, kShortNameField))
                Damaged("the directory runs past the end of the file");
            e->Name = NameFromField(field, kShortNameField);
        }
        if (!in.ReadU32(offset) || !in.ReadU32(size))
            Damaged("the directory runs past the end of the file");
        // Entry offsets count from the end of the magic.
        if (4 + uint64_t(offset) + size > uint64_t(FStreamSize))
            Damaged("entry \"" + e->Name + "\" lies past the end of the file");
        total += size;
        // Stored offsets count from just after the 4-byte magic.
        e->Offset = 4 + offset;
        e->Size = size;
        entries.push_back(std::move(e));
    }
    FSharedBytes = total > uint64_t(FStreamSize);
    FEntries = std::move(entries);
    FLayout = longNames ? THovLayout::ScrambledLong : THovLayout::ScrambledShort;
}

void THovFolder::InflateNext()
{
    // After one failure every later call throws the same message, because the chunk position can
    // no longer be trusted.
    if (!FInflateFailure.empty())
        throw EDecompressionError(FInflateFailure);
    TVirtualEntry& e = *FEntries[size_t(FNextInflate)];
    try
    {
        if (!FInflater)
            FInflater = std::make_unique<TZlibInflater>();
        TEntryBytes data;
        std::vector<uint8_t> spill;
        size_t filled = 0;
        // One entry may span several chunks. Output of a chunk beyond the entry's size goes to
        // spill and is dropped.
        while (filled < e.Size)
        {
            if (FNextChunk >= FChunkSizes.size())
                throw EDecompressionError("Compressed entry \"" + e.Name + "\" of \"" + FFileName +
                                          "\" needs more chunks than the archive holds");
            const size_t n = size_t(FChunkSizes[FNextChunk]) + 1;
            if (!FStream || FNextChunkPos + int64_t(n) > FStreamSize)
                Damaged("the chunks run past the end of the file");
            FChunk.resize(n);
            FStream->SetPosition(FNextChunkPos);
            FStream->ReadBuffer(FChunk.data(), int64_t(n));
            FInflater->Begin(FChunk.data(), n);

            // Inflate straight into the entry, growing it as output arrives (never beyond its
            // size, and never on the directory's word alone); output past the size is dropped.
            size_t taken = 0;
            while (!FInflater->Ended())
            {
                if (filled < e.Size)
                {
                    // The buffer grows by the largest of doubling, 4 bytes per compressed byte, or
                    // 64 KiB, capped at the entry size. For example, with size 200000 and n 1000
                    // it grows to 65536, then 131072, then 200000.
                    if (filled == data.size())
                        data.resize(std::min<size_t>(
                            e.Size, std::max<size_t>({filled * 2, filled + 4 * n, 64 * 1024})));
                    const size_t got =
                        FInflater->Inflate(data.data() + filled, data.size() - filled);
                    filled += got;
                    taken += got;
                }
                else
                {
                    spill.resize(64 * 1024);
                    FInflater->Inflate(spill.data(), spill.size());
                }
            }
            // A chunk that added nothing to the entry brings up a message through
            // MessagesOr(Messages), and inflation then moves on.
            if (taken == 0)
                MessagesOr(Messages).ShowMessageBox("uh, oh", "decompression problem");
            FNextChunkPos += int64_t(n);
            ++FNextChunk;
        }
        data.resize(e.Size);
        e.Data = std::move(data);
        e.InMemory = true;
        // Inflated entries are kept: they cannot be read again without inflating from the first
        // chunk.
        e.Flags = TVirtualEntry::FlagKeep;
        ++FNextInflate;
    }
    catch (const EStreamError& err)
    {
        // The chunk position is lost: no later entry can be read either.
        FInflateFailure = err.what();
        throw;
    }
}

void THovFolder::LoadEntry(int index, bool descramble, bool keep)
{
    if (!ValidIndex(index))
        return;
    TVirtualEntry& e = *FEntries[size_t(index)];
    if (FCompressed)
    {
        // Chunks are read strictly in order, so every earlier entry inflates first. Entries
        // added since the archive was read are in memory already and have no chunks.
        while (!e.InMemory && FNextInflate <= index && FNextInflate < FInflateEnd)
            InflateNext();
        return;
    }

    std::unique_ptr<TFileStream> opened;
    TStream* stream = FStream.get();
    int64_t size = FStreamSize;
    // With no stream held, as after SaveAs, the archive file is opened again by name for each
    // load.
    if (!stream)
    {
        opened = std::make_unique<TFileStream>(FFileName, TFileStream::fmOpenRead);
        stream = opened.get();
        size = stream->Size();
    }
    if (uint64_t(e.Offset) + e.Size > uint64_t(size))
        throw EReadError("Entry \"" + e.Name + "\" lies past the end of archive \"" + FFileName +
                         "\"");
    TEntryBytes data(e.Size);
    stream->SetPosition(e.Offset);
    stream->ReadBuffer(data.data(), e.Size);
    e.Data = std::move(data);
    e.InMemory = true;
    // Entries of a scrambled archive stay flagged until DescrambleEntry clears the flag. Keep is
    // set only for loads made when the archive is opened.
    e.Flags =
        (FScrambled ? TVirtualEntry::FlagScrambled : 0) | (keep ? TVirtualEntry::FlagKeep : 0);
    if (descramble)
        DescrambleEntry(e);
}

void THovFolder::DescrambleEntry(TVirtualEntry& e)
{
    if (!e.InMemory || !(e.Flags & TVirtualEntry::FlagScrambled))
        return;
    Descramble(e.Data.data(), e.Data.size(), FSeed);
    e.Flags &= ~TVirtualEntry::FlagScrambled;
}

void THovFolder::BeforeReorder()
{
    if (!FCompressed)
        return;
    // The entries read from the archive still lead the list in directory order; once they
    // are all in memory, nothing depends on their places any more.
    while (FNextInflate < FInflateEnd)
        InflateNext();
    // With everything inflated, LoadEntry's compressed branch finds each entry in memory and does
    // nothing.
    FNextInflate = FInflateEnd = 0;
}

void THovFolder::ReleaseEntryData(int index)
{
    // Compressed archives never release entries, since their chunks are read only forward.
    if (!FCompressed)
        TVirtualFolder::ReleaseEntryData(index);
}

namespace
{
// Writes all of size bytes to fd; false on failure.
bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t n = ::write(fd, p, size);
        // A write interrupted by a signal is retried, and a short write carries on with the rest.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}
} // namespace

void THovFolder::SaveAs(const std::string& fileName)
{
    // Refused before any entry is read: records sharing bytes can describe far more data
    // than the archive file holds.
    uint64_t total = 4 + kPlainRecordSize * uint64_t(Count());
    for (const auto& e : FEntries)
        total += e->Size;
    if (total > UINT32_MAX)
        throw EWriteError("Cannot write file \"" + fileName +
                          "\". An archive cannot hold more than 4 GB.");

    // Every entry's bytes in memory, as plain bytes: the plain layout is never scrambled.
    for (int i = 0; i < Count(); ++i)
    {
        TVirtualEntry& e = *FEntries[size_t(i)];
        if (e.InMemory)
            DescrambleEntry(e);
        else
            LoadEntry(i, true, false);
    }
    // Entries are written in sorted order, and SortEntries' BeforeReorder has nothing left to
    // inflate here.
    SortEntries();

    // The directory. Names keep one byte of their field for the terminating zero.
    const uint64_t dirEnd = 4 + kPlainRecordSize * uint64_t(Count());
    std::vector<uint8_t> dir;
    dir.reserve(size_t(dirEnd));
    PutLe32(dir, uint32_t(Count()));
    uint64_t offset = 0;
    std::vector<std::string> names;
    for (const auto& e : FEntries)
    {
        std::string ansi = Utf8ToAnsi(e->Name);
        if (ansi.size() > kPlainNameField - 1)
            ansi.resize(kPlainNameField - 1);
        names.push_back(ansi);
        const size_t at = dir.size();
        dir.resize(at + kPlainRecordSize, 0);
        std::memcpy(dir.data() + at, ansi.data(), ansi.size());
        // The record is first grown to its full, zero-filled 108 bytes for the name copy. It is
        // then cut back to the name field, so the offset and size appended next complete the
        // record.
        dir.resize(at + kPlainNameField);
        // Offsets count from the end of the directory, as ReadPlain expects.
        PutLe32(dir, uint32_t(offset));
        PutLe32(dir, e->Size);
        offset += e->Size;
    }

    // Into a temporary file beside the target, then renamed into place.
    const std::string target = ResolvePathForWrite(fileName);
    // The temporary file lies in the target's folder, so the final rename stays on one file
    // system.
    std::string tmp = target + ".tmpXXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
    bool ok = WriteAll(fd, dir.data(), dir.size());
    for (size_t i = 0; ok && i < FEntries.size(); ++i)
        ok = WriteAll(fd, FEntries[i]->Data.data(), FEntries[i]->Size);
    ok = ok && ::fsync(fd) == 0;
    struct stat old = {};
    mode_t mode;
    // An existing file's permission bits are kept. A new file gets 0666 less the umask, which is
    // read by setting it and restoring it at once.
    if (::stat(target.c_str(), &old) == 0)
        mode = old.st_mode & 07777;
    else
    {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    // A failed close also fails the save, even when every write succeeded.
    ok = (::close(fd) == 0) && ok;
    if (!ok)
    {
        const std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        throw EWriteError("Cannot write file \"" + fileName + "\". " + why);
    }

    // The file being replaced becomes the backup, replacing an older backup.
    const std::string backup = ResolvePathForWrite(ChangeFileExt(fileName, ".bak"));
    // When the target already ends in ".bak", backup equals target and no backup is made.
    if (backup != target && FileExists(target) && std::rename(target.c_str(), backup.c_str()) != 0)
    {
        const std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        throw EWriteError("Cannot move \"" + fileName + "\" to its backup. " + why);
    }
    // True only when the rename above moved an existing target to its backup.
    const bool movedToBackup = backup != target && !FileExists(target) && FileExists(backup);
    if (std::rename(tmp.c_str(), target.c_str()) != 0)
    {
        const std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        // Put the previous file back where it was.
        if (movedToBackup)
            std::rename(backup.c_str(), target.c_str());
        throw EWriteError("Cannot write file \"" + fileName + "\". " + why);
    }

    // The folder now belongs to the new file.
    FStream.reset();
    FFileName = fileName;
    FStreamSize = int64_t(dirEnd + offset);
    FDataSize = uint32_t(FStreamSize);
    FLayout = THovLayout::Plain;
    FScrambled = false;
    FCompressed = false;
    FChunkSizes.clear();
    FInflateFailure.clear();
    uint64_t at = dirEnd;
    for (size_t i = 0; i < FEntries.size(); ++i)
    {
        TVirtualEntry& e = *FEntries[i];
        // Names become what was written, so a name cut to fit its field matches the file.
        e.Name = AnsiToUtf8(names[i]);
        // Offsets become file positions in the file just written.
        e.Offset = uint32_t(at);
        e.Flags = TVirtualEntry::FlagKeep;
        at += e.Size;
    }
}
