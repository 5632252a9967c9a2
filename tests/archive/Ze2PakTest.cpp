// ze2 pak: the archive subcommands, run as the program.
#include "archive/HovFolder.h"

#include "ArchiveBuilders.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <zlib.h>

TEST(Ze2Pak, CreateListCatAddAndRemove)
{
    // Each test works in its own temporary folder, so the archive, its ".bak" copy and any
    // extracted files are seen only by that test.
    TTempDir dir;
    const std::string a = dir.Write("a.txt", std::string("alpha"));
    const std::string b = dir.Write("b.bin", std::string("bravo!!"));
    const std::string pak = dir.File("t.pak");

    // Each argument after the archive is "name=path": the entry's name, then the file whose bytes
    // it holds. The list prints index, size and name separated by tabs. "A.tdf" comes before
    // "Data\b.trn", and after the add "a.tdf" and "c" both come before "Data", so entries appear
    // in name order without regard to case.
    ASSERT_EQ(RunZe2({"pak", "create", pak, "Data\\b.trn=" + b, "A.tdf=" + a}).ExitCode, 0);
    TRunResult r = RunZe2({"pak", "list", pak});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out, "0\t5\tA.tdf\n1\t7\tData\\b.trn\n");

    // The name is matched without regard to case; a name that matches no entry gives exit code 1.
    r = RunZe2({"pak", "cat", pak, "data\\B.TRN"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Out, "bravo!!");
    EXPECT_EQ(RunZe2({"pak", "cat", pak, "nothing"}).ExitCode, 1);

    const std::string before = ReadFileText(pak);
    // Adding "a.tdf" replaces the existing "A.tdf" and takes the new spelling and the 7 bytes of
    // b. The archive as it was before the change is kept beside it as "t.bak".
    ASSERT_EQ(RunZe2({"pak", "add", pak, "c=" + a, "a.tdf=" + b}).ExitCode, 0);
    EXPECT_EQ(ReadFileText(dir.File("t.bak")), before);
    EXPECT_EQ(RunZe2({"pak", "list", pak}).Out, "0\t7\ta.tdf\n1\t5\tc\n2\t7\tData\\b.trn\n");

    // A missing name changes nothing.
    const std::string three = ReadFileText(pak);
    // Removal is all or nothing: one unknown name gives exit 1, puts that name in the error output
    // and leaves the archive byte for byte as it was.
    r = RunZe2({"pak", "rm", pak, "c", "missing"});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("missing"), std::string::npos);
    EXPECT_EQ(ReadFileText(pak), three);
    ASSERT_EQ(RunZe2({"pak", "rm", pak, "C", "A.TDF"}).ExitCode, 0);
    EXPECT_EQ(RunZe2({"pak", "list", pak}).Out, "0\t7\tData\\b.trn\n");
    // A successful change overwrites the backup with the archive as it stood just before that
    // change.
    EXPECT_EQ(ReadFileText(dir.File("t.bak")), three);

    // A malformed argument gives exit code 2, while a missing archive gives 1.
    EXPECT_EQ(RunZe2({"pak", "create", pak, "no-equals-sign"}).ExitCode, 2);
    EXPECT_EQ(RunZe2({"pak", "list", dir.File("none.pak")}).ExitCode, 1);
}

TEST(Ze2Pak, ExtractRefusesNamesThatLeaveTheFolder)
{
    TTempDir dir;
    const std::string pak = dir.File("x.pak");
    {
        // Names that climb out with "..", start with a separator or carry a drive are stored
        // exactly as given.
        auto folder = THovFolder::CreateEmpty(pak);
        for (const char* name : {"Data\\Tracks\\t.trn", "top.txt", "..\\evil.txt",
                                 "a\\..\\..\\evil2.txt", "\\abs.txt", "/abs2.txt", "C:\\x.txt"})
        {
            TMemoryStream s(std::vector<uint8_t>{'o', 'k'});
            folder->AddEntry(name, &s);
        }
        folder->SaveAs(pak);
    }
    const std::string out = dir.MakeDir("inner/out");
    // Extraction still writes the entries it accepts, then exits 1 and names each refused entry.
    // The entry "a\..\..\evil2.txt" is checked by its tail alone.
    const TRunResult r = RunZe2({"pak", "extract", pak, out});
    EXPECT_EQ(r.ExitCode, 1);
    for (const char* refused : {"..\\evil.txt", "evil2.txt", "\\abs.txt", "/abs2.txt", "C:\\x.txt"})
        EXPECT_NE(r.Err.find(refused), std::string::npos) << refused;

    // Backslashes in entry names become folders on disk.
    EXPECT_EQ(ReadFileText(out + "/Data/Tracks/t.trn"), "ok");
    EXPECT_EQ(ReadFileText(out + "/top.txt"), "ok");
    // Nothing but what we asked for was written anywhere in the temporary folder.
    std::vector<std::string> files;
    // The output folder is two levels below the temporary folder, so a ".." escape would still
    // land inside it and be counted here.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
        if (e.is_regular_file())
            files.push_back(std::filesystem::relative(e.path(), dir.Path()).string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"inner/out/Data/Tracks/t.trn", "inner/out/top.txt",
                                               "x.pak"}));
}

// The game's packages come compressed; adding to one writes it plain with every entry.
TEST(Ze2Pak, AddToACompressedArchive)
{
    const std::string alpha = "alpha", bravo = "bravo bravo";
    std::vector<std::vector<uint8_t>> chunks;
    for (const std::string& text : {alpha, bravo})
    {
        // Each entry is compressed separately with zlib at level 6, and the chunk is trimmed to
        // the length compress2 reports.
        uLongf len = compressBound(uLong(text.size()));
        std::vector<uint8_t> chunk(len);
        compress2(chunk.data(), &len, reinterpret_cast<const Bytef*>(text.data()),
                  uLong(text.size()), 6);
        chunk.resize(len);
        chunks.push_back(chunk);
    }
    TTempDir dir;
    // The builder gets each entry's name with its uncompressed size, plus the compressed chunks in
    // the same order.
    const std::string pak =
        dir.Write("c.pak", archive_builders::CompressedArchive({{"a.txt", uint32_t(alpha.size())},
                                                                {"b.txt", uint32_t(bravo.size())}},
                                                               chunks));
    const std::string file = dir.Write("new.txt", std::string("new"));
    TRunResult r = RunZe2({"pak", "add", pak, "new.txt=" + file, "a.txt=" + file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(RunZe2({"pak", "list", pak}).Out, "0\t3\ta.txt\n1\t11\tb.txt\n2\t3\tnew.txt\n");
    // An entry that the add did not touch still reads back after the archive is rewritten.
    EXPECT_EQ(RunZe2({"pak", "cat", pak, "b.txt"}).Out, bravo);
    ASSERT_EQ(RunZe2({"pak", "rm", pak, "b.txt"}).ExitCode, 0);
    EXPECT_EQ(RunZe2({"pak", "list", pak}).Out, "0\t3\ta.txt\n1\t3\tnew.txt\n");
}
