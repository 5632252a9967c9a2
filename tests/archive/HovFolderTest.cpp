/*
 * Tests for the archive folder THovFolder, run under gtest. The plain archives come from the
 * folder's own SaveAs: a 4-byte little-endian count, one 108-byte record per entry (a name field,
 * then a data offset at byte 100 and a size at byte 104), then the data. The compressed and
 * scrambled archives come from the ArchiveBuilders helpers. The helpers below build byte vectors
 * and write them to a temporary folder. The tests open them with CreateFromFile, either at once or
 * deferred, edit entries, save and read them back through DataOf. The damaged-archive table checks
 * that each kind of damage makes the open throw EReadError or EDecompressionError with a known
 * message fragment.
 */
#include "archive/HovFolder.h"
#include "codec/LZW.h"
#include "core/Streams.h"
#include "platform/MessageBoxService.h"

#include "ArchiveBuilders.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <zlib.h>

namespace
{
using archive_builders::CompressedArchive;
using archive_builders::PutLe32;
using archive_builders::Scramble;
using archive_builders::ScrambledArchive;
using TBytes = std::vector<uint8_t>;

// Copies the characters of s without any terminating zero, so Bytes("abc") has size 3.
TBytes Bytes(const std::string& s)
{
    return TBytes(s.begin(), s.end());
}

// Builds repeatable text bytes: the same size and seed always give the same bytes, so tests can
// rebuild expected contents instead of keeping them.
TBytes Pattern(size_t size, uint32_t seed)
{
    TBytes b(size);
    // The +1 keeps the starting state nonzero even for seed 0.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        // Linear congruential step; only bits 16 and up pick the character below.
        x = x * 1103515245u + 12345u;
        // The literal holds 11 characters (eight letters, two spaces, a newline), so % 11 reaches
        // each of them and never the terminating zero.
        b[i] = uint8_t("abcdefgh  \n"[(x >> 16) % 11]);
    }
    return b;
}

// Reads a little-endian 32-bit value at byte offset at; the caller must keep at + 3 inside b. For
// example, bytes 02 00 00 00 give 2.
uint32_t Le32At(const TBytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Wraps data in a memory stream that lives only for the call, so the returned flag is all that
// tells whether AddEntry took it.
bool Add(TVirtualFolder& folder, const std::string& name, const TBytes& data)
{
    TMemoryStream s(data);
    return folder.AddEntry(name, &s);
}

// Copies an entry's bytes through EntryData, which may fetch a deferred entry first or throw for
// damaged data.
TBytes DataOf(TVirtualFolder& folder, int index)
{
    const uint8_t* p = folder.EntryData(index);
    // A null pointer (an invalid index) becomes an empty vector, just as an empty entry does.
    return p ? TBytes(p, p + folder.EntrySize(index)) : TBytes();
}

// A plain archive written by our own writer.
std::string SavePlain(const TTempDir& dir, const std::string& name,
                      const std::vector<std::pair<std::string, TBytes>>& entries)
{
    // Binds the empty folder to the same path it is saved to, and EXPECT rather than ASSERT lets a
    // rejected add fail the test while the rest is still written.
    auto folder = THovFolder::CreateEmpty(dir.File(name));
    for (const auto& [n, data] : entries)
        EXPECT_TRUE(Add(*folder, n, data));
    folder->SaveAs(dir.File(name));
    return dir.File(name);
}

TBytes Zlib(const TBytes& plain)
{
    // compressBound gives the worst-case output size; compress2 then sets len to the real length,
    // and the vector is cut to that.
    uLongf len = compressBound(uLong(plain.size()));
    TBytes out(len);
    EXPECT_EQ(compress2(out.data(), &len, plain.data(), uLong(plain.size()), 6), Z_OK);
    out.resize(len);
    return out;
}

// Entries cut into chunks of chunkSize plain bytes, each compressed on its own.
TBytes CompressedArchiveOf(const std::vector<std::pair<std::string, TBytes>>& entries,
                           size_t chunkSize)
{
    // The directory lists each name with its full plain size, while chunks are appended in entry
    // order, so an entry's chunks follow all chunks of earlier entries. An empty entry adds a
    // record but no chunk. Sizes 9000 and 300 with a chunk size of 4096 give 3 + 1 chunks.
    std::vector<std::pair<std::string, uint32_t>> dir;
    std::vector<TBytes> chunks;
    for (const auto& [name, data] : entries)
    {
        dir.emplace_back(name, uint32_t(data.size()));
        // The last chunk of an entry holds whatever remains, for example 9000 - 2 * 4096 = 808
        // bytes.
        for (size_t at = 0; at < data.size(); at += chunkSize)
            chunks.push_back(
                Zlib(TBytes(data.begin() + ptrdiff_t(at),
                            data.begin() + ptrdiff_t(std::min(data.size(), at + chunkSize)))));
    }
    return CompressedArchive(dir, chunks);
}

// Works on a copy, so many damaged variants can be made from one source archive.
TBytes WithLe32(TBytes b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
    return b;
}

// Returns a shortened copy; the tests only ever shrink.
TBytes Truncated(TBytes b, size_t size)
{
    b.resize(size);
    return b;
}

} // namespace

