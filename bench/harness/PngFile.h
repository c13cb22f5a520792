// Frames as PNG files, through the Windows Imaging Component: written by the frame benchmark, read back
// to compare the pictures of two runs. Needs COM on the calling thread.
#pragma once

#include <cstdint>
#include <vector>

// Writes width x height RGBA pixels (tightly packed rows, top row first) as a 32-bit PNG.
bool WritePng(const wchar_t* path, uint32_t width, uint32_t height, const uint8_t* rgba);
// Reads a PNG into RGBA pixels; false when it cannot be decoded.
bool ReadPng(const wchar_t* path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgba);

// How far two pictures of the same size lie apart: the pixels with any channel (red, green, blue)
// differing by more than `tolerance`, and the largest channel difference.
struct PictureDifference
{
    uint64_t pixels = 0;
    uint64_t differing = 0;
    int largest = 0;
};
PictureDifference ComparePictures(const uint8_t* a, const uint8_t* b, uint64_t pixelCount, int tolerance);
