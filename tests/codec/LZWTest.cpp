/*
 * These tests cover the LZW decoder and the zlib helper InflateBuffer. Streams are built either by
 * Pack, from explicit pairs of code and bit width, or by the test encoder Encode. TLZWCompressor
 * decodes into a buffer owned by the caller and stops at that buffer's capacity. It raises
 * EReadError on corrupt input, and OutputLen reports how much it produced. InflateBuffer returns
 * the inflated bytes and raises EDecompressionError carrying zlib's message.
 */
#include "codec/LZW.h"

#include "codec/LzwTestEncoder.h"

#include <gtest/gtest.h>

#include <map>
#include <zlib.h>

namespace
{
using namespace lzwtest;

TBytes Decode(const TBytes& stream, size_t capacity)
{
    // The buffer is prefilled with 0xEE so the tests can see that bytes the decoder never produces
    // come back as zero rather than left as they were.
    TBytes out(capacity, 0xEE);
    TLZWCompressor lzw(stream.data(), 8, 9, out.size(), stream.size(), out.data());
    lzw.Decode();
    return out;
}

TBytes Text(size_t size, uint32_t seed, int alphabet)
{
    TBytes b(size);
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i)
    {
        // A linear congruential step; the top byte picks one of alphabet letters starting at 'a'.
        // A smaller alphabet repeats more and builds longer dictionary strings.
        x = x * 1664525u + 1013904223u;
        b[i] = uint8_t('a' + (x >> 24) % uint32_t(alphabet));
    }
    return b;
}
} // namespace

TEST(LZW, DecodesTheCodeBeingDefined)
{
    // 65, 66, then 259 (= "AB", the first dictionary code), end.
    const TBytes stream = Pack({{65, 9}, {66, 9}, {259, 9}, {kEnd, 9}});
    EXPECT_EQ(Decode(stream, 4), (TBytes{65, 66, 65, 66}));
    // 65 then 259 while 259 is being defined: "A" + "AA".
    EXPECT_EQ(Decode(Pack({{65, 9}, {259, 9}, {kEnd, 9}}), 3), (TBytes{65, 65, 65}));
}

// The code read first, and the code read right after a reset, are written as bytes
// whatever they are; only a code in the loop ends the stream.
TEST(LZW, TheEndCodeEndsTheStreamOnlyInsideTheLoop)
{
    // The leading end code is written as the byte 0; the last byte stays 0 because the stream ends
    // after three bytes.
    EXPECT_EQ(Decode(Pack({{kEnd, 9}, {65, 9}, {66, 9}, {kEnd, 9}}), 4), (TBytes{0, 65, 66, 0}));
    // After the clear, the end code is again written as 0, and only the later end code stops
    // decoding.
    EXPECT_EQ(Decode(Pack({{65, 9}, {66, 9}, {kClear, 9}, {kEnd, 9}, {66, 9}, {kEnd, 9}}), 5),
              (TBytes{65, 66, 0, 66, 0}));
}

TEST(LZW, GrowWidensTheNextCodeAndClearResetsIt)
{
    // After the clear the dictionary restarts, so 259 follows 67 while it is being defined and
    // reads "CC". That gives the output 65 66 65 66 67 67 67.
    const TBytes stream = Pack({{65, 9},
                                {66, 9},
                                {kGrow, 9},
                                {259, 10}, // "AB" at 10 bits
                                {kClear, 10},
                                {67, 9}, // written directly after the reset
                                {259, 9},
                                {kEnd, 9}});
    TBytes out(7);
    TLZWCompressor lzw(stream.data(), 8, 9, out.size(), stream.size(), out.data());
    lzw.Decode();
    EXPECT_EQ(out, (TBytes{65, 66, 65, 66, 67, 67, 67}));
    // The clear also returns the code width to 9 bits.
    EXPECT_EQ(lzw.CodeWidth(), 9);
}

TEST(LZW, RoundTripsThroughTheTestEncoder)
{
    struct TCase
    {
        const char* What;
        size_t Size;
        int Alphabet;
        int MaxWidth;
        bool Clears;
    };
    // The stats check that the encoder really reached each maximum width, and cleared only when
    // asked, so every widening and reset path is decoded.
    for (const TCase& c : {TCase{"frozen at 9 bits", 20000, 4, 9, false},
                           TCase{"grows to 12 bits", 60000, 6, 12, false},
                           TCase{"grows and clears", 300000, 16, 11, true},
                           TCase{"full 16 bits", 400000, 200, 16, false}})
    {
        SCOPED_TRACE(c.What);
        const TBytes data = Text(c.Size, 7, c.Alphabet);
        TEncodeStats stats;
        const TBytes stream = Encode(data, c.MaxWidth, c.Clears, &stats);
        EXPECT_EQ(stats.MaxWidth, c.MaxWidth);
        EXPECT_EQ(stats.Clears > 0, c.Clears);
        EXPECT_EQ(Decode(stream, data.size()), data);
    }
    // Empty input round-trips to empty output.
    EXPECT_EQ(Decode(Encode({}, 9, false), 0), TBytes());
}

