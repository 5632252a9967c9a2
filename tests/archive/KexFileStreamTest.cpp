/*
 * Checks the block file stream end to end: writing a header and blocks, reading them back, the
 * version 1.1 masking of block data, the codes given for damaged files and failed writes, when the
 * target file is replaced, and how a block file is listed through its resource plug-in. The
 * helpers lay out headers and blocks by hand, so written files are compared byte for byte with an
 * independent picture of the format. The file header and each block header are 10 bytes long, and
 * the offsets below rely on that.
 */
#include "archive/KexFileStream.h"
#include "archive/KexResManager.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using TBytes = std::vector<uint8_t>;

TBytes Bytes(const std::string& s)
{
    return TBytes(s.begin(), s.end());
}

// Appends v lowest byte first: 0x01020304 adds 04 03 02 01.
void PutLe32(TBytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A file header as the format lays it out.
TBytes Header(int major, int minor, uint32_t flags = 0)
{
    // Three magic letters, a zero byte, then major and minor as one byte each; with the 4-byte
    // flags word that makes 10 bytes.
    TBytes b = {'K', 'E', 'X', 0, uint8_t(major), uint8_t(minor)};
    PutLe32(b, flags);
    return b;
}

// A block as the format lays it out; data is stored as given.
void Block(TBytes& out, int kind, int subKind, const TBytes& data, const std::string& name = {},
           uint32_t claimedSize = UINT32_MAX)
{
    out.push_back(uint8_t(kind));
    out.push_back(uint8_t(subKind));
    // The flags word is 4 for a named block and 0 otherwise; an unnamed block has no name field,
    // so its data follows the header directly.
    PutLe32(out, name.empty() ? 0 : 4);
    // claimedSize lets a case store a size that disagrees with the data, as the damaged-file cases
    // do; by default it is the real length.
    PutLe32(out, claimedSize == UINT32_MAX ? uint32_t(data.size()) : claimedSize);
    if (!name.empty())
    {
        // Names go into a zero-filled 80-byte field, and the reader drops the trailing zeros.
        TBytes field(80, 0);
        std::memcpy(field.data(), name.data(), name.size());
        out.insert(out.end(), field.begin(), field.end());
    }
    out.insert(out.end(), data.begin(), data.end());
}

// The data as a version 1.1 file stores it, worked out from the key bytes by hand.
TBytes MaskedByHand(TBytes data)
{
    // Only the low byte of the length enters the mask, and only whole four-byte words are masked.
    // For 6 bytes s is 6 and the loop runs once (i = 0), so bytes 4 and 5 stay as given; for 8
    // bytes it runs at i = 0 and i = 4.
    const uint8_t s = uint8_t(data.size());
    for (size_t i = 0; i + 4 <= data.size(); i += 4)
        for (size_t k = 0; k < 4; ++k)
            data[i + k] ^= uint8_t(s ^ KexBlockMaskKey[k]);
    return data;
}

// A null stream gives an empty vector, so a failed read shows up as a mismatch rather than a
// crash.
TBytes ReadData(TKexFileStream& f)
{
    std::unique_ptr<TMemoryStream> s;
    EXPECT_EQ(f.ReadBlockData(s), 0);
    return s ? s->Bytes() : TBytes();
}

// Accepts only the first Limit bytes written.
class TShortStream : public TMemoryStream
{
public:
    explicit TShortStream(int64_t limit) : FLimit(limit) {}
    // Once FLimit bytes are held, each write returns a short count, or 0 when the stream is full,
    // which lets the write cases run out of room at a chosen byte.
    int64_t Write(const void* buffer, int64_t count) override
    {
        const int64_t n = std::min(count, FLimit - Size());
        return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
    }

private:
    int64_t FLimit;
};
} // namespace