// --- Plain layout and the writer ------------------------------------------------------------

TEST(HovFolder, SaveAsSortsByNameAndWritesRunningOffsets)
{
    TTempDir dir;
    const std::string path =
        SavePlain(dir, "x.pak", {{"b.trn", Bytes("bbbb")}, {"A.tdf", Bytes("aaaaaa")}});
    const TBytes file = ReadWholeFile(path);
    // The file is 4 + 2 * 108 + 10 = 230 bytes: the count, two records, then 6 + 4 data bytes.
    ASSERT_EQ(file.size(), 4 + 2 * 108 + 10u);
    EXPECT_EQ(Le32At(file, 0), 2u);
    // "A.tdf" was added second but is written first, so SaveAs sorts by name.
    EXPECT_STREQ(reinterpret_cast<const char*>(&file[4]), "A.tdf");
    // Offsets count from the start of the data area: "A.tdf" at 0 with size 6, then "b.trn" at 6
    // with size 4.
    EXPECT_EQ(Le32At(file, 4 + 100), 0u);
    EXPECT_EQ(Le32At(file, 4 + 104), 6u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&file[4 + 108]), "b.trn");
    EXPECT_EQ(Le32At(file, 4 + 108 + 100), 6u);
    EXPECT_EQ(Le32At(file, 4 + 108 + 104), 4u);

    // The reopened indices follow the sorted order on disk, not the order in which entries were
    // added.
    auto folder = THovFolder::CreateFromFile(path, false);
    EXPECT_EQ(folder->Layout(), THovLayout::Plain);
    ASSERT_EQ(folder->Count(), 2);
    EXPECT_EQ(DataOf(*folder, 0), Bytes("aaaaaa"));
    EXPECT_EQ(DataOf(*folder, 1), Bytes("bbbb"));
}

TEST(HovFolder, EmptyArchiveIsFourZeroBytesAndOpensEmpty)
{
    TTempDir dir;
    const std::string path = SavePlain(dir, "e.pak", {});
    // No records and no data leave only the zero count.
    EXPECT_EQ(ReadWholeFile(path), TBytes(4, 0));
    EXPECT_EQ(THovFolder::CreateFromFile(path, false)->Count(), 0);
}

// Counts whose first two bytes are 3, 0 (3, 65539, ...) look like the compressed layout's mark.
TEST(HovFolder, PlainArchivesThatStartLikeCompressedOnesOpenAgain)
{
    // 3 is 03 00 00 00 and 65539 (0x10003) is 03 00 01 00, so both begin with 3, 0.
    for (const int count : {3, 65539})
    {
        SCOPED_TRACE(count);
        TTempDir dir;
        std::vector<std::pair<std::string, TBytes>> entries;
        // All names have the same length, so the sorted order on disk equals i, and entries[i]
        // stays the expected data for index i. Sizes i % 5 include empty entries.
        for (int i = 0; i < count; ++i)
            entries.emplace_back("e" + std::to_string(100000 + i), Pattern(size_t(i % 5), i));
        const std::string path = SavePlain(dir, "amb.pak", entries);
        ASSERT_EQ(ReadWholeFile(path)[0], 3);
        ASSERT_EQ(ReadWholeFile(path)[1], 0);

        auto folder = THovFolder::CreateFromFile(path, false);
        EXPECT_EQ(folder->Layout(), THovLayout::Plain);
        ASSERT_EQ(folder->Count(), count);
        // Samples every 997th entry of the large archive, starting at 0.
        for (int i = 0; i < count; i += 997)
            EXPECT_EQ(DataOf(*folder, i), entries[size_t(i)].second);
    }
}

TEST(HovFolder, DeferredOpenReadsNoEntryUntilFetched)
{
    TTempDir dir;
    std::vector<std::pair<std::string, TBytes>> entries;
    for (int i = 0; i < 50; ++i)
        entries.emplace_back("f" + std::to_string(i) + ".dxt", Pattern(100 + size_t(i), i));
    const std::string path = SavePlain(dir, "lazy.pak", entries);

    // Deferred open: the directory is read, but no entry is held in memory.
    auto folder = THovFolder::CreateFromFile(path, true);
    ASSERT_EQ(folder->Count(), 50);
    for (int i = 0; i < folder->Count(); ++i)
        EXPECT_FALSE(folder->EntryInMemory(i));
    // A name lookup is used because "f10" and later sort before "f7", so index 7 holds a different
    // entry. The uppercase spelling still finds it, so the lookup ignores case.
    const int index = folder->IndexOfName("F7.DXT");
    ASSERT_GE(index, 0);
    EXPECT_EQ(DataOf(*folder, index), Pattern(107, 7));
    // Fetched bytes are released again; entries kept at open are not.
    folder->ReleaseEntryData(index);
    EXPECT_FALSE(folder->EntryInMemory(index));

    // When opened without deferring, entries loaded at open stay in memory through
    // ReleaseEntryData.
    auto loaded = THovFolder::CreateFromFile(path, false);
    loaded->ReleaseEntryData(0);
    EXPECT_TRUE(loaded->EntryInMemory(0));
}