TEST(LZW, OutputIsCutAtItsCapacityAndAShortStreamKeepsWhatItDecoded)
{
    const TBytes data = Text(5000, 3, 5);
    const TBytes stream = Encode(data, 12, false);
    // A capacity of 1234 cuts decoding at exactly that many bytes.
    EXPECT_EQ(Decode(stream, 1234), TBytes(data.begin(), data.begin() + 1234));

    // Cut in the middle: the decoded part is right and the rest stays zero.
    const TBytes cut(stream.begin(), stream.begin() + ptrdiff_t(stream.size() / 2));
    const TBytes out = Decode(cut, data.size());
    size_t good = 0;
    while (good < out.size() && out[good] == data[good])
        ++good;
    // Half the stream should still yield more than a quarter of the data, but not all of it.
    EXPECT_GT(good, data.size() / 4);
    EXPECT_LT(good, data.size());
    EXPECT_EQ(TBytes(out.begin() + ptrdiff_t(good), out.end()), TBytes(out.size() - good, 0));
}

TEST(LZW, CorruptStreamsRaise)
{
    // An unassigned code refers to itself: the chain never reaches a literal.
    const TBytes chain = Pack({{65, 9}, {300, 9}, {300, 9}, {kEnd, 9}});
    TBytes out(100);
    TLZWCompressor a(chain.data(), 8, 9, out.size(), chain.size(), out.data());
    try
    {
        a.Decode();
        FAIL() << "decoded";
    }
    catch (const EReadError& e)
    {
        // The exact message is checked.
        EXPECT_STREQ(e.what(), "Fatal LZW error during code expansion");
    }

    // Growing past 16 bits.
    std::vector<std::pair<uint32_t, int>> codes = {{65, 9}, {66, 9}};
    // Each grow from 9 to 15 bits is followed by one code at the new width, so the last grow would
    // take the width past 16 and must raise an error naming 16 bits.
    for (int w = 9; w < 16; ++w)
    {
        codes.push_back({kGrow, w});
        codes.push_back({67, w + 1});
    }
    codes.push_back({kGrow, 16});
    codes.push_back({66, 16});
    const TBytes wide = Pack(codes);
    TLZWCompressor b(wide.data(), 8, 9, out.size(), wide.size(), out.data());
    try
    {
        b.Decode();
        FAIL() << "decoded";
    }
    catch (const EReadError& e)
    {
        EXPECT_NE(std::string(e.what()).find("16 bits"), std::string::npos) << e.what();
    }

    // Garbage decodes or raises a read error, never more.
    for (uint32_t seed = 1; seed < 200; ++seed)
    {
        // With an alphabet of 256, 'a' + n wraps within a byte, so the input is arbitrary bytes.
        const TBytes junk = Text(64 + seed, seed, 256);
        TLZWCompressor c(junk.data(), 8, 9, out.size(), junk.size(), out.data());
        try
        {
            c.Decode();
        }
        catch (const EReadError&)
        {
        }
        // Whether or not decoding raised, the output never exceeds the 100-byte capacity.
        EXPECT_LE(c.OutputLen(), out.size());
    }
}

TEST(LZW, NoCodeIsAssignedPastTheWidthUntilItGrows)
{
    // 65 and 252 codes of 66 assign 259..510. The 67 and 68 that follow assign nothing at
    // 9 bits; after the grow code, 69 assigns 511 = 68 + 'E', so 511 reads "DE" (had 67
    // assigned it, it would read "BC").
    std::vector<std::pair<uint32_t, int>> codes = {{65, 9}};
    for (int i = 0; i < 252; ++i)
        codes.push_back({66, 9});
    for (const auto& c : std::vector<std::pair<uint32_t, int>>{
             {67, 9}, {68, 9}, {kGrow, 9}, {69, 10}, {511, 10}, {kEnd, 10}})
        codes.push_back(c);
    TBytes expected = {65};
    expected.insert(expected.end(), 252, 66);
    for (const uint8_t b : {67, 68, 69, 68, 69})
        expected.push_back(b);
    // Expected: A, 252 B, C, D, E, then code 511 expanding to D E.
    EXPECT_EQ(Decode(Pack(codes), expected.size()), expected);
}

TEST(Zlib, InflateBufferGrowsAndReportsZlibErrors)
{
    // With only three letters the data compresses well, so the inflated result is far larger than
    // the input.
    const TBytes plain = Text(100000, 5, 3);
    uLongf len = compressBound(uLong(plain.size()));
    TBytes packed(len);
    ASSERT_EQ(compress2(packed.data(), &len, plain.data(), uLong(plain.size()), 9), Z_OK);
    packed.resize(len);

    // A starting size of 10 forces the buffer to grow many times; a size three times too large
    // must still return exactly the plain bytes.
    EXPECT_EQ(InflateBuffer(packed.data(), packed.size(), 10), plain);
    EXPECT_EQ(InflateBuffer(packed.data(), packed.size(), plain.size() * 3), plain);

    struct TCase
    {
        const char* What;
        TBytes Input;
        const char* Message;
    };
    TBytes flipped = packed;
    // Flipping the first byte breaks the zlib header. A truncated or empty input instead ends
    // without the stream's end, which zlib reports as a buffer error.
    flipped[0] ^= 0xFF;
    const TBytes cut(packed.begin(), packed.begin() + ptrdiff_t(packed.size() / 2));
    for (const TCase& c :
         {TCase{"bad header", flipped, "data error"}, TCase{"cut short", cut, "buffer error"},
          TCase{"empty", {}, "buffer error"}})
    {
        SCOPED_TRACE(c.What);
        try
        {
            InflateBuffer(c.Input.data(), c.Input.size(), 100);
            ADD_FAILURE() << "inflated";
        }
        catch (const EDecompressionError& e)
        {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}
