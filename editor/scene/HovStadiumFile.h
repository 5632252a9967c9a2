// The stadium file (".stadium"): a binary list of the parts a stadium model is made of and,
// optionally, the collision objects that stand in for the stadium's own collision. The scene
// reads it when it recognises a stadium model among its objects.
#pragma once

#include "core/MatrixMaths.h"
#include "core/Result.h"

#include <cstdint>
#include <string>
#include <vector>

class TStream;

// One part of the stadium, kept whole. ModelPath names the part's model; scene objects are
// matched against its file name without extension.
struct TStadiumEntry
{
    uint32_t Value1 = 0;
    uint32_t Value2 = 0;
    std::string Text1;
    std::string Text2;
    std::string ModelPath;
    std::string Text4;
    TVector3f Position;
    TVector3f LookVector;
    TVector3f Vector3;
    uint8_t Flag = 0;
    std::string Text5;
};

struct TStadiumCollision
{
    std::string Col; // collision file name
    TVector3f Position{0, 0, 0};
    TVector3f LookVector{0, 0, 1};
    TVector3f UpVector{0, 1, 0};
};

class THovStadiumFile
{
public:
    // The entry kind the file's parts must have to be read.
    static constexpr const char* ModelEntryKind = "CHovModel";

    // Reads the file from the stream's position (all numbers little-endian). With
    // withCollision the collision blocks after the last entry are read too. A failure, saying
    // why, and nothing kept, when the data ends early or a count cannot be right for the
    // bytes present. An entry kind other than the model kind gives no entries.
    TResult LoadFromStream(TStream& stream, bool withCollision);
    // Writes the file in the layout LoadFromStream reads, collision blocks included.
    void SaveToStream(TStream& stream) const;

    int EntryCount() const { return int(Entries.size()); }
    // Nothing (nullptr) outside 0 .. count - 1.
    const TStadiumEntry* Entry(int index) const;
    // The last entry whose model's file name (no folder, no extension) equals name's,
    // without regard to case; -1 when none.
    int FindEntry(const std::string& name) const;
    int CollisionCount() const { return int(Collisions.size()); }
    const TStadiumCollision* Collision(int index) const;

    // Kept as read; not interpreted.
    uint32_t HeaderValue1 = 0;
    uint32_t HeaderValue2 = 0;
    std::string HeaderText1;
    std::string HeaderText2;
    std::string HeaderText3; // skipped by the game; kept so the file writes back whole
    TVector3f Origin;
    std::string EntryKind = ModelEntryKind;
    std::vector<TStadiumEntry> Entries;
    std::vector<TStadiumCollision> Collisions;

private:
};

// The collision object a block of "key=value" lines describes (lines end with CR and/or LF;
// the last may end without). Unknown keys and lines without "=" are skipped; a vector number
// that does not convert keeps that component and is reported to the debug output.
TStadiumCollision ParseStadiumCollisionBlock(const std::string& text);
// The block text for a collision object, at most 255 8-bit characters (the name is cut
// when the whole would not fit).
std::string StadiumCollisionBlockText(const TStadiumCollision& collision);
