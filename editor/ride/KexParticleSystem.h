// The particle system of the track's effects and the vehicle's tyres.
#pragma once

class TKexParticleSystem
{
public:
    void Clear() { FCount = 0; }
    int Count() const { return FCount; }

private:
    int FCount = 0;
};
