// The ride display's gear text and needle angles.
#include "render/RideDisplay.h"

#include <gtest/gtest.h>

TEST(RideDisplay, NeutralShowsNAndTheNeedlesSweep220DegreesClockwise)
{
    EXPECT_EQ(RideGearText(0), "N");
    EXPECT_EQ(RideGearText(1), "1");
    EXPECT_EQ(RideGearText(5), "5");

    // Fractions are clamped to 0..1 and mapped to −250° − 220° × fraction, so 0.5 gives −360° and
    // −0.3 and 2.0 land on the two ends.
    const struct
    {
        double Fraction, Degrees;
    } cases[] = {{0.0, -250.0}, {0.5, -360.0}, {1.0, -470.0}, {-0.3, -250.0}, {2.0, -470.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(RideNeedleAngle(c.Fraction) * 180.0 / 3.14159265358979, c.Degrees, 0.01)
            << c.Fraction;
}