TEST(KexFileStream, VersionOneOneMasksWholeWordsAndReadsBack)
{
    TTempDir dir;
    const std::string path = dir.File("ride.kex");
    const TBytes six = {1, 2, 3, 4, 5, 6};
    const TBytes eight = Bytes("abcdefgh");
    {
        TKexFileStream f;
        f.CreateForWrite(path);
        // These arguments give a version 1.1 header with no flags, as the expected bytes show; a
        // last argument of 0 gives version 1.0.
        ASSERT_EQ(f.WriteFileHeader(0, 1, 1), 0);
        TMemoryStream first(six);
        // The last argument is stored as the sub-kind: this call writes a kind 1, sub-kind 1
        // block.
        ASSERT_EQ(f.WriteBlock(first, 1, 0, 1), 0);
        EXPECT_EQ(first.Bytes(), six); // the caller's bytes stay as they were
        ASSERT_EQ(f.WriteBlock(TMemoryStream(eight), 1, 0, 2, "Named block"), 0);
        EXPECT_EQ(f.BlockKind(), 1);
        EXPECT_EQ(f.BlockSubKind(), 2);
        ASSERT_EQ(f.Close(), 0);
    }

    TBytes expected = Header(1, 1);
    Block(expected, 1, 1, MaskedByHand(six));
    Block(expected, 1, 2, MaskedByHand(eight), "Named block");
    const TBytes written = Bytes(ReadFileText(path));
    EXPECT_EQ(written, expected);
    // Only the first word of the 6 bytes is masked.
    EXPECT_NE(TBytes(written.begin() + 20, written.begin() + 24),
              TBytes(six.begin(), six.begin() + 4));
    // The first block's data starts at offset 20, after the two 10-byte headers, so offsets 24 and
    // 25 are the bytes after the only whole word and stay 5 and 6.
    EXPECT_EQ(TBytes(written.begin() + 24, written.begin() + 26), TBytes({5, 6}));

    TKexFileStream r;
    ASSERT_EQ(r.OpenForRead(path), 0);
    EXPECT_EQ(r.Major(), 1);
    EXPECT_EQ(r.Minor(), 1);
    ASSERT_EQ(r.NextBlock(), 0);
    EXPECT_TRUE(r.HasBlock());
    EXPECT_EQ(r.BlockSize(), 6u);
    EXPECT_EQ(ReadData(r), six);
    ASSERT_EQ(r.NextBlock(), 0);
    EXPECT_TRUE(r.BlockHasFlag(TKexFileStream::HasNameFlag));
    EXPECT_EQ(r.BlockName(), "Named block");
    EXPECT_EQ(ReadData(r), eight);
    EXPECT_TRUE(r.NoMoreBlocks());
    EXPECT_TRUE(r.AtEnd());
}

TEST(KexFileStream, VersionOneZeroIsStoredAndReadAsItIs)
{
    TTempDir dir;
    const TBytes data = Bytes("plain words!");
    TBytes file = Header(1, 0);
    Block(file, 1, 1, data);
    Block(file, 1, 2, data); // skipped unread by NextBlock
    Block(file, 2, 7, Bytes("xyz"));
    TKexFileStream r;
    ASSERT_EQ(r.OpenForRead(dir.Write("old.kex", file)), 0);
    ASSERT_EQ(r.NextBlock(), 0);
    EXPECT_EQ(ReadData(r), data);
    ASSERT_EQ(r.NextBlock(), 0);
    // This call skips the unread data of the second block before reading the third block header.
    ASSERT_EQ(r.NextBlock(), 0);
    EXPECT_EQ(r.BlockKind(), 2);
    EXPECT_EQ(r.BlockSubKind(), 7);
    EXPECT_EQ(ReadData(r), Bytes("xyz"));

    // Written as 1.0, the data is stored unmasked too, so the file reads back.
    const std::string path = dir.File("new.kex");
    TKexFileStream w;
    w.CreateForWrite(path);
    // A last argument of 0 writes a 1.0 header, and the block then goes to disk unmasked.
    ASSERT_EQ(w.WriteFileHeader(0, 1, 0), 0);
    ASSERT_EQ(w.WriteBlock(TMemoryStream(data), 1, 0, 1), 0);
    ASSERT_EQ(w.Close(), 0);
    TBytes expected = Header(1, 0);
    Block(expected, 1, 1, data);
    EXPECT_EQ(Bytes(ReadFileText(path)), expected);
}

