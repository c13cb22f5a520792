// The text-mode face of a button: its rounded-rectangle pieces and its brush colours.
#include "app/CCustomButton.h"

#include <gtest/gtest.h>

TEST(CustomButton, RoundRectOf28PixelsHasItsPiesInTheCorners)
{
    RoundRectPiece outer[kRoundRectPieces];
    RoundRectPieces(0, 0, 28, 28, outer);
    const int pies[4][2] = {{0, 0}, {18, 0}, {0, 18}, {18, 18}};
    const float starts[4] = {180.0f, 270.0f, 90.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(outer[i].pie);
        EXPECT_EQ(outer[i].x, pies[i][0]);
        EXPECT_EQ(outer[i].y, pies[i][1]);
        EXPECT_EQ(outer[i].width, 10);
        EXPECT_EQ(outer[i].height, 10);
        EXPECT_EQ(outer[i].startAngle, starts[i]);
        EXPECT_EQ(outer[i].sweepAngle, 90.0f);
    }
    // The rectangles cover the rest of the 28 x 28 area without leaving it.
    long area = 0;
    for (int i = 4; i < kRoundRectPieces; ++i)
    {
        EXPECT_FALSE(outer[i].pie);
        EXPECT_GE(outer[i].x, 0);
        EXPECT_GE(outer[i].y, 0);
        EXPECT_LE(outer[i].x + outer[i].width, 28);
        EXPECT_LE(outer[i].y + outer[i].height, 28);
        area += long(outer[i].width) * outer[i].height;
    }
    EXPECT_EQ(area, 28L * 28 - 4 * 25); // all but the four 5 x 5 corner squares the pies round off

    RoundRectPiece inner[kRoundRectPieces];
    RoundRectPieces(2, 2, 24, 24, inner);
    EXPECT_EQ(inner[0].x, 2);
    EXPECT_EQ(inner[3].x, 16);
    EXPECT_EQ(inner[3].y, 16);
    EXPECT_EQ(inner[8].x, 7);
    EXPECT_EQ(inner[8].width, 14);
}

TEST(CustomButton, TextModeBrushes)
{
    const ArgbColour frame = {255, 200, 180, 180};
    const ArgbColour face = {255, 100, 80, 80};
    struct Case
    {
        bool pressed;
        ArgbColour outer, inner;
    };
    const Case cases[] = {
        {false, {255, 200, 180, 180}, {255, 100, 80, 80}},
        {true, {255, 150, 130, 130}, {255, 50, 30, 30}},
    };
    for (const Case& c : cases)
    {
        TextModeBrushes b = ComputeTextModeBrushes(frame, face, c.pressed);
        EXPECT_EQ(b.outer.a, c.outer.a);
        EXPECT_EQ(b.outer.r, c.outer.r);
        EXPECT_EQ(b.outer.g, c.outer.g);
        EXPECT_EQ(b.outer.b, c.outer.b);
        EXPECT_EQ(b.inner.r, c.inner.r);
        EXPECT_EQ(b.inner.g, c.inner.g);
        EXPECT_EQ(b.inner.b, c.inner.b);
    }
}

TEST(CustomButton, ColourChannelsWrapInEightBits)
{
    // A channel below 50 wraps when pressed; one above 205 wraps when the caption lightens it.
    ArgbColour dark = ShiftChannels({255, 40, 50, 0}, -50);
    EXPECT_EQ(dark.r, 246);
    EXPECT_EQ(dark.g, 0);
    EXPECT_EQ(dark.b, 206);
    ArgbColour light = ShiftChannels({255, 140, 110, 210}, 50);
    EXPECT_EQ(light.r, 190);
    EXPECT_EQ(light.g, 160);
    EXPECT_EQ(light.b, 4);
    EXPECT_EQ(light.a, 255);
}
