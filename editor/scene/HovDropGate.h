// The drop gate: the collision parts of each kind of drop gate model, placed by the gate's
// position and orientation. The scene writes one collision object per part.
#pragma once

#include "core/MatrixMaths.h"

#include <string>

struct TDropgateData
{
    const char* PartName;
    TVector3f Offset; // in the gate's own frame
};

class THovDropGate
{
public:
    // The table is chosen by the model's name in lower case: "natdropgate" and
    // "qorvasxdropgatesplit" have their own, every other gate uses the standard one.
    THovDropGate(const TVector3f& position, const std::string& modelName, const TVector3f& up,
                 const TVector3f& look);

    int PartCount() const { return FCount; }
    // Empty outside 0 .. count - 1.
    std::string PartName(int index) const;
    // The part's offset transformed as a point by the gate's world matrix; the gate's
    // position outside 0 .. count - 1.
    TVector3f PartPosition(int index) const;
    const TMatrix4f& World() const { return FWorld; }

private:
    TMatrix4f FWorld;
    const TDropgateData* FTable = nullptr;
    int FCount = 0;
};
