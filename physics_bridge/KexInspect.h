// KexInspect: read-only views of the bridge's inside for tests and diagnostics. The editor does
// not use them; they are not part of the interface KexPhysics.h describes and carry no version.
#pragma once

#include "KexPhysics.h"

#ifdef __cplusplus
extern "C"
{
#endif

    // The state of one rag doll part after the last step.
    typedef struct KexRagDollPartState
    {
        int32_t Part;    // index of the part in its description, 0..14
        uint8_t Dynamic; // nonzero: the part has a body
        uint8_t Pad[3];
        KexPose Pose;            // the part's frame: origin at its position, its orientation
        KexVec3 Centre;          // centre of the part's shape in the world
        KexVec3 LinearVelocity;  // of the body; zero for static parts
        KexVec3 AngularVelocity; // of the body; zero for static parts
    } KexRagDollPartState;

    // Writes the state of up to capacity rag doll parts, in the order the parts were created,
    // and returns how many parts the scene holds (0 with the bridge closed). out may be null
    // when capacity is 0.
    KEXPHYSICS_API int32_t KexInspectRagDollParts(KexRagDollPartState* out, int32_t capacity);

#ifdef __cplusplus
}
#endif
