// The one offscreen OpenGL context a drawing benchmark renders into, made on first use and
// kept for the program's life (the driver would otherwise be set up again per benchmark).
#pragma once

#include "render/gfx/HeadlessContext.h"

#include <cstdint>

inline gfx::THeadlessContext& BenchContext(uint32_t width, uint32_t height)
{
    static gfx::THeadlessContext* context = [width, height]
    {
        auto* c = new gfx::THeadlessContext;
        c->Create(width, height);
        return c;
    }();
    return *context;
}
