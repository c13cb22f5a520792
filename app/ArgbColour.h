// A colour as four separate channel values (A, R, G, B), as the window and button colours are kept.
#pragma once

#include <cstdint>

struct ArgbColour
{
    int32_t a, r, g, b;
};

// Adds `delta` to R, G and B in 8-bit arithmetic (so a channel wraps past 0 or 255); A is kept.
inline ArgbColour ShiftChannels(ArgbColour c, int delta)
{
    return {c.a, uint8_t(c.r + delta), uint8_t(c.g + delta), uint8_t(c.b + delta)};
}
