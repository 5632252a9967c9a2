/*
 * Reads and writes the binary stadium file: a header, a counted list of model entries, then text
 * blocks that describe collision objects. TStadiumReader does bounds-checked reads over the bytes
 * from the stream's current position to its end, and any short read marks it failed.
 * LoadFromStream parses into local vectors and moves them into Entries and Collisions only once
 * every part has been read. The number of collision blocks travels in the trailing uint16 of the
 * last entry; SaveToStream writes the count there and 0 after every other entry. Each collision
 * block is a short text of key=value lines, turned into a TStadiumCollision and back by the two
 * free functions.
 */
#include "scene/HovStadiumFile.h"

#include "archive/KexIniFile.h"
#include "core/StrUtils.h"
#include "core/Streams.h"
#include "platform/DebugOutput.h"

#include <cstring>

namespace
{
// The bytes of one entry before its texts' characters: two values, six length bytes, three
// vectors, the flag and the collision count.
constexpr int64_t MinEntrySize = 4 + 4 + 5 + 36 + 1 + 2;

// Every read goes through Take, so one short read sets FFailed and it stays set for the reader's
// lifetime.
class TStadiumReader
{
public:
    explicit TStadiumReader(const std::vector<uint8_t>& bytes)
        : FBuffer(bytes.data(), int64_t(bytes.size()))
    {
    }

    bool U8(uint8_t& v) { return Take(FBuffer.ReadValue(v)); }
    bool U16(uint16_t& v) { return Take(FBuffer.ReadValue(v)); }
    bool U32(uint32_t& v) { return Take(FBuffer.ReadValue(v)); }
    bool Vector(TVector3f& v)
    {
        return Take(FBuffer.ReadValue(v.x) && FBuffer.ReadValue(v.y) && FBuffer.ReadValue(v.z));
    }
    // Checks the remaining bytes first, so the seek never passes the end; a skip that does not fit
    // counts as a failure.
    bool Skip(int64_t count)
    {
        if (FBuffer.Remaining() < count)
            return Take(false);
        FBuffer.Seek(count, TSeekOrigin::Current);
        return true;
    }
    // A length byte (short) or a uint16 length (word) and that many 8-bit characters.
    bool Text(std::string& text, bool word = false)
    {
        uint32_t length = 0;
        if (word)
        {
            uint16_t w = 0;
            if (!U16(w))
                return false;
            length = w;
        }
        else
        {
            uint8_t b = 0;
            if (!U8(b))
                return false;
            length = b;
        }
        // The length is checked against what is left before Current is viewed, so a bad length
        // byte fails instead of reading past the buffer.
        if (FBuffer.Remaining() < int64_t(length))
            return Take(false);
        text =
            AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(FBuffer.Current()), length));
        FBuffer.Seek(length, TSeekOrigin::Current);
        return true;
    }
    int64_t Position() const { return FBuffer.Position(); }
    int64_t Remaining() const { return FBuffer.Remaining(); }
    bool Failed() const { return FFailed; }

private:
    bool Take(bool ok)
    {
        if (!ok)
            FFailed = true;
        return ok;
    }
    TReadBuffer FBuffer;
    bool FFailed = false;
};

// The 8-bit text is cut to what its length prefix can hold: 255 bytes for a short text, 65535 for
// a word text. A 300-byte name is written as its first 255 bytes.
void PutText(TStream& s, const std::string& text, bool word = false)
{
    std::string ansi = Utf8ToAnsi(text);
    if (ansi.size() > (word ? 0xFFFFu : 0xFFu))
        ansi.resize(word ? 0xFFFFu : 0xFFu);
    if (word)
        s.WriteValue(uint16_t(ansi.size()));
    else
        s.WriteValue(uint8_t(ansi.size()));
    s.WriteBuffer(ansi.data(), int64_t(ansi.size()));
}

void PutVector(TStream& s, const TVector3f& v)
{
    s.WriteValue(v.x);
    s.WriteValue(v.y);
    s.WriteValue(v.z);
}

