// Assertions on vectors, shared by the suites.
#pragma once

#include "core/MatrixMaths.h"

#include <gtest/gtest.h>

inline void ExpectNear(const TVector3f& a, const TVector3f& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
