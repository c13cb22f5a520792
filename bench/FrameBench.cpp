// Frame benchmark of the real scene on the demo field: the game's windows, device and scene built as the
// program builds them, streaming settled at a few fixed poses of the character along a walk, then a fixed
// number of frames per pose with the CPU time of each step of the frame loop and the GPU time of each
// pass (from time stamps), and on the same device and window the empty frame (a clear and a present), so
// that the scene's frame rate can be given as a ratio of it. Optionally writes each pose's frame as a PNG;
// --compare checks two such folders against each other.
#include "bench/harness/PngFile.h"
#include "bench/harness/SceneHarness.h"
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "render/CCamera.h"
#include "render/CCommonDevice.h"
#include "render/CMesh.h"
#include "render/PassTimestamps.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
// A place of the character: the start as the program begins, then the ends of the legs of a walk from
// it (north across a tile edge and four grid cells, east past the trees, then on east into open ground
// where the objects fall out of the load window).
struct Pose
{
    // Also the word that --poses matches and the middle part of the picture's file name, so
    // renaming a pose breaks comparison with older folders.
    const char* name;
    bool asStarted; // the program's own start: nothing placed
    float x, y, heading;
};
// The poses run in this order, and the character stays where the previous one left it. "start"
// places nothing, so it has to come first to show the program's own starting point.
const Pose kPoses[] = {
    {"start", true, 0.0f, 0.0f, 0.0f},
    {"north", false, 0.0f, 165.0f, 90.0f},
    {"north-east", false, 165.0f, 165.0f, 0.0f},
    {"far-east", false, 480.0f, 165.0f, 0.0f},
};

// The foliage sways with the scene's scroll values, which repeat every 200 frames: pictures are taken on
// frames that are multiples of it, so that two runs show the same wind.
constexpr uint64_t kPicturePeriod = 200;
constexpr int kPictureTolerance = 2;             // per channel, of 255
constexpr double kPictureShareThreshold = 0.999; // of the pixels within the tolerance

// An empty `poses` stands for every pose, and an empty `pngFolder` for no pictures.
struct Options
{
    int frames = 30;
    int emptyFrames = 60;
    // Goes to the harness's Settle together with framesPerTurn. A pose that fails to settle is
    // still measured, and its line says so.
    int settleFrames = 1500;
    int framesPerTurn = 5;
    bool timestamps = true;
    std::wstring pngFolder;
    std::wstring gameFolder;
    std::vector<std::string> poses;
};

// Linux paths (as the shell gives them) become paths of Wine's Z: drive.
std::wstring WindowsPath(const std::wstring& path)
{
    // "/home/game" becomes "Z:/home/game". Relative paths, drive paths and an empty text come back
    // unchanged.
    if (!path.empty() && path[0] == L'/')
    {
        return L"Z:" + path;
    }
    return path;
}