// A vector key's value: up to three comma-separated numbers over the key's default.
void ReadBlockVector(const std::string& line, const std::string& value, TVector3f def,
                     TVector3f& out)
{
    // Starting from the default means missing parts keep it. "1,2" with default {0,0,1} gives
    // {1,2,1}. Parts past the third are ignored, and a part that does not parse keeps its default
    // and is reported.
    out = def;
    float* parts[3] = {&out.x, &out.y, &out.z};
    const std::vector<std::string> items = SplitString(value, ',');
    for (size_t i = 0; i < items.size() && i < 3; ++i)
    {
        float f = 0;
        if (IniTextToFloat(Trim(items[i]), f))
            *parts[i] = f;
        else
            DebugOutput("Failed stadium col vector extraction." + line);
    }
}

// Drops folder and extension and lower-cases, so entries compare by file name alone.
std::string BareName(const std::string& path)
{
    return LowerCase(ChangeFileExt(ExtractFileName(path), ""));
}
} // namespace

TStadiumCollision ParseStadiumCollisionBlock(const std::string& text)
{
    TStadiumCollision c;
    size_t start = 0;
    while (start < text.size())
    {
        // Splits on CR or LF alike; a CRLF pair leaves an empty line between them, which has no
        // '=' and is skipped.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(std::string_view(text).substr(start, end - start));
        start = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Keys are matched without regard to case and spacing. Unknown keys are ignored, and a key
        // given twice keeps its later value.
        const std::string key = LowerCase(Trim(std::string_view(line).substr(0, eq)));
        const std::string value = line.substr(eq + 1);
        if (key == "col")
            c.Col = value;
        else if (key == "position")
            ReadBlockVector(line, value, {0, 0, 0}, c.Position);
        else if (key == "lookvector")
            ReadBlockVector(line, value, {0, 0, 1}, c.LookVector);
        else if (key == "upvector")
            ReadBlockVector(line, value, {0, 1, 0}, c.UpVector);
    }
    return c;
}

std::string StadiumCollisionBlockText(const TStadiumCollision& c)
{
    auto vec = [](const TVector3f& v) {
        return FormatIniFloat(v.x, 6) + "," + FormatIniFloat(v.y, 6) + "," + FormatIniFloat(v.z, 6);
    };
    const std::string head = "position=" + vec(c.Position) + "\r\nlookvector=" + vec(c.LookVector) +
                             "\r\nupvector=" + vec(c.UpVector) + "\r\ncol=";
    std::string col = Utf8ToAnsi(c.Col);
    if (head.size() + col.size() > 255)
        col.resize(head.size() < 255 ? 255 - head.size() : 0);
    return head + AnsiToUtf8(col);
}

const TStadiumEntry* THovStadiumFile::Entry(int index) const
{
    return index >= 0 && index < EntryCount() ? &Entries[size_t(index)] : nullptr;
}

const TStadiumCollision* THovStadiumFile::Collision(int index) const
{
    return index >= 0 && index < CollisionCount() ? &Collisions[size_t(index)] : nullptr;
}

int THovStadiumFile::FindEntry(const std::string& name) const
{
    const std::string wanted = BareName(Trim(name));
    // Searches from the end, so when several entries share a name the last one is found.
    for (int i = EntryCount() - 1; i >= 0; --i)
        if (BareName(Entries[size_t(i)].ModelPath) == wanted)
            return i;
    return -1;
}