TEST(KexFileStream, HeaderOnlyFileHasNoBlocks)
{
    TTempDir dir;
    TKexFileStream r;
    ASSERT_EQ(r.OpenForRead(dir.Write("h.kex", Header(1, 1))), 0);
    EXPECT_TRUE(r.NoMoreBlocks());
    EXPECT_EQ(r.NextBlock(), TKexFileStream::keBlockHeaderRead);
    EXPECT_FALSE(r.HasBlock());

    // A description follows the header when its flag is set.
    TBytes described = Header(1, 1, 4);
    // The description uses the same zero-filled 80-byte field as block names.
    TBytes field(80, 0);
    std::memcpy(field.data(), "Soft springs", 12);
    described.insert(described.end(), field.begin(), field.end());
    ASSERT_EQ(r.OpenForRead(dir.Write("d.kex", described)), 0);
    EXPECT_EQ(r.Description(), "Soft springs");
    EXPECT_TRUE(r.NoMoreBlocks());
}

TEST(KexFileStream, DamagedFilesGiveTheirErrorAndKeepThePositionUsable)
{
    // good is the file header, a block header and 8 masked data bytes, so in every case the first
    // block reads fine before the damage is reached.
    TBytes good = Header(1, 1);
    Block(good, 1, 1, MaskedByHand(Bytes("12345678")));
    // afterGood is 28, the offset where any damaged block begins.
    const size_t afterGood = good.size();

    struct TCase
    {
        const char* What;
        TBytes File;
        int OpenCode;
        int BlockCode; // of the second NextBlock (the first reads the good block)
        int DataCode;  // of ReadBlockData after it
    };
    auto with = [&](auto add)
    {
        TBytes b = good;
        add(b);
        return b;
    };
    // The damage in each case is as follows. The first keeps 5 of the 10 header bytes. The second
    // changes the third magic letter. The third sets byte 6, the low byte of the flags, to 4, so
    // an 80-byte description is asked of the 18 bytes left. The fourth keeps 5 bytes of a block
    // header. The fifth cuts a 94-byte named block by 60, leaving 24 of its 80 name bytes. The
    // last claims 2^31 data bytes with only 4 present.
    const TCase cases[] = {
        {"short header", TBytes{'K', 'E', 'X', 0, 1}, 4097, 0, 0},
        {"wrong magic", with([](TBytes& b) { b[2] = 'Y'; }), 4098, 0, 0},
        {"cut description", with([](TBytes& b) { b[6] = 4; }), 4099, 0, 0},
        {"cut block header",
         with(
             [](TBytes& b) {
                 b.insert(b.end(), {1, 1, 0, 0, 0});
             }),
         0, 8193, 0},
        {"cut block name",
         with(
             [](TBytes& b)
             {
                 Block(b, 1, 1, Bytes("data"), "Name");
                 b.resize(b.size() - 60);
             }),
         0, 8194, 0},
        {"cut block data", with([](TBytes& b) { Block(b, 1, 1, Bytes("data"), {}, 1u << 31); }), 0,
         0, 8195},
    };
    TTempDir dir;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        TKexFileStream r;
        ASSERT_EQ(r.OpenForRead(dir.Write("damaged.kex", c.File)), c.OpenCode);
        EXPECT_EQ(r.LastError(), c.OpenCode);
        if (c.OpenCode != 0)
            continue;
        ASSERT_EQ(r.NextBlock(), 0);
        EXPECT_EQ(ReadData(r), Bytes("12345678"));
        ASSERT_EQ(r.NextBlock(), c.BlockCode);
        if (c.BlockCode != 0)
        {
            // Back at the damaged block's start; trying again gives the same answer.
            EXPECT_EQ(r.Stream()->Position(), int64_t(afterGood));
            EXPECT_EQ(r.NextBlock(), c.BlockCode);
            continue;
        }
        std::unique_ptr<TMemoryStream> s;
        // The claimed size cannot be read, so the call fails with the data code and gives back an
        // empty stream, not the 4 bytes present.
        EXPECT_EQ(r.ReadBlockData(s), c.DataCode);
        EXPECT_EQ(s->Size(), 0);
        // The next block would start past the damaged one: nothing more is read.
        EXPECT_EQ(r.NextBlock(), TKexFileStream::keBlockHeaderRead);
    }
}