TEST(HovFolder, SaveAsKeepsTheOldFileAsBackup)
{
    TTempDir dir;
    // A stale backup exists beforehand; SaveAs must replace it with the previous archive file.
    dir.Write("x.bak", std::string("older backup"));
    const std::string path = SavePlain(dir, "x.pak", {{"one", Bytes("1")}});
    const TBytes first = ReadWholeFile(path);

    // Opened deferred, so entry "one" is still unread from the file that SaveAs replaces.
    auto folder = THovFolder::CreateFromFile(path, true);
    Add(*folder, "two", Bytes("22"));
    folder->SaveAs(path);
    EXPECT_EQ(ReadWholeFile(dir.File("x.bak")), first);
    EXPECT_EQ(folder->Count(), 2);

    // The folder now reads from the new file.
    auto again = THovFolder::CreateFromFile(path, true);
    // "two" sorts after "one", so it is written as the second record.
    EXPECT_EQ(again->EntryName(1), "two");
    EXPECT_EQ(DataOf(*again, 1), Bytes("22"));
    EXPECT_EQ(DataOf(*folder, 0), Bytes("1"));
}

// A write that fails part-way leaves the archive, its backup and the folder as they were.
TEST(HovFolder, FailedSaveLeavesTheOldArchiveInPlace)
{
    TTempDir dir;
    const std::string path = SavePlain(dir, "x.pak", {{"one", Bytes("1")}});
    const TBytes before = ReadWholeFile(path);

    auto folder = THovFolder::CreateFromFile(path, false);
    // 200000 bytes make the new file far larger than the 4096-byte size limit set below.
    Add(*folder, "big", Pattern(200000, 1));

    // With SIGXFSZ ignored, a write past the file size limit returns an error instead of ending
    // the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(folder->SaveAs(path), EWriteError);
    // The old limit is restored before the checks, so later writes in this process are not cut.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(ReadWholeFile(path), before);
    // The archive had no backup before this save, and the failed save leaves none behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.bak")));
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1u); // no temporary left behind
}

TEST(HovFolder, NamesAreCutToTheirFields)
{
    TTempDir dir;
    auto folder = THovFolder::CreateEmpty(dir.File("n.pak"));
    // A 200-character name is cut to 127 when added, and a rename is cut to 79 characters, as
    // checked below.
    const std::string longName(200, 'q');
    Add(*folder, longName, Bytes("x"));
    EXPECT_EQ(folder->EntryName(0).size(), 127u);
    folder->RenameEntry(0, std::string(90, 'r'));
    EXPECT_EQ(folder->EntryName(0), std::string(79, 'r'));
    // Non-ASCII names count 8-bit characters and survive the round trip.
    Add(*folder, "Piste\xC3\xA9t\xC3\xA9.trn", Bytes("y"));
    folder->SaveAs(dir.File("n.pak"));
    auto again = THovFolder::CreateFromFile(dir.File("n.pak"), false);
    // The uppercase byte spelling finds the entry, and it sorts first because 'P' comes before
    // 'r'.
    EXPECT_EQ(again->IndexOfName("PISTE\xC3\x89T\xC3\x89.TRN"), 0);

    // Names longer than the 100-byte field keep a terminating zero.
    Add(*again, std::string(120, 's'), Bytes("z"));
    again->SaveAs(dir.File("n.pak"));
    const TBytes file = ReadWholeFile(dir.File("n.pak"));
    // Sorted, the "s" name is the third record, starting at 4 + 2 * 108.
    EXPECT_EQ(file[4 + 2 * 108 + 99], 0);
    EXPECT_EQ(THovFolder::CreateFromFile(dir.File("n.pak"), false)->EntryName(2),
              std::string(99, 's'));
}

// --- Entry operations ------------------------------------------------------------------------

TEST(HovFolder, AddOrReplaceMatchesNamesWithoutCase)
{
    // The relative path is never saved here, so nothing is written to disk.
    auto folder = THovFolder::CreateEmpty("t.pak");
    TMemoryStream one(Bytes("first"));
    TMemoryStream two(Bytes("second!"));
    EXPECT_TRUE(folder->AddOrReplace("Track.TRN", &one));
    // Spaces around the name are trimmed and case is ignored when matching, so this replaces the
    // first entry and keeps the new spelling.
    EXPECT_TRUE(folder->AddOrReplace("  track.trn ", &two));
    ASSERT_EQ(folder->Count(), 1);
    EXPECT_EQ(folder->EntryName(0), "track.trn");
    EXPECT_EQ(DataOf(*folder, 0), Bytes("second!"));
    // DataSize counts only the replacement's 7 bytes; the replaced 5 bytes are gone.
    EXPECT_EQ(folder->DataSize(), 7u);

    // A name that is blank after trimming is rejected.
    EXPECT_FALSE(folder->AddOrReplace("   ", &one));
    // Without a stream nothing is added and the existing entry stays.
    EXPECT_FALSE(folder->AddOrReplace("TRACK.trn", nullptr));
    EXPECT_EQ(folder->Count(), 1);
    EXPECT_FALSE(folder->AddEntry("x", nullptr));
}