TResult THovStadiumFile::LoadFromStream(TStream& stream, bool withCollision)
{
    // Cleared first, so a failed load leaves the file with no entries or collisions, though header
    // fields read before the failure keep their new values.
    Entries.clear();
    Collisions.clear();

    const int64_t size = stream.Size() - stream.Position();
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    if (!bytes.empty() && stream.Read(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
        return TResult::Failure("The stadium file could not be read.");
    TStadiumReader r(bytes);
    uint32_t count = 0;
    const bool header = r.U32(HeaderValue1) && r.U32(HeaderValue2) && r.Text(HeaderText1) &&
                        r.Text(HeaderText2) && r.Text(HeaderText3) && r.Vector(Origin) &&
                        r.U32(count) && r.Skip(4) && r.Text(EntryKind, true);
    if (!header)
        return TResult::Failure("The stadium file ends inside its header.");
    // A file of another entry kind loads as a success with no entries.
    if (LowerCase(EntryKind) != "chovmodel")
        return {};
    // Rejects a count that cannot fit before reserving for it. A count of 1000 needs at least
    // 52000 bytes.
    if (int64_t(count) * MinEntrySize > r.Remaining())
        return TResult::Failure("The stadium file names " + std::to_string(count) +
                                " parts but holds too few bytes for them.");
    uint16_t blocks = 0;
    std::vector<TStadiumEntry> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        TStadiumEntry e;
        const int64_t at = r.Position();
        // blocks is overwritten by each entry, so only the last entry's value is kept as the
        // collision count.
        if (!(r.U32(e.Value1) && r.U32(e.Value2) && r.Text(e.Text1) && r.Text(e.Text2) &&
              r.Text(e.ModelPath) && r.Text(e.Text4) && r.Vector(e.Position) &&
              r.Vector(e.LookVector) && r.Vector(e.Vector3) && r.U8(e.Flag) && r.Text(e.Text5) &&
              r.U16(blocks)))
            return TResult::Failure("The stadium file ends inside part " + std::to_string(i + 1) +
                                    " (offset " + std::to_string(at) + ").");
        entries.push_back(std::move(e));
    }
    std::vector<TStadiumCollision> collisions;
    // With no entries there is no last entry to carry a count, so no blocks are read.
    if (withCollision && count > 0)
    {
        // Each block is at least its length byte.
        if (blocks > r.Remaining())
            return TResult::Failure("The stadium file names " + std::to_string(blocks) +
                                    " collision objects but holds too few bytes for them.");
        for (uint16_t i = 0; i < blocks; ++i)
        {
            std::string text;
            if (!r.Text(text))
                return TResult::Failure("The stadium file ends inside collision object " +
                                        std::to_string(i + 1) + ".");
            collisions.push_back(ParseStadiumCollisionBlock(text));
        }
    }
    // Only reached when every part was read, so Entries and Collisions are never left half filled.
    Entries = std::move(entries);
    Collisions = std::move(collisions);
    return {};
}

void THovStadiumFile::SaveToStream(TStream& s) const
{
    s.WriteValue(HeaderValue1);
    s.WriteValue(HeaderValue2);
    PutText(s, HeaderText1);
    PutText(s, HeaderText2);
    PutText(s, HeaderText3);
    PutVector(s, Origin);
    s.WriteValue(uint32_t(Entries.size()));
    // The four bytes the loader skips are written as zero.
    s.WriteValue(uint32_t(0));
    PutText(s, EntryKind, true);
    // The count is clamped to what the uint16 field holds, and only that many blocks are written.
    const size_t blocks = Collisions.size() > 0xFFFF ? 0xFFFF : Collisions.size();
    for (size_t i = 0; i < Entries.size(); ++i)
    {
        const TStadiumEntry& e = Entries[i];
        s.WriteValue(e.Value1);
        s.WriteValue(e.Value2);
        PutText(s, e.Text1);
        PutText(s, e.Text2);
        PutText(s, e.ModelPath);
        PutText(s, e.Text4);
        PutVector(s, e.Position);
        PutVector(s, e.LookVector);
        PutVector(s, e.Vector3);
        s.WriteValue(e.Flag);
        PutText(s, e.Text5);
        // The collision count goes after the last entry only; the loader keeps only that value.
        s.WriteValue(uint16_t(i + 1 == Entries.size() ? blocks : 0));
    }
    // Without entries there is nowhere to store the block count, so no blocks are written,
    // matching the loader.
    if (Entries.empty())
        return;
    for (size_t i = 0; i < blocks; ++i)
        PutText(s, StadiumCollisionBlockText(Collisions[i]));
}