TEST(KexFileStream, WriteFailuresAndMisuseGiveTheirCodes)
{
    {
        TKexFileStream w;
        // Limit 5 takes only half of the 10-byte file header.
        w.CreateForWrite(std::make_unique<TShortStream>(5));
        EXPECT_EQ(w.WriteFileHeader(0, 1, 1), TKexFileStream::keHeaderWrite);
    }
    {
        TKexFileStream w;
        // Limit 15 takes the file header and 5 of the 10 block-header bytes.
        w.CreateForWrite(std::make_unique<TShortStream>(15));
        ASSERT_EQ(w.WriteFileHeader(0, 1, 1), 0);
        EXPECT_EQ(w.WriteBlock(TMemoryStream(Bytes("data")), 1, 0, 1),
                  TKexFileStream::keBlockHeaderWrite);
    }
    {
        TKexFileStream w;
        // Limit 22 takes both headers and 2 of the 4 data bytes.
        w.CreateForWrite(std::make_unique<TShortStream>(22));
        ASSERT_EQ(w.WriteFileHeader(0, 1, 1), 0);
        EXPECT_EQ(w.WriteBlock(TMemoryStream(Bytes("data")), 1, 0, 1),
                  TKexFileStream::keBlockDataWrite);
        // Close reports the failed data write again.
        EXPECT_EQ(w.Close(), TKexFileStream::keBlockDataWrite);
    }
    TKexFileStream none;
    std::unique_ptr<TMemoryStream> s;
    EXPECT_EQ(none.NextBlock(), TKexFileStream::keInvalidStream);
    EXPECT_EQ(none.ReadBlockData(s), TKexFileStream::keInvalidStream);
    EXPECT_EQ(none.WriteFileHeader(0, 1, 1), TKexFileStream::keInvalidStream);
    EXPECT_EQ(none.WriteBlock(TMemoryStream(), 1, 0, 1), TKexFileStream::keInvalidStream);

    const struct
    {
        int Code;
        const char* Text;
    } texts[] = {{4097, "error reading the header."},
                 {4098, "unrecognised file type."},
                 {4099, "problem reading file description from header."},
                 {4100, "error writing the file header."},
                 {8193, "error reading the block header."},
                 {8194, "problem reading block filename from header."},
                 {8195, "problem reading block data."},
                 {8196, "error writing the block header."},
                 {8197, "error writing the block data."},
                 {8198, "error invalid stream"},
                 {0, "Unknown stream error"},
                 {-1, "Unknown stream error"}};
    // Codes outside the table, 0 included, get the generic text.
    for (const auto& t : texts)
        EXPECT_EQ(TKexFileStream::ErrorText(t.Code), t.Text) << t.Code;
}