TEST(HovFolder, FindEntryMatchesPartsIndexOfNameWholeNames)
{
    // AddEntry appends without sorting, so indices here follow the order of adding.
    auto folder = THovFolder::CreateEmpty("t.pak");
    Add(*folder, "data\\a.scn", {});
    Add(*folder, "Track.TRN", {});
    Add(*folder, "old.trn.bak", {});
    Add(*folder, "track.trn", {});
    // FindEntry matches a part of the name without case: index 0 does not contain ".trn", and
    // index 1 does.
    EXPECT_EQ(folder->FindEntry(".trn"), 1);
    // The search starts at index 2, and "old.trn.bak" matches because the part may appear anywhere
    // in the name.
    EXPECT_EQ(folder->FindEntryFrom(".TRN", 2), 2);
    // A start past the last index finds nothing.
    EXPECT_EQ(folder->FindEntryFrom(".trn", 4), -1);
    // IndexOfName compares whole names, so a fragment never matches.
    EXPECT_EQ(folder->IndexOfName(".trn"), -1);
    EXPECT_EQ(folder->IndexOfName("TRACK.trn"), 3); // the last of equal names
    EXPECT_EQ(folder->FindEntry(".scn"), 0);
}

TEST(HovFolder, DeletingShiftsTheOffsetsOfLaterEntries)
{
    auto folder = THovFolder::CreateEmpty("t.pak");
    // Running offsets: a at 0, b at 10, c at 30.
    Add(*folder, "a", TBytes(10));
    Add(*folder, "b", TBytes(20));
    Add(*folder, "c", TBytes(30));
    EXPECT_EQ(folder->Entry(2)->Offset, 30u);
    // DeleteEntry returns 0 on success and -1 for a bad index, as checked elsewhere.
    EXPECT_EQ(folder->DeleteEntry(1), 0);
    EXPECT_EQ(folder->Entry(1)->Offset, 10u);
    EXPECT_EQ(folder->DataSize(), 40u);
    // DeleteByName ignores case and returns -1 when no entry matches.
    EXPECT_EQ(folder->DeleteByName("A"), 0);
    EXPECT_EQ(folder->DeleteByName("missing"), -1);
    EXPECT_EQ(folder->Entry(0)->Offset, 0u);
}

// Entries still in the archive file must keep the offset they are read from.
TEST(HovFolder, DeletingBeforeAnUnreadEntryStillReadsItsBytes)
{
    TTempDir dir;
    const std::string path = SavePlain(
        dir, "x.pak", {{"a", Pattern(11, 1)}, {"b", Pattern(22, 2)}, {"c", Pattern(33, 3)}});
    auto folder = THovFolder::CreateFromFile(path, true);
    // Deleting "b" shifts the listed offset of "c", but its bytes must still come from their place
    // in the file.
    folder->DeleteEntry(1);
    EXPECT_EQ(DataOf(*folder, 1), Pattern(33, 3));
}

TEST(HovFolder, SortingAndDeletingByExtension)
{
    auto folder = THovFolder::CreateEmpty("t.pak");
    // The extensions are mixed in case so the sort and the deletion below must both ignore it.
    for (const char* n : {"b.dxt", "_z.dxg", "A.dxt", "c.DXT", "a.dxg"})
        Add(*folder, n, {});
    folder->SortEntries();
    std::vector<std::string> names;
    for (int i = 0; i < folder->Count(); ++i)
        names.push_back(folder->EntryName(i));
    // Case is ignored, so "a.dxg" comes before "A.dxt" because g comes before t, and '_' sorts
    // ahead of the letters.
    EXPECT_EQ(names, (std::vector<std::string>{"_z.dxg", "a.dxg", "A.dxt", "b.dxt", "c.DXT"}));
    // The extension match ignores case and removes all three ".dxt" names.
    folder->DeleteByExtension(".Dxt");
    names.clear();
    for (int i = 0; i < folder->Count(); ++i)
        names.push_back(folder->EntryName(i));
    EXPECT_EQ(names, (std::vector<std::string>{"_z.dxg", "a.dxg"}));
}