// Cuts every wide character down to one char, so text outside ASCII does not survive. It serves
// console output and the pose names.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Takes a copy, because sorting would otherwise destroy the frame order of the samples. {3, 1, 2}
// gives 2 and {4, 1, 3, 2} gives 2.5. No samples give 0, which is what the GPU columns rely on
// when no time stamp could be read.
double Median(std::vector<double> values)
{
    if (values.empty())
    {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Milliseconds from an arbitrary origin, so just the difference of two calls means something. At
// 10 MHz, 25000 ticks are 2.5 ms.
double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return double(counter.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// Per-frame samples of one pose.
struct Samples
{
    // Add puts one entry per frame into each of these seven, so the same index means the same
    // frame in all of them.
    std::vector<double> frame, update, record, submit, present, wait, finish;
    // Filled by MeasureScene when the time stamps could be read, so these and `gpu` may hold fewer
    // entries than `count`.
    std::vector<double> pass[kFramePassCount];
    std::vector<double> gpu;
    double elapsed = 0.0;
    int count = 0;

    void Add(const FrameStepTimes& t, double frameMs)
    {
        frame.push_back(frameMs);
        update.push_back(t.update);
        record.push_back(t.record);
        submit.push_back(t.submit);
        present.push_back(t.present);
        wait.push_back(t.wait);
        finish.push_back(t.finish);
        elapsed += frameMs;
        ++count;
    }
    // Uses the total time and not the median, so slow single frames lower it: 30 frames in 600 ms
    // are 50 per second.
    double Rate() const { return elapsed > 0.0 ? count * 1000.0 / elapsed : 0.0; }
};

// `pose` points into the static kPoses table and stays valid. The position is the character's
// after settling, and remains zero if there is no character with a mesh.
struct PoseResult
{
    const Pose* pose;
    bool settled;
    int settleFrames;
    Samples scene;
    Samples empty;
    float x, y, z;
};

void PrintUsage()
{
    std::printf(
        "usage: frame_bench.exe [--frames N] [--empty-frames N] [--poses a,b,...] [--png FOLDER]\n"
        "                       [--no-timestamps] [--game FOLDER] [--settle-frames N] [--frames-per-turn N]\n"
        "       frame_bench.exe --compare FOLDER_A FOLDER_B\n"
        "poses:");
    // Printed from the table, so the help text follows when a pose is added.
    for (const Pose& pose : kPoses)
    {
        std::printf(" %s", pose.name);
    }
    std::printf("\n");
}

// Returns false for an unknown word, and also for an option whose value is missing at the end of
// the line, since it then falls through to the last branch. The caller answers with the usage
// text.
bool ParseOptions(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--frames" && hasValue)
        {
            // Text that is not a number reads as 0 and is raised to 1, so at least one frame is
            // measured. The increment also steps over the value, which would otherwise be taken
            // for an option.
            options.frames = std::max(1, _wtoi(argv[++i]));
        }
        else if (arg == L"--empty-frames" && hasValue)
        {
            options.emptyFrames = std::max(1, _wtoi(argv[++i]));
        }
        else if (arg == L"--settle-frames" && hasValue)
        {
            options.settleFrames = std::max(1, _wtoi(argv[++i]));
        }
        else if (arg == L"--frames-per-turn" && hasValue)
        {
            options.framesPerTurn = std::max(1, _wtoi(argv[++i]));
        }
        else if (arg == L"--png" && hasValue)
        {
            options.pngFolder = WindowsPath(argv[++i]);
        }
        else if (arg == L"--game" && hasValue)
        {
            options.gameFolder = WindowsPath(argv[++i]);
        }
        else if (arg == L"--poses" && hasValue)
        {
            std::string list = Narrow(argv[++i]);
            size_t start = 0;
            // "start,,north" gives "start" and "north", as empty parts are dropped. After a
            // trailing comma `start` equals the length, where substr still returns an empty text.
            // Names are not checked against kPoses here, so an unknown one selects nothing.
            while (start <= list.size())
            {
                const size_t comma = list.find(',', start);
                const std::string name =
                    list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!name.empty())
                {
                    options.poses.push_back(name);
                }
                if (comma == std::string::npos)
                {
                    break;
                }
                start = comma + 1;
            }
        }
        else if (arg == L"--no-timestamps")
        {
            options.timestamps = false;
        }
        else
        {
            return false;
        }
    }
    return true;
}

bool PoseWanted(const Options& options, const Pose& pose)
{
    return options.poses.empty() || std::find(options.poses.begin(), options.poses.end(),
                                              std::string(pose.name)) != options.poses.end();
}

// Returns 0 when all compared pictures agree, 1 when one differs and 2 when neither folder holds
// any known picture. Narrow and the fixed table mean that only files named after a pose are looked
// at.
int Compare(const std::wstring& folderA, const std::wstring& folderB)
{
    int failures = 0;
    int compared = 0;
    std::printf("%-20s %12s %10s %8s  %s\n", "picture", "pixels > 2", "share", "largest", "verdict");
    for (const Pose& pose : kPoses)
    {
        // Has to match the name SavePicture writes.
        const std::wstring name =
            L"pose-" + std::wstring(pose.name, pose.name + std::strlen(pose.name)) + L".png";
        std::vector<uint8_t> a, b;
        uint32_t wa = 0, ha = 0, wb = 0, hb = 0;
        const bool haveA = ReadPng((folderA + L"\\" + name).c_str(), wa, ha, a);
        const bool haveB = ReadPng((folderB + L"\\" + name).c_str(), wb, hb, b);
        // Absent on both sides is no failure: the two runs may have covered just some of the
        // poses.
        if (!haveA && !haveB)
        {
            continue;
        }
        ++compared;
        // Checked before the pixels, because the comparison below walks both buffers with one
        // pixel count.
        if (!haveA || !haveB || wa != wb || ha != hb)
        {
            std::printf("%-20s %s\n", Narrow(name).c_str(),
                        "missing in one folder, or of another size: FAIL");
            ++failures;
            continue;
        }
        const PictureDifference d = ComparePictures(a.data(), b.data(), uint64_t(wa) * ha, kPictureTolerance);
        // Of 700000 pixels, 600 differing ones leave a share of 0.99914 and pass; 800 leave
        // 0.99886 and fail.
        const double within = 1.0 - double(d.differing) / double(d.pixels);
        const bool pass = within >= kPictureShareThreshold;
        failures += pass ? 0 : 1;
        std::printf("%-20s %12llu %9.4f%% %8d  %s\n", Narrow(name).c_str(), (unsigned long long)d.differing,
                    100.0 * double(d.differing) / double(d.pixels), d.largest, pass ? "same" : "DIFFERENT");
    }
    if (compared == 0)
    {
        std::printf("no pictures to compare\n");
        return 2;
    }
    std::printf("%s: at most %d/255 per channel on at least %.1f%% of the pixels\n",
                failures ? "DIFFERENT" : "same", kPictureTolerance, kPictureShareThreshold * 100.0);
    return failures ? 1 : 0;
}

// Runs the frames and adds their times to `samples`. With null `stamps`, as in the warm-up, the
// GPU lists stay empty.
void MeasureScene(CSceneHarness& harness, CPassTimestamps* stamps, int frames, Samples& samples)
{
    for (int i = 0; i < frames; ++i)
    {
        FrameStepTimes times;
        const double start = Now();
        harness.RunFrame(&times);
        // The clock is read before the time stamps are fetched, so that fetching them does not
        // count as frame time.
        samples.Add(times, Now() - start);
        double passMs[kFramePassCount];
        double gpuMs = 0.0;
        // A failed read leaves this frame with its CPU times alone; the medians then rest on the
        // frames that did give GPU times.
        if (stamps && stamps->Read(passMs, gpuMs))
        {
            for (int p = 0; p < kFramePassCount; ++p)
            {
                samples.pass[p].push_back(passMs[p]);
            }
            samples.gpu.push_back(gpuMs);
        }
    }
}

// Times its frames the same way as MeasureScene, so that the two rates can be divided by each
// other.
void MeasureEmpty(CSceneHarness& harness, int frames, Samples& samples)
{
    for (int i = 0; i < frames; ++i)
    {
        FrameStepTimes times;
        const double start = Now();
        harness.RunEmptyFrame(&times);
        samples.Add(times, Now() - start);
    }
}

bool SavePicture(CSceneHarness& harness, const Options& options, const Pose& pose)
{
    CMainField* scene = harness.Scene();
    // Stops one frame short of a multiple of 200, so that the frame drawn after the clock reset is
    // the multiple itself. From a count of 1043 it runs 156 frames up to 1199, and the picture is
    // frame 1200.
    while ((harness.FrameCount() + 1) % kPicturePeriod != 0)
    {
        harness.RunFrame();
    }
    // The character's animation at the same point in every run.
    if (CModel* character = scene->m_modelLists->FindModel(L"SKELTON"))
    {
        if (character->m_mesh)
        {
            character->m_mesh->m_animationClock = 0;
        }
    }
    harness.RunFrame();
    std::vector<uint8_t> rgba;
    uint32_t width = 0, height = 0;
    const std::wstring path = options.pngFolder + L"\\pose-" +
                              std::wstring(pose.name, pose.name + std::strlen(pose.name)) + L".png";
    // The file is written only if the frame could be read back. A failure is reported and the
    // benchmark goes on with the next pose.
    if (!harness.ReadLastFrame(rgba, width, height) || !WritePng(path.c_str(), width, height, rgba.data()))
    {
        std::printf("  could not write %s\n", Narrow(path).c_str());
        return false;
    }
    std::printf("  picture: %s\n", Narrow(path).c_str());
    return true;
}

// The column widths repeat those in PrintPasses, so the two formats have to change together. The
// four columns after the bar are the parts that the "shadow" column adds up.
void PrintPassHeader()
{
    std::printf("%-11s %7s %7s %7s %7s %7s %7s %7s %7s %7s | %7s %7s %7s %7s\n", "GPU ms", "shadow", "far",
                "tiles", "objects", "masters", "chars", "copy", "sum", "frame", "sh.tile", "sh.obj",
                "sh.mast", "sh.char");
}

void PrintPasses(const PoseResult& r)
{
    const Samples& s = r.scene;
    auto m = [&](FramePass p) { return Median(s.pass[int(p)]); };
    // A sum of four medians, not the median of a sum. For that reason the "sum" column need not
    // equal "frame", which is the median of the GPU time reported for whole frames.
    const double shadow = m(FramePass::ShadowTiles) + m(FramePass::ShadowObjects) +
                          m(FramePass::ShadowMasters) + m(FramePass::ShadowCharacters);
    const double sum = shadow + m(FramePass::FarTerrain) + m(FramePass::FieldTiles) +
                       m(FramePass::GridObjects) + m(FramePass::Masters) + m(FramePass::Characters) +
                       m(FramePass::FrameCopy);
    std::printf("%-11s %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f | %7.1f %7.1f %7.1f %7.1f\n",
                r.pose->name, shadow, m(FramePass::FarTerrain), m(FramePass::FieldTiles),
                m(FramePass::GridObjects), m(FramePass::Masters), m(FramePass::Characters),
                m(FramePass::FrameCopy), sum, Median(s.gpu), m(FramePass::ShadowTiles),
                m(FramePass::ShadowObjects), m(FramePass::ShadowMasters), m(FramePass::ShadowCharacters));
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    CoInitialize(nullptr);
    // Handled before anything else is created, since comparing pictures needs neither the game
    // folder nor a device.
    if (argc == 4 && std::wstring(argv[1]) == L"--compare")
    {
        return Compare(WindowsPath(argv[2]), WindowsPath(argv[3]));
    }
    Options options;
    // The folder fixed at build time is set before parsing, so that --game can replace it.
    options.gameFolder = WindowsPath(VELOSARI_GAME_DIR_W);
    if (!ParseOptions(argc, argv, options))
    {
        PrintUsage();
        return 2;
    }
    if (!options.pngFolder.empty())
    {
        // The result is ignored because the call also fails when the folder already exists, which
        // is fine here.
        CreateDirectoryW(options.pngFolder.c_str(), nullptr);
    }
    // The readers decode text under this locale, as in the program.
    setlocale(LC_ALL, "Japanese");

    CSceneHarness harness;
    std::wstring error;
    if (!harness.Create(options.gameFolder, error))
    {
        std::printf("frame_bench: %s\n", Narrow(error).c_str());
        return 1;
    }
    CCommonDevice1* device = harness.Device();
    CPassTimestamps* stamps = nullptr;
    if (options.timestamps)
    {
        stamps = new CPassTimestamps();
        // The device gets the object only after its creation succeeded. Otherwise the pointer goes
        // back to null, and the run continues without GPU times.
        if (stamps->Create(device->m_device, device->m_commandQueue))
        {
            device->m_passTimestamps = stamps;
        }
        else
        {
            delete stamps;
            stamps = nullptr;
        }
    }
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    RECT client = {};
    // A client rectangle starts at (0, 0), so `right` and `bottom` are the width and height
    // printed below.
    GetClientRect(harness.Scene()->m_displayWindow, &client);
    std::printf("frame_bench: %d frames a pose, %d empty frames; %lu processors; display window %ld x %ld; "
                "presents through %s; GPU pass times %s\n",
                options.frames, options.emptyFrames, system.dwNumberOfProcessors, client.right, client.bottom,
                device->m_presentPath == PresentPath::SwapChain ? "the swap chain"
                : device->CpuReadsBackBuffers()                 ? "the CPU (back buffers read directly, GDI)"
                                                                : "the CPU (a GPU copy read back, GDI)",
                stamps ? "from time stamps" : "not measured");

    std::vector<PoseResult> results;
    for (const Pose& pose : kPoses)
    {
        if (!PoseWanted(options, pose))
        {
            continue;
        }
        PoseResult r = {};
        r.pose = &pose;
        // The starting pose leaves the character where the program put it; the others move it
        // before the streaming settles.
        if (!pose.asStarted)
        {
            harness.PlaceCharacter(pose.x, pose.y, pose.heading);
        }
        // The counter runs on across poses, so the settling frames of this one are the difference
        // of two readings.
        const uint64_t before = harness.FrameCount();
        r.settled = harness.Settle(options.settleFrames, options.framesPerTurn);
        r.settleFrames = int(harness.FrameCount() - before);
        // Read before any measured frame, so the printed counts describe the state at the end of
        // settling and show what was still outstanding if it did not finish.
        const StreamingState state = harness.Streaming();
        CModel* character = harness.Scene()->m_modelLists->FindModel(L"SKELTON");
        if (character && character->m_mesh)
        {
            r.x = character->m_mesh->m_position[0];
            r.y = character->m_mesh->m_position[1];
            r.z = character->m_mesh->m_position[2];
        }
        std::printf("pose %s at (%.1f, %.1f, %.1f): %s after %d frames (tiles %d/%d, grid files %d/%d, "
                    "instances %d/%d, records %d/%d)\n",
                    pose.name, r.x, r.y, r.z, r.settled ? "settled" : "NOT settled", r.settleFrames,
                    state.tilesReady, state.tilesWanted, state.gridFilesComplete, state.gridFilesWanted,
                    state.instancesReady, state.instances, state.recordsFilled, state.recordsWanted);
        // Makes the line appear before the long measurement starts, even when the output goes to a
        // pipe or a file.
        std::fflush(stdout);
        // A few frames first, so that nothing of the settling is measured.
        Samples warmUp;
        MeasureScene(harness, nullptr, 3, warmUp);
        MeasureScene(harness, stamps, options.frames, r.scene);
        // Measured anew at each pose, directly after its scene frames, so both sides of the ratio
        // come from the same stretch of the run.
        MeasureEmpty(harness, options.emptyFrames, r.empty);
        // Comes after both measurements, because it runs up to a full picture period of extra
        // frames and resets the character's animation clock.
        if (!options.pngFolder.empty())
        {
            SavePicture(harness, options, pose);
        }
        // Moves the sample vectors instead of copying them; `r` is not read again afterwards.
        results.push_back(std::move(r));
    }

    std::printf("\n%-11s %9s %9s %8s %9s %9s\n", "pose", "frames/s", "empty/s", "ratio", "frame ms",
                "empty ms");
    for (const PoseResult& r : results)
    {
        const double scene = r.scene.Rate();
        const double empty = r.empty.Rate();
        // 45 scene frames per second against 180 empty ones print as 25%. A rate of zero for the
        // empty frames prints 0 instead of dividing by it.
        std::printf("%-11s %9.2f %9.2f %7.2f%% %9.1f %9.1f\n", r.pose->name, scene, empty,
                    empty > 0 ? 100.0 * scene / empty : 0.0, Median(r.scene.frame), Median(r.empty.frame));
    }
    std::printf("\n%-11s %7s %7s %7s %7s %7s %7s %7s\n", "CPU ms", "update", "record", "submit", "present",
                "wait", "finish", "frame");
    for (const PoseResult& r : results)
    {
        const Samples& s = r.scene;
        std::printf("%-11s %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7.1f\n", r.pose->name, Median(s.update),
                    Median(s.record), Median(s.submit), Median(s.present), Median(s.wait), Median(s.finish),
                    Median(s.frame));
    }
    for (const PoseResult& r : results)
    {
        const Samples& s = r.empty;
        // Dashes take the places of update and finish, which keeps the remaining numbers under the
        // headings shared with the scene's rows.
        std::printf("%-11s %7s %7.2f %7.2f %7.2f %7.2f %7s %7.1f  (empty frame)\n", r.pose->name, "-",
                    Median(s.record), Median(s.submit), Median(s.present), Median(s.wait), "-",
                    Median(s.frame));
    }
    if (stamps)
    {
        std::printf("\n");
        PrintPassHeader();
        for (const PoseResult& r : results)
        {
            PrintPasses(r);
        }
    }
    std::printf("\n(medians over the frames of each pose; frames/s from the whole time of those frames)\n");
    harness.Stop();
    device->m_passTimestamps = nullptr;
    // The program never tears its scene down either; ending the process is the way out.
    ExitProcess(0);
}
