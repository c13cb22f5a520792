// Reading speed of CModelData::LoadMdl on a generated model file of about 20 MB (a 512 x 512 vertex
// grid with normals and texture coordinates), against a line-by-line read that converts every number
// with the C runtime's strtod, and std::from_chars over the whole file in memory (the ceiling); then
// the reading speed of CModelData::LoadAnimation on a generated animation file, and the time
// CModelData::LoadDae takes for a generated document at two sizes, whose ratio shows whether the import
// grows in proportion to the document.

#include "../tests/collada/LargeDocument.h"
#include "modeldata/ModelData.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Vertices along each side, so the mesh has 262,144 vertices and 511 x 511 cells. It must stay at
// 2 or more, because the texture coordinates divide by kGrid - 1.
constexpr int kGrid = 512;
// Rounds of the three readers, one after the other; each rate is the best of its rounds, which
// keeps other load on the machine out of the comparison as far as it can be.
constexpr int kRounds = 12;

void AppendLine(std::string& text, const char* line)
{
    text += line;
    text += '\n';
}

// A terrain-like grid: heights from a few waves, unit normals, texture coordinates over the tile.
std::string MakeModelText()
{
    std::string text;
    // The reserve of 24 MiB lies above the roughly 20 MB produced, so the many small appends below
    // do not keep moving the text to a larger buffer.
    text.reserve(24u << 20);
    AppendLine(text, "MODEL_ID");
    AppendLine(text, "BenchGrid");
    AppendLine(text, "GEOMETRY_BEGIN");
    AppendLine(text, "GEOMETRY_ID BenchGridMesh");
    char number[64];
    // A formula rather than a stored table, so the normals can ask for heights one step outside
    // the grid (x = -1 or x = kGrid) without any border case.
    auto height = [](int x, int z)
    { return 8.0 * sin(x * 0.05) * cos(z * 0.037) + 0.5 * sin(x * 0.61 + z * 0.43); };
    const char* names[3] = {"Pos", "Normal", "UV"};
    for (int array = 0; array < 3; ++array)
    {
        int components = array == 2 ? 2 : 3;
        AppendLine(text, "FLOAT_ARRAY_BEGIN");
        text += std::string("FLOAT_ARRAY_ID ") + names[array] + "\n";
        text += "FLOAT_ARRAY_FLOAT_COUNT " + std::to_string(components) + "\n";
        // This counts vertices, not single numbers: 262,144 for all three arrays, whether a vertex
        // has two or three components. The check after the timing rounds compares the loaded
        // position count with the same product.
        text += "FLOAT_ARRAY_COUNT " + std::to_string(kGrid * kGrid) + "\n";
        AppendLine(text, "FLOAT_ARRAY");
        // All values of an array go on one line, which therefore runs to megabytes. StrtodLines
        // sizes its line buffer for this.
        for (int z = 0; z < kGrid; ++z)
        {
            for (int x = 0; x < kGrid; ++x)
            {
                double h = height(x, z);
                if (array == 0)
                {
                    snprintf(number, sizeof(number), "%.2f %.3f %.2f ", x * 0.25, h, z * 0.25);
                }
                else if (array == 1)
                {
                    // Central differences: the two samples lie two steps of 0.25 apart, so dx is
                    // the slope times 0.5. The normal (-slope x, 1, -slope z) scaled by 0.5 is
                    // then (-dx, 0.5, -dz), and the 0.25 under the root is 0.5 squared. On flat
                    // ground the length is 0.5 and the normal points straight up with y = 1.
                    double dx = height(x + 1, z) - height(x - 1, z);
                    double dz = height(x, z + 1) - height(x, z - 1);
                    double length = sqrt(dx * dx + 0.25 + dz * dz);
                    snprintf(number, sizeof(number), "%.4f %.4f %.4f ", -dx / length, 0.5 / length,
                             -dz / length);
                }
                else
                {
                    // Dividing by kGrid - 1 makes the last column and row land exactly on 1.0.
                    snprintf(number, sizeof(number), "%.4f %.4f ", x / double(kGrid - 1),
                             z / double(kGrid - 1));
                }
                text += number;
            }
        }
        text += '\n';
        AppendLine(text, "FLOAT_ARRAY_END");
    }
    AppendLine(text, "POLYGON_DATA_BEGIN");
    // The ids here and in the next lines must match the names given to the float arrays above.
    AppendLine(text, "VERTEX_ID Pos");
    AppendLine(text, "NORMAL_ID Normal");
    AppendLine(text, "TEX_ID 1");
    AppendLine(text, "UV");
    // With all three offsets 0, one index per corner picks position, normal and texture coordinate
    // alike, which works because the three arrays are written in the same vertex order.
    AppendLine(text, "VERTEX_OFFSET 0");
    AppendLine(text, "NORMAL_OFFSET 0");
    AppendLine(text, "TEX_OFFSET 0");
    // Two triangles of three corners per cell: 511 x 511 x 6 = 1,566,726. The loops below must
    // write exactly as many indices as this announces.
    const int indices = (kGrid - 1) * (kGrid - 1) * 6;
    text += "POLYGON_INDEX_COUNT " + std::to_string(indices) + "\n";
    for (int z = 0; z + 1 < kGrid; ++z)
    {
        for (int x = 0; x + 1 < kGrid; ++x)
        {
            int a = z * kGrid + x;
            // Both triangles share the edge from a + 1 to a + kGrid. The first cell gives 0 512 1
            // and 1 512 513.
            snprintf(number, sizeof(number), "%d %d %d %d %d %d ", a, a + kGrid, a + 1, a + 1, a + kGrid,
                     a + kGrid + 1);
            text += number;
        }
    }
    text += '\n';
    AppendLine(text, "POLYGON_DATA_END");
    AppendLine(text, "GEOMETRY_END");
    return text;
}