TEST(HovFolder, InvalidIndicesGiveEmptyResults)
{
    auto folder = THovFolder::CreateEmpty("t.pak");
    Add(*folder, "a", Bytes("abc"));
    // Covers a negative index, the index just past the last entry, and one far past it.
    for (const int bad : {-1, 1, 1000})
    {
        EXPECT_EQ(folder->EntryName(bad), "Not found");
        EXPECT_EQ(folder->EntrySize(bad), 0u);
        EXPECT_EQ(folder->EntryData(bad), nullptr);
        EXPECT_EQ(folder->ExtractEntry(bad), nullptr);
        TBytes buffer;
        EXPECT_FALSE(folder->CopyEntryData(buffer, bad));
        EXPECT_EQ(folder->DeleteEntry(bad), -1);
        // The mutators must do nothing for a bad index; the checks after the loop confirm the
        // entry survived.
        folder->RenameEntry(bad, "x");
        folder->LoadEntry(bad, true, true);
        folder->ReleaseEntryData(bad);
    }
    EXPECT_EQ(folder->Count(), 1);
    EXPECT_EQ(folder->EntryName(0), "a");

    // ExtractEntry gives a stream holding a copy of the bytes, positioned at the start.
    auto stream = folder->ExtractEntry(0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Bytes(), Bytes("abc"));
    EXPECT_EQ(stream->Position(), 0);
    TBytes buffer;
    EXPECT_TRUE(folder->CopyEntryData(buffer, 0));
    EXPECT_EQ(buffer, Bytes("abc"));
}

// --- Compressed layout -----------------------------------------------------------------------

TEST(HovFolder, CompressedEntriesInflateAcrossChunks)
{
    // With 8192-byte chunks, the 100000-byte entry takes 13 chunks (12 full ones plus 1696 bytes),
    // the empty entry takes none, and the 5000-byte entry takes one.
    const std::vector<std::pair<std::string, TBytes>> entries = {
        {"track.trn", Pattern(100000, 1)}, {"empty", {}}, {"a.tdf", Pattern(5000, 2)}};
    TTempDir dir;
    const std::string path = dir.Write("c.pak", CompressedArchiveOf(entries, 8192));
    for (const bool defer : {false, true})
    {
        auto folder = THovFolder::CreateFromFile(path, defer);
        EXPECT_EQ(folder->Layout(), THovLayout::Compressed);
        ASSERT_EQ(folder->Count(), 3);
        // Fetching a later entry first inflates the earlier ones on the way.
        EXPECT_EQ(DataOf(*folder, 2), entries[2].second);
        EXPECT_EQ(DataOf(*folder, 0), entries[0].second);
        // An entry with no chunks reports size 0.
        EXPECT_EQ(folder->EntrySize(1), 0u);
        // Compressed entries are never released: the chunks cannot be read again.
        folder->ReleaseEntryData(0);
        EXPECT_TRUE(folder->EntryInMemory(0));
    }
}

// Chunks belong to entries by their place in the directory: edits made before the entries
// are fetched must not hand one entry's chunks to another.
TEST(HovFolder, EditingALazyCompressedArchiveKeepsEachEntrysBytes)
{
    const std::vector<std::pair<std::string, TBytes>> entries = {
        {"c", Pattern(5000, 1)}, {"a", Pattern(7000, 2)}, {"b", Pattern(300, 3)}};
    TTempDir dir;
    const std::string path = dir.Write("c.pak", CompressedArchiveOf(entries, 2048));

    // The deleted "c" owns the first three chunks (5000 bytes at 2048 per chunk). They must be
    // skipped, not given to "a".
    auto deleted = THovFolder::CreateFromFile(path, true);
    deleted->DeleteEntry(0);
    EXPECT_EQ(DataOf(*deleted, 0), entries[1].second);
    EXPECT_EQ(DataOf(*deleted, 1), entries[2].second);

    auto sorted = THovFolder::CreateFromFile(path, true);
    // Sorting gives a, b, c, so index 0 is the stored second entry and index 2 the stored first.
    sorted->SortEntries();
    EXPECT_EQ(DataOf(*sorted, 0), entries[1].second);
    EXPECT_EQ(DataOf(*sorted, 2), entries[0].second);
}

TEST(HovFolder, CompressedEntryKeepsExactlyItsSize)
{
    // The last chunk gives more than the entry needs; the surplus is dropped.
    const TBytes plain = Pattern(3000, 5);
    TTempDir dir;
    // The directory gives "a" 2000 bytes while its two chunks inflate to 3000. "b" must then start
    // at the third chunk, not in the 1000 surplus bytes.
    const std::string path =
        dir.Write("c.pak", CompressedArchive({{"a", 2000}, {"b", 100}},
                                             {Zlib(TBytes(plain.begin(), plain.begin() + 1500)),
                                              Zlib(TBytes(plain.begin() + 1500, plain.end())),
                                              Zlib(Pattern(100, 6))}));
    auto folder = THovFolder::CreateFromFile(path, false);
    EXPECT_EQ(DataOf(*folder, 0), TBytes(plain.begin(), plain.begin() + 2000));
    EXPECT_EQ(DataOf(*folder, 1), Pattern(100, 6));
}

TEST(HovFolder, ChunkThatInflatesToNothingIsReportedOnce)
{
    // TScriptedMsgBox records each message it is asked to show in Shown, so the test can count the
    // reports.
    TScriptedMsgBox box;
    TTempDir dir;
    const std::string path =
        dir.Write("c.pak", CompressedArchive({{"a", 4}}, {Zlib({}), Zlib(Bytes("data"))}));
    // The message box is passed to the open, so the report goes there instead of to a real dialog.
    auto folder = THovFolder::CreateFromFile(path, false, &box);
    EXPECT_EQ(DataOf(*folder, 0), Bytes("data"));
    ASSERT_EQ(box.Shown.size(), 1u);
    EXPECT_EQ(box.Shown[0].Text, "uh, oh");
    EXPECT_EQ(box.Shown[0].Caption, "decompression problem");
}

