/*
 * Checks that JoystickStep falls from 14 at position 0 to 0 at 14, stays 0 through 27, falls to
 * -14 at 41, and gives 0 from 42 on and below 0.
 */
#include "widgets/KexJoystick.h"

#include <gtest/gtest.h>

TEST(KexJoystick, TheStepFallsAcrossThePadWithADeadZoneInTheMiddle)
{
    const struct
    {
        int P;
        int Step;
    } cases[] = {
        {0, 14},  {1, 13},   {14, 0}, {15, 0},  {20, 0}, {26, 0},  {27, 0},
        {28, -1}, {41, -14}, {42, 0}, {500, 0}, {-1, 0}, {-30, 0}, // left of or above the pad: very
                                                                   // large, no step
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoystickStep(c.P), c.Step) << "p = " << c.P;
}