// A skeleton's walk: channels of many keys, each key a time on the times line and a pose line of 16
// numbers.
std::string MakeAnimationText(int channels, int keys)
{
    std::string text = "ANIMATION_ID\nBenchWalk\n";
    char number[64];
    for (int c = 0; c < channels; ++c)
    {
        text += "ANIMATION_BEGIN\nTARGET bone" + std::to_string(c) + "\nKEY_TIME\n";
        for (int k = 0; k < keys; ++k)
        {
            // Thirty keys to the second, so key 45 is at 1.5000.
            snprintf(number, sizeof(number), "%.4f ", k / 30.0);
            text += number;
        }
        text += "\nPOSE_MATRIX\n";
        for (int k = 0; k < keys; ++k)
        {
            // The angle grows with both channel and key, so the channels do not repeat the same
            // digits.
            double a = (c + 1) * k * 0.001;
            // The pose line is written in two pieces because the whole of it can exceed the 64
            // characters of the buffer. This piece holds the first two rows, a rotation by a; the
            // next holds the third row and the translation in the last four numbers.
            snprintf(number, sizeof(number), "%.6f %.6f 0 0 %.6f %.6f 0 0 ", cos(a), sin(a), -sin(a), cos(a));
            text += number;
            snprintf(number, sizeof(number), "0 0 1 0 %.4f %.4f %.4f 1\n", 0.1 * c, 0.01 * k, -0.02 * k);
            text += number;
        }
        text += "POSE_MATRIX_END\nANIMATION_END\n";
    }
    return text;
}

bool WriteFile(const wchar_t* path, const std::string& text)
{
    // Binary mode keeps each newline a single byte, so the file is exactly text.size() bytes long
    // and the rates can be worked out from the string's size.
    FILE* file = _wfopen(path, L"wb");
    bool written = file && fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file)
    {
        fclose(file);
    }
    return written;
}

double Seconds(const std::function<void()>& run)
{
    // The steady clock cannot jump when the system time is adjusted, so a round never comes out
    // negative.
    auto start = std::chrono::steady_clock::now();
    run();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// The plain way: one line at a time from the text-mode stream, every number through strtod.
size_t StrtodLines(const wchar_t* path, double& sum)
{
    FILE* file = _wfopen(path, L"rt");
    if (!file)
    {
        return 0;
    }
    // A line has to fit whole, since fgets would otherwise split it and could cut a number in two,
    // changing both the count and the sum.
    std::vector<char> line(32u << 20);
    size_t numbers = 0;
    while (fgets(line.data(), static_cast<int>(line.size()), file))
    {
        char* p = line.data();
        while (*p)
        {
            char* end = nullptr;
            // strtod skips leading white space by itself. In "VERTEX_OFFSET 0" it fails on each of
            // the 13 characters of the key, stepping one at a time, then takes the space and the 0
            // in one call.
            double value = strtod(p, &end);
            if (end == p)
            {
                ++p; // a key or a separator
                continue;
            }
            sum += value;
            ++numbers;
            p = end;
        }
    }
    fclose(file);
    return numbers;
}

// The ceiling: the whole file in memory, every number through std::from_chars.
size_t FromCharsInMemory(const std::string& text, double& sum)
{
    const char* p = text.data();
    const char* end = p + text.size();
    size_t numbers = 0;
    while (p < end)
    {
        // Separators are skipped here rather than by a failing call, which keeps the ceiling high.
        if (*p == ' ' || *p == '\n')
        {
            ++p;
            continue;
        }
        double value = 0;
        // Unlike strtod, from_chars ignores the locale and does not skip white space. Characters
        // of keys fail here and are stepped over one at a time, so numbers on key lines are
        // counted just as in StrtodLines.
        std::from_chars_result result = std::from_chars(p, end, value);
        if (result.ec != std::errc())
        {
            ++p;
            continue;
        }
        // Added in file order, as in StrtodLines. Floating-point addition depends on order, and
        // main compares the two sums for exact equality.
        sum += value;
        ++numbers;
        p = result.ptr;
    }
    return numbers;
}

bool ReadWhole(const wchar_t* path, std::string& text)
{
    FILE* file = _wfopen(path, L"rb");
    if (!file)
    {
        return false;
    }
    char buffer[1 << 16];
    size_t got;
    text.clear();
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
    {
        text.append(buffer, got);
    }
    fclose(file);
    return true;
}
} // namespace