TEST(HovFolder, SavingACompressedArchiveWritesItPlain)
{
    const std::vector<std::pair<std::string, TBytes>> entries = {{"z", Pattern(7000, 1)},
                                                                 {"y", Pattern(10, 2)}};
    TTempDir dir;
    const std::string path = dir.Write("c.pak", CompressedArchiveOf(entries, 4096));
    auto folder = THovFolder::CreateFromFile(path, true);
    folder->SaveAs(dir.File("p.pak"));
    auto plain = THovFolder::CreateFromFile(dir.File("p.pak"), true);
    EXPECT_EQ(plain->Layout(), THovLayout::Plain);
    // The saved file is sorted, so "y" (the stored second entry) comes first.
    EXPECT_EQ(DataOf(*plain, 0), entries[1].second);
    EXPECT_EQ(DataOf(*plain, 1), entries[0].second);
}

// Adding, replacing and removing entries works on every layout the reader knows, opened
// lazily or not; the result is written plain and reads back with every entry's bytes.
TEST(HovFolder, EditingAndSavingWorksOnEveryLayout)
{
    const std::vector<std::pair<std::string, TBytes>> stored = {
        {"c.trn", Pattern(5000, 1)}, {"a.tdf", Pattern(7000, 2)}, {"b.scn", Pattern(300, 3)}};
    TTempDir dir;
    struct TLayoutCase
    {
        const char* File;
        TBytes Bytes;
    };
    const std::vector<TLayoutCase> layouts = {
        {"plain.pak", ReadWholeFile(SavePlain(dir, "source.pak", stored))},
        {"compressed.pak", CompressedArchiveOf(stored, 2048)},
        {"short.pak", ScrambledArchive(false, THovFolder::ScrambleSeedOther, stored)},
        {"long.pak", ScrambledArchive(true, THovFolder::ScrambleSeedOther, stored)}};
    const TBytes added = Pattern(900, 7);
    const TBytes replaced = Pattern(1200, 8);
    for (const TLayoutCase& layout : layouts)
        for (const bool defer : {true, false})
        {
            SCOPED_TRACE(std::string(layout.File) + (defer ? " deferred" : " loaded"));
            // Each pass writes the source bytes again, because the SaveAs of the last pass
            // replaced the file.
            const std::string path = dir.Write(layout.File, layout.Bytes);
            auto folder = THovFolder::CreateFromFile(path, defer);
            {
                TMemoryStream s(added);
                ASSERT_TRUE(folder->AddOrReplace("new.txt", &s));
            }
            {
                TMemoryStream s(replaced);
                // Replaces "a.tdf" without regard to case, and the entry takes the new spelling
                // "A.TDF".
                ASSERT_TRUE(folder->AddOrReplace("A.TDF", &s));
            }
            EXPECT_EQ(folder->DeleteByName("b.scn"), 0);
            folder->SaveAs(path);

            auto back = THovFolder::CreateFromFile(path, true);
            EXPECT_EQ(back->Layout(), THovLayout::Plain);
            ASSERT_EQ(back->Count(), 3);
            // The saved order is "A.TDF", "c.trn", "new.txt", sorted with case ignored.
            EXPECT_EQ(back->EntryName(0), "A.TDF");
            EXPECT_EQ(DataOf(*back, 0), replaced);
            EXPECT_EQ(DataOf(*back, 1), stored[0].second);
            EXPECT_EQ(back->EntryName(2), "new.txt");
            EXPECT_EQ(DataOf(*back, 2), added);
        }
}

// Nothing in the plain layout forbids two records naming the same bytes; each record is
// checked against the file on its own.
TEST(HovFolder, PlainRecordsMaySharePartOfTheData)
{
    TTempDir dir;
    const TBytes a = Pattern(50, 1), b = Pattern(60, 2);
    TBytes file = ReadWholeFile(SavePlain(dir, "ok.pak", {{"a", a}, {"b", b}}));
    // "b" now starts ten bytes into "a" and runs to the end of the data.
    file = WithLe32(WithLe32(file, 4 + 108 + 100, 10), 4 + 108 + 104, 100);
    const std::string path = dir.Write("shared.pak", file);
    // The 40 bytes of "a" from offset 10, followed by all 60 bytes of "b", make the expected 100
    // bytes.
    TBytes wanted(a.begin() + 10, a.end());
    wanted.insert(wanted.end(), b.begin(), b.end());
    for (const bool defer : {true, false})
    {
        auto folder = THovFolder::CreateFromFile(path, defer);
        ASSERT_EQ(folder->Count(), 2);
        EXPECT_EQ(DataOf(*folder, 0), a);
        EXPECT_EQ(DataOf(*folder, 1), wanted);
    }
    // Saved, each record gets bytes of its own.
    auto folder = THovFolder::CreateFromFile(path, false);
    folder->SaveAs(dir.File("own.pak"));
    auto own = THovFolder::CreateFromFile(dir.File("own.pak"), true);
    EXPECT_EQ(DataOf(*own, 1), wanted);
    // The saved file holds 4 + 216 header bytes plus 50 + 100 data bytes, so nothing is shared any
    // more.
    EXPECT_EQ(own->EntrySize(0) + own->EntrySize(1) + 4 + 2 * 108,
              std::filesystem::file_size(dir.File("own.pak")));
}

