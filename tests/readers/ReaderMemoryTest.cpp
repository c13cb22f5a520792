// Memory of the readers follows what a file holds: a file of many small blocks, each with lists of one
// or a few elements, costs a small multiple of its size, not a fixed amount per list.

#include "../modeldata/TestFiles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
// The bound: 16 bytes for each byte of the file, and 32 MB whatever its size.
constexpr uint64_t kBytesPerFileByte = 16;
constexpr uint64_t kConstantBytes = 32ull << 20;

// Answer of one child run. The first two are byte counts as reader_peak prints them, and records
// starts at -1, so a run whose output could not be read cannot pass for a file with no records.
struct Peak
{
    uint64_t before = 0;
    uint64_t peak = 0;
    long long records = -1;
    // Filled only when the child started: 0 for a load that succeeded, 1 for one that failed, 2
    // for wrong arguments.
    DWORD exitCode = 0;
};

// Runs the reader_peak program that lies beside this test program on one file and reads its answer.
bool MeasureLoad(const wchar_t* kind, const wchar_t* path, Peak& peak)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program(self);
    // Keeps the folder with its closing separator: C:\out\tests.exe becomes C:\out\, and the name
    // of the program is added to that.
    program.resize(program.find_last_of(L"\\/") + 1);
    program += L"reader_peak.exe";
    // The quotes keep paths with spaces whole, so the child sees exactly three arguments, its own
    // name included, and anything else makes it exit with 2.
    std::wstring command = L"\"" + program + L"\" " + kind + L" \"" + path + L"\"";

    // The TRUE makes both ends of the pipe inheritable, as the child needs the write end for its
    // standard output.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
    {
        return false;
    }
    // Takes the read end out of the inheritance again, so that it stays with this process alone.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // With this flag all three standard handles come from the structure, so error and input are
    // passed on by hand as well.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, hence the pointer into a string of its own.
    // The first TRUE lets the child inherit the write end.
    const bool started = CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process) != 0;
    // Has to come before the read loop: ReadFile reports the end of the pipe only when the last
    // write handle is closed, and with this copy open the loop would never finish.
    CloseHandle(writeEnd);
    std::string output;
    if (started)
    {
        char buffer[256];
        DWORD got = 0;
        // Empties the pipe before the wait below, so the child cannot block on a full pipe while
        // this process waits for it to end.
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        {
            output.append(buffer, got);
        }
        // The exit code is final only once the process has ended.
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &peak.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    unsigned long long before = 0;
    unsigned long long highest = 0;
    // Succeeds only when all three numbers were read. The comma expression then copies the two
    // memory figures into peak and yields true; the record count is written by sscanf directly.
    return started && sscanf(output.c_str(), "%llu %llu %lld", &before, &highest, &peak.records) == 3 &&
           (peak.before = before, peak.peak = highest, true);
}

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (int i = 0; i < times; ++i)
    {
        out += text;
    }
    return out;
}

// Each of the 1000 blocks should count as three records: the geometry, its float array and its
// polygon list.
std::string ModelFile()
{
    // Each geometry: a float array of one element and a polygon list with one texcoord id and three
    // indices.
    return Repeat(
        "GEOMETRY_BEGIN\nGEOMETRY_ID g\nFLOAT_ARRAY_BEGIN\nFLOAT_ARRAY_ID p\nFLOAT_ARRAY_FLOAT_COUNT 3\n"
        "FLOAT_ARRAY_COUNT 1\nFLOAT_ARRAY\n0 0 0\nFLOAT_ARRAY_END\nPOLYGON_DATA_BEGIN\nVERTEX_ID p\n"
        "TEX_ID 1\nuv\nPOLYGON_INDEX_COUNT 3\n0 0 0\nPOLYGON_DATA_END\nGEOMETRY_END\n",
        1000);
}

// Each block is 80 bytes long, so the file has 800,000 bytes. The expected 1 + 10000 records fit
// one animation with a channel for each block.
std::string AnimationFile()
{
    return Repeat("ANIMATION_BEGIN\nTARGET b\nKEY_TIME\n0\nPOSE_MATRIX\n1\nPOSE_MATRIX_END\nANIMATION_END\n",
                  10000);
}

// The first 2000 blocks give three records each and the 2000 empty geometries one each, 8000 in
// all. The empty ones show what a geometry without lists costs.
std::string ColliderFile()
{
    return Repeat("GEOMETRY_BEGIN\nCOLLIDER_TYPE COLLIDER_TYPE_MESH\nFLOAT_ARRAY_BEGIN\nFLOAT_ARRAY_ID p\n"
                  "FLOAT_ARRAY_FLOAT_COUNT 3\nFLOAT_ARRAY_COUNT 1\nFLOAT_ARRAY\n0 0 0\nFLOAT_ARRAY_END\n"
                  "POLYGON_DATA_BEGIN\nVERTEX_ID p\nPOLYGON_INDEX_COUNT 3\n0 0 0 0 0 0\nPOLYGON_DATA_END\n"
                  "GEOMETRY_END\n",
                  2000) +
           Repeat("GEOMETRY_BEGIN\nGEOMETRY_END\n", 2000);
}

// One mesh with 2000 triangle lists that share a single source. Both inputs use offset 0, so one
// index per corner serves position and texcoord, and three numbers make a triangle.
std::string ColladaDocument()
{
    return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
           "version=\"1.4.1\"><library_geometries><geometry id=\"g\"><mesh><source id=\"s\"><float_array "
           "id=\"f\" count=\"3\">0 0 0</float_array><technique_common><accessor source=\"#f\" count=\"1\" "
           "stride=\"3\"/></technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" "
           "source=\"#s\"/></vertices>\n" +
           Repeat("<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><input "
                  "semantic=\"TEXCOORD\" source=\"#s\" offset=\"0\"/><p>0 0 0</p></triangles>\n",
                  2000) +
           "</mesh></geometry></library_geometries></COLLADA>\n";
}
} // namespace

TEST(ReaderMemoryTest, PeakFollowsTheFileNotTheNumberOfLists)
{
    struct Case
    {
        const wchar_t* kind;
        std::string text;
        long long records;
    };
    const Case cases[] = {
        {L"mdl", ModelFile(), 1000 * 3},
        {L"ani", AnimationFile(), 1 + 10000},
        {L"col", ColliderFile(), 2000 * 3 + 2000},
        {L"dae", ColladaDocument(), 2000 + 3}, // the animation the import always adds
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.kind)));
        CTempFile file(c.text);
        Peak peak;
        ASSERT_TRUE(MeasureLoad(c.kind, file.Path(), peak));
        EXPECT_EQ(peak.exitCode, 0u);
        EXPECT_EQ(peak.records, c.records); // the whole file was read
        // The subtraction below is unsigned: a peak under the starting value would wrap round to a
        // huge number.
        ASSERT_GE(peak.peak, peak.before);
        // For the animation file of 800,000 bytes this is 12,800,000 + 33,554,432 = 46,354,432
        // bytes.
        const uint64_t limit = kBytesPerFileByte * c.text.size() + kConstantBytes;
        EXPECT_LE(peak.peak - peak.before, limit) << "file of " << c.text.size() << " bytes, peak "
                                                  << (peak.peak - peak.before) / 1000000.0 << " MB";
    }
}