TEST(KexFileStream, TheFileIsReplacedOnlyWhenTheWritingEnds)
{
    TTempDir dir;
    const std::string path = dir.Write("ride.kex", "old contents");
    // A writer abandoned by an exception leaves the old file.
    try
    {
        TKexFileStream w;
        w.CreateForWrite(path);
        ASSERT_EQ(w.WriteFileHeader(0, 1, 1), 0);
        throw std::runtime_error("the writer gave up");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(ReadFileText(path), "old contents");
    {
        TKexFileStream w;
        w.CreateForWrite(path);
        w.WriteFileHeader(0, 1, 1);
        w.WriteBlock(TMemoryStream(Bytes("x")), 1, 0, 1);
        EXPECT_EQ(ReadFileText(path), "old contents"); // nothing on disk until the end
    }
    // Freed without Close after writes that worked: written.
    TBytes expected = Header(1, 1);
    Block(expected, 1, 1, Bytes("x"));
    // Freeing the writer after writes that worked replaced the old contents; "x" is shorter than a
    // word, so it is stored unmasked.
    EXPECT_EQ(Bytes(ReadFileText(path)), expected);

    // A path in a missing folder throws EFCreateError at creation, although the bytes reach disk
    // only at the end.
    EXPECT_THROW(TKexFileStream().CreateForWrite(dir.File("no/such/folder/x.kex")), EFCreateError);
    EXPECT_THROW(TKexFileStream().OpenForRead(dir.File("missing.kex")), EFOpenError);
}

TEST(KexFileStream, ResourceFoldersListBlocksByNameOrKind)
{
    TTempDir dir;
    const std::string path = dir.File("ride.kex");
    {
        TKexFileStream w;
        w.CreateForWrite(path);
        w.WriteFileHeader(0, 1, 1);
        w.WriteBlock(TMemoryStream(Bytes("engine")), 1, 0, 1);
        w.WriteBlock(TMemoryStream(Bytes("gearbox")), 1, 0, 2);
        w.WriteBlock(TMemoryStream(Bytes("track")), 9, 0, 3, "Main line");
        w.WriteBlock(TMemoryStream(Bytes("who")), 3, 0, 0);
        w.WriteBlock(TMemoryStream(Bytes("odd")), 100, 0, 0);
        w.WriteBlock(TMemoryStream(Bytes("raw")), 0, 0, 0);
        ASSERT_EQ(w.Close(), 0);
    }
    TKexFileStreamPlugIn plugIn;
    TKexResManager res;
    res.RegisterPlugIn(&plugIn);
    ASSERT_EQ(res.AddFolder(path, 0, {}), 0);
    const TKexCustomFolder& f = res.Folder(0);
    std::vector<std::string> names;
    for (int i = 0; i < f.Count(); ++i)
        names.push_back(f.Name(i));
    // Kind 1 blocks of sub-kinds 1 and 2 are listed as PhysicsData_1 and PhysicsData_2, and the
    // named block by its name. The kind 3 block is listed as CreatorInfo_1. The kind 100 and kind
    // 0 blocks, both sub-kind 0, become Unknown_1 and Unknown_2 in order.
    EXPECT_EQ(names, (std::vector<std::string>{"PhysicsData_1", "PhysicsData_2", "Main line",
                                               "CreatorInfo_1", "Unknown_1", "Unknown_2"}));
    // TypeIndex is kind * 256 + sub-kind, here 1 * 256 + 2 = 258, and Size is the 7 bytes of
    // "gearbox" before masking.
    EXPECT_EQ(f.Entry(1)->TypeIndex, 1 * 256 + 2);
    EXPECT_EQ(f.Entry(1)->Size, 7u);
    EXPECT_EQ(res.FolderFamily(0), 3);
    std::unique_ptr<TMemoryStream> s;
    // Entry names are matched ignoring case.
    ASSERT_EQ(res.OpenFile("physicsdata_2", s, false), 0);
    EXPECT_EQ(s->Bytes(), Bytes("gearbox"));
    ASSERT_EQ(res.OpenFile("MAIN LINE", s, false), 0);
    EXPECT_EQ(s->Bytes(), Bytes("track"));

    // A block cut short ends the list; the blocks before it stay readable.
    TBytes cut = Header(1, 0);
    Block(cut, 1, 1, Bytes("whole"));
    Block(cut, 1, 1, Bytes("cut short"));
    // Cutting 3 bytes leaves the second block's data short, so the list ends after the first
    // block.
    cut.resize(cut.size() - 3);
    ASSERT_EQ(res.AddFolder(dir.Write("cut.kex", cut), 0, {}), 0);
    EXPECT_EQ(res.Folder(1).Count(), 1);
    ASSERT_EQ(res.OpenEntry(1, 0, s), 0);
    EXPECT_EQ(s->Bytes(), Bytes("whole"));
    // Entries of a file changed after mounting fail with the plug-in's codes.
    dir.Write("cut.kex", Header(1, 0));
    EXPECT_EQ(res.OpenEntry(1, 0, s), -3);
    TBytes shorter = Header(1, 0);
    Block(shorter, 1, 1, Bytes("who"), {}, 5);
    dir.Write("cut.kex", shorter);
    // Here the block claims 5 data bytes but holds only 3, which gives -2.
    EXPECT_EQ(res.OpenEntry(1, 0, s), -2);
    res.UnregisterPlugIn(&plugIn);
}