// --- Scrambled layout ------------------------------------------------------------------------

TEST(HovFolder, ScrambledArchivesDescrambleWithTheSeedOfTheirExtension)
{
    const std::vector<std::pair<std::string, TBytes>> stored = {
        {"models\\tree.dxg", Pattern(300, 1)}, {"sky.dxt", Pattern(40, 2)}, {"nil", {}}};
    struct TCase
    {
        bool LongNames;
        const char* File;
        uint8_t Seed;
        THovLayout Layout;
    };
    for (const TCase& c :
         {TCase{false, "modeltga.RES", THovFolder::ScrambleSeedRes, THovLayout::ScrambledShort},
          TCase{true, "more.res", THovFolder::ScrambleSeedRes, THovLayout::ScrambledLong},
          TCase{true, "other.dat", THovFolder::ScrambleSeedOther, THovLayout::ScrambledLong}})
    {
        SCOPED_TRACE(c.File);
        TTempDir dir;
        const std::string path = dir.Write(c.File, ScrambledArchive(c.LongNames, c.Seed, stored));
        for (const bool defer : {false, true})
        {
            auto folder = THovFolder::CreateFromFile(path, defer);
            EXPECT_EQ(folder->Layout(), c.Layout);
            EXPECT_EQ(folder->Seed(), c.Seed);
            ASSERT_EQ(folder->Count(), 3);
            // Long names keep only the file name of the stored path.
            EXPECT_EQ(folder->EntryName(0), c.LongNames ? "tree.dxg" : "models\\tree.dxg");
            EXPECT_EQ(DataOf(*folder, 0), stored[0].second);
            EXPECT_EQ(DataOf(*folder, 1), stored[1].second);
            // A second fetch returns the same bytes, so descrambling is not applied to data
            // already in memory.
            EXPECT_EQ(DataOf(*folder, 0), stored[0].second); // descrambled only once
            EXPECT_EQ(DataOf(*folder, 2), TBytes());
        }

        // Saved, the archive becomes plain with plain bytes.
        auto folder = THovFolder::CreateFromFile(path, false);
        folder->SaveAs(dir.File("plain.pak"));
        auto plain = THovFolder::CreateFromFile(dir.File("plain.pak"), true);
        EXPECT_EQ(plain->Layout(), THovLayout::Plain);
        // The saved archive is sorted, so the entry is looked up by name.
        EXPECT_EQ(DataOf(*plain, plain->IndexOfName("sky.dxt")), stored[1].second);
    }
}

// --- Damaged archives ------------------------------------------------------------------------