int main()
{
    // Set before any number is formatted or parsed, because snprintf and strtod take their decimal
    // point from the C locale.
    _wsetlocale(LC_ALL, L"Japanese");
    wchar_t folder[MAX_PATH] = {};
    wchar_t path[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    // With 0 as its number the call picks an unused name and creates the empty file. The model
    // file and later the animation file are both written under this name.
    GetTempFileNameW(folder, L"mdb", 0, path);

    const std::string text = MakeModelText();
    if (!WriteFile(path, text))
    {
        fprintf(stderr, "cannot write the model file\n");
        return 1;
    }
    const double megabytes = text.size() / 1e6;
    printf("model file: %.1f MB, %d x %d vertices with normals and texture coordinates\n", megabytes, kGrid,
           kGrid);

    std::string inMemory;
    ReadWhole(path, inMemory);
    int64_t elements = 0;
    double strtodSum = 0;
    double fromCharsSum = 0;
    size_t strtodNumbers = 0;
    size_t fromCharsNumbers = 0;
    // Larger than any real round, so the first round replaces it.
    double loadSeconds = 1e30;
    double strtodSeconds = 1e30;
    double fromCharsSeconds = 1e30;
    for (int round = 0; round < kRounds; ++round)
    {
        loadSeconds = std::min(
            loadSeconds, Seconds(
                             [&]
                             {
                                 // A fresh model each round; its construction, clearing and
                                 // deletion are part of the measured time.
                                 CModelData* model = new CModelData();
                                 model->LoadMdl(path);
                                 CGeometry* geometry = model->geometries->PointerAt<CGeometry>(0);
                                 // A missing geometry becomes a count of 0, which the check after
                                 // the rounds reports as a failed load.
                                 elements = geometry ? geometry->FindFloatArray(L"Pos")->elements->count : 0;
                                 model->Clear();
                                 delete model;
                             }));
        strtodSeconds = std::min(strtodSeconds, Seconds(
                                                    [&]
                                                    {
                                                        // Reset each round so the sum covers one pass over
                                                        // the file, not all twelve.
                                                        strtodSum = 0;
                                                        strtodNumbers = StrtodLines(path, strtodSum);
                                                    }));
        fromCharsSeconds = std::min(fromCharsSeconds, Seconds(
                                                          [&]
                                                          {
                                                              fromCharsSum = 0;
                                                              fromCharsNumbers =
                                                                  FromCharsInMemory(inMemory, fromCharsSum);
                                                          }));
    }
    // A fast but incomplete load must not be printed as a rate, so the count from the last round
    // is checked first.
    if (elements != int64_t(kGrid) * kGrid)
    {
        fprintf(stderr, "LoadMdl read %lld positions\n", static_cast<long long>(elements));
        return 1;
    }
    DeleteFileW(path);

    const double loadRate = megabytes / loadSeconds;
    const double strtodRate = megabytes / strtodSeconds;
    const double fromCharsRate = megabytes / fromCharsSeconds;
    printf("CModelData::LoadMdl          %8.1f MB/s\n", loadRate);
    printf("strtod, line by line         %8.1f MB/s (%zu numbers)\n", strtodRate, strtodNumbers);
    printf("std::from_chars, in memory   %8.1f MB/s (%zu numbers)\n", fromCharsRate, fromCharsNumbers);
    printf("LoadMdl / from_chars         %8.2f\n", loadRate / fromCharsRate);

    // The animation file: key times on the wide times line, poses on 8-bit lines.
    constexpr int kChannels = 40;
    constexpr int kKeys = 3000;
    const std::string animation = MakeAnimationText(kChannels, kKeys);
    if (!WriteFile(path, animation))
    {
        fprintf(stderr, "cannot write the animation file\n");
        return 1;
    }
    double animationSeconds = 1e30;
    int64_t keys = 0;
    // One object takes all the rounds, unlike the model test, so the loaded animations pile up in
    // it and clearing stays outside the measured time.
    CModelData* skeleton = new CModelData();
    for (int round = 0; round < kRounds; ++round)
    {
        animationSeconds =
            std::min(animationSeconds, Seconds([&] { skeleton->LoadAnimation(path, L"WALK"); }));
    }
    for (int64_t a = 0; a < skeleton->animations->count; ++a)
    {
        CAnimation* walk = skeleton->animations->PointerAt<CAnimation>(static_cast<int32_t>(a));
        for (int64_t c = 0; c < walk->channels->count; ++c)
        {
            keys += walk->channels->PointerAt<CAnimationChannel>(static_cast<int32_t>(c))->keyTimes->count;
        }
    }
    skeleton->Clear();
    delete skeleton;
    DeleteFileW(path);
    // Each load must have added its own full set: 12 rounds x 40 channels x 3000 keys = 1,440,000
    // key times.
    if (keys != int64_t(kRounds) * kChannels * kKeys)
    {
        fprintf(stderr, "LoadAnimation read %lld key times\n", static_cast<long long>(keys));
        return 1;
    }
    const double animationRate = animation.size() / 1e6 / animationSeconds;
    printf("animation file: %.1f MB, %d channels of %d keys\n", animation.size() / 1e6, kChannels, kKeys);
    printf("CModelData::LoadAnimation    %8.1f MB/s\n", animationRate);
    printf("LoadAnimation / LoadMdl      %8.2f\n", animationRate / loadRate);

    // The COLLADA import of thousands of materials, effects, scenes and animations, at two sizes.
    wchar_t daePath[MAX_PATH] = {};
    GetTempFileNameW(folder, L"mdb", 0, daePath);
    // The call above created a placeholder file. It is removed because the document goes under the
    // longer name ending in .dae.
    DeleteFileW(daePath);
    wcscat(daePath, L".dae");
    constexpr int kScale = 1000;
    constexpr int kDaeRounds = 3;
    double importSeconds[2] = {1e30, 1e30};
    for (int size = 0; size < 2; ++size)
    {
        // Scale 1000 first, then 4000; the factor 4 here and in the final ratio must stay the
        // same.
        const LargeDocumentShape shape = LargeDocumentAt(size == 0 ? kScale : 4 * kScale);
        const std::string document = MakeLargeDocument(shape);
        if (!WriteFile(daePath, document))
        {
            fprintf(stderr, "cannot write the COLLADA document\n");
            return 1;
        }
        for (int round = 0; round < kDaeRounds; ++round)
        {
            int64_t materials = 0;
            importSeconds[size] = std::min(importSeconds[size], Seconds(
                                                                    [&]
                                                                    {
                                                                        CModelData* model = new CModelData();
                                                                        model->LoadDae(daePath);
                                                                        // Read before Clear, while the list still holds what
                                                                        // was imported.
                                                                        materials = model->materials->count;
                                                                        model->Clear();
                                                                        delete model;
                                                                    }));
            // A complete import holds two materials more than the shape asks for; any other count
            // ends the run.
            if (materials != shape.materials + 2)
            {
                fprintf(stderr, "LoadDae read %lld materials\n", static_cast<long long>(materials));
                return 1;
            }
        }
        printf("COLLADA document: %.1f MB, %d materials, %d scenes, %d channels: LoadDae %.3f s\n",
               document.size() / 1e6, shape.materials, shape.scenes, shape.channels, importSeconds[size]);
    }
    DeleteFileW(daePath);
    // If the small document takes 0.5 s and the large one 2.0 s, this gives 2.0 / (4 x 0.5) = 1.
    // Time growing with the square of the size would give 8.0 s and a result of 4.
    printf("LoadDae 4x document / 4 x    %8.2f (1 when the import grows in proportion)\n",
           importSeconds[1] / (4 * importSeconds[0]));
    // Exit code 2 means the two plain readers disagreed on the numbers, so their rates do not
    // describe the same work; 1 is used above for files that could not be written or were loaded
    // incompletely.
    return strtodSum == fromCharsSum ? 0 : 2;
}