TEST(HovFolder, DamagedArchivesFailCleanly)
{
    TTempDir dir;
    const TBytes plain =
        ReadWholeFile(SavePlain(dir, "ok.pak", {{"a", Pattern(50, 1)}, {"b", Pattern(60, 2)}}));
    const std::vector<std::pair<std::string, TBytes>> two = {{"a", Pattern(9000, 3)},
                                                             {"b", Pattern(300, 4)}};
    // Named "two", but 9000 bytes at 4096 per chunk give 3 chunks and 300 bytes give 1.
    const TBytes compressed = CompressedArchiveOf(two, 4096); // 3 + 1 chunks
    const size_t table = 20;                                  // 4 chunks of 2 bytes
    const size_t countAt = table + 8;
    const size_t dirAt = countAt + 8;
    // Each directory record here is 4 + 1 + 8 bytes for a one-character name. With the values
    // above, the chunks start at byte 36 + 26 = 62.
    const size_t chunksAt = dirAt + 2 * (4 + 1 + 8);
    TBytes badZlib = compressed;
    // Flipping bits inside the first chunk, past zlib's two-byte header, damages the deflate data
    // itself.
    badZlib[chunksAt + 5] ^= 0x55;
    badZlib[chunksAt + 6] ^= 0x55;
    TBytes badHeader = compressed;
    // Changes the first byte of the first chunk, which zlib reads as part of its header.
    badHeader[chunksAt] = 0x79;
    // Written as "bad.pak", so scrambled with the seed of archives other than ".res".
    const TBytes res = ScrambledArchive(false, THovFolder::ScrambleSeedOther, two);
    const TBytes rs2 = ScrambledArchive(true, THovFolder::ScrambleSeedOther, two);

    // A scrambled directory edited in the plain and scrambled again.
    auto rescrambled = [](const TBytes& archive, size_t dirLen, size_t at, uint32_t v)
    {
        TBytes b = archive;
        uint8_t key = THovFolder::ScrambleSeedOther;
        // Everything after the 4-byte mark is descrambled as one run so that the offset at can be
        // patched in plain bytes.
        TBytes run(b.begin() + 4, b.end());
        THovFolder::Descramble(run.data(), run.size(), key);
        run = WithLe32(run, at, v);
        Scramble(run.data(), run.size(), key);
        // Only the directory is one run; the data that follows keeps its own scrambling.
        TBytes out(b.begin(), b.begin() + 4);
        out.insert(out.end(), run.begin(), run.begin() + ptrdiff_t(dirLen));
        out.insert(out.end(), b.begin() + 4 + ptrdiff_t(dirLen), b.end());
        return out;
    };

    struct TCase
    {
        const char* What;
        TBytes File;
        bool Decompression;
        const char* Message;
    };
    // Each case gives a damaged file, whether a decompression error is expected, and a fragment of
    // the message. Only decompression cases may leave the fragment null, because the EReadError
    // branch searches for it unconditionally.
    const std::vector<TCase> cases = {
        {"empty file", {}, false, "too short"},
        {"three bytes", {1, 0, 0}, false, "too short"},
        {"plain count beyond the file", WithLe32(plain, 0, 100000), false, "100000 entries"},
        {"plain count of all bits", WithLe32(plain, 0, 0xFFFFFFFF), false, "entries"},
        {"plain entry past the end", WithLe32(plain, 4 + 104, 1000), false, "\"a\" lies past"},
        {"plain offset past the end", WithLe32(plain, 4 + 108 + 100, 0xFFFFFFF0), false,
         "lies past"},
        {"plain data cut short", Truncated(plain, plain.size() - 1), false, "lies past"},
        {"compressed header only", Truncated(compressed, 20), false, "too short"},
        {"chunk table past the end", WithLe32(compressed, 16, 0x7FFFFFFF), false, "chunk table"},
        {"directory past the end", WithLe32(compressed, countAt + 4, 0x10000000), false,
         "directory runs past"},
        {"count beyond the directory", WithLe32(compressed, countAt, 0x40000000), false,
         "entries but holds"},
        {"name longer than 80", WithLe32(compressed, dirAt, 81), false, "81 characters"},
        {"name running out of the directory", WithLe32(compressed, dirAt + 13, 70), false,
         "records run past"},
        {"chunks past the end", Truncated(compressed, compressed.size() - 3), false,
         "claims more data"},
        {"size beyond what chunks give", WithLe32(compressed, dirAt + 9, 0xFFFFFFFF), false,
         "more data than the chunks"},
        {"chunk table runs out", WithLe32(compressed, dirAt + 9 + 13, 5000), true,
         "needs more chunks"},
        {"corrupt zlib data", badZlib, true, nullptr},
        {"bad zlib header", badHeader, true, "data error"},
        {"scrambled magic only", {'F', 'A', 'O', 'E'}, false, "too short"},
        {"scrambled count beyond the file", rescrambled(res, 88, 4, 5000000), false,
         "5000000 entries"},
        {"scrambled entry past the end", rescrambled(res, 88, 8 + 40 + 36, 0x7FFFFFFF), false,
         "\"b\" lies past"},
        {"long name past the end", rescrambled(rs2, 34, 8, 0x7FFFFFF0), false, "runs past"},
        {"scrambled data cut short", Truncated(res, res.size() - 1), false, "lies past"},
    };
    TScriptedMsgBox box;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        // Every case reuses the same path, so each write replaces the damaged file of the case
        // before.
        const std::string path = dir.Write("bad.pak", c.File);
        try
        {
            // Opening without deferring forces every entry to be read, so the damage must show
            // during the open. An exception of any other type escapes the catch blocks and fails
            // the test.
            THovFolder::CreateFromFile(path, false, &box);
            ADD_FAILURE() << "opened";
        }
        catch (const EDecompressionError& e)
        {
            EXPECT_TRUE(c.Decompression) << e.what();
            if (c.Message)
            {
                EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
            }
        }
        catch (const EReadError& e)
        {
            EXPECT_FALSE(c.Decompression) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
    }
    // Opened lazily, a compressed archive fails when the bad entry is fetched, and every
    // entry after it fails too.
    const std::string path = dir.Write("bad.pak", badZlib);
    // The deferred open reads only the directory, so it succeeds despite the damaged chunk.
    auto folder = THovFolder::CreateFromFile(path, true);
    EXPECT_THROW(folder->EntryData(0), EDecompressionError);
    // The chunks of entry 1 follow the damaged chunks of entry 0, so fetching it fails as well.
    EXPECT_THROW(folder->EntryData(1), EDecompressionError);
}

TEST(HovFolder, MissingArchiveRaisesTheOpenError)
{
    // The open error is thrown even when deferred, so the file is opened at once.
    EXPECT_THROW(THovFolder::CreateFromFile("/nonexistent/none.pak", true), EFOpenError);
}
