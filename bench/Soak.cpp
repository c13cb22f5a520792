// Soak run of the real game on the demo field: the game's windows, device, scene and start-up models built
// as the program builds them, the scene started as the program starts it (frame thread and streaming
// timer), and the character walked with the arrow keys (posted to the display window, as a player's keys
// arrive) along a scripted lap: out from the start across tiles and grid cells until the objects around
// the start fall out of the streaming windows, and back. Once a minute, and at the start point after each
// lap once the streaming has settled, it samples the process's private bytes, the loader slots and
// descriptor-pool slots in use and the video memory the adapter reports in use, and prints the tables.
// Goal: after the first lap every figure stays within 5 % of the first lap's, and no slot is lost.
#include "app/GdiPlus.h"
#include "bench/harness/SceneHarness.h"
#include "field/CMainField.h"
#include "field/CModelManager.h"
#include "field/CModel.h"
#include "modeldata/LinkedList.h"
#include "render/CCommonDevice.h"
#include "render/CDescriptorPool.h"
#include "render/CLoaderSlots.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// The lap: out east from the start into open ground, 14 grid cells and more than four tiles away, so
// that the tiles under the start and the grid files west of it fall out of the unload windows, then a
// turn-around (the down key) and back to the start. A leg ends once the character has passed its end in
// x; it steers towards the leg's target meanwhile.
struct Point
{
    float x, y;
};
struct Leg
{
    Point target;
    float direction; // +1 east, -1 west
};
const Leg kLegs[] = {{{700.0f, -30.0f}, 1.0f}, {{0.0f, -30.0f}, -1.0f}};
constexpr float kSteerDeadBand = 6.0f;   // degrees off the bearing that need no turn
constexpr DWORD kSteerPeriodMs = 100;    // how often the keys are adjusted
constexpr DWORD kStuckMs = 20000;        // no progress for this long: step aside
constexpr DWORD kSettleLimitMs = 180000; // a lap end waits at most this long for the streaming

struct Sample
{
    double minute = 0;
    int lap = 0; // laps finished when it was taken
    float x = 0, y = 0;
    double privateMb = 0;
    double hostAnonMb = 0;
    int loaderSlots = 0;
    int poolSlots = 0;
    double videoLocalMb = 0;
    double videoNonLocalMb = 0;
    int tiles = 0;
    int gridFiles = 0;
    int masters = 0;
    double frameRate = 0;
    bool settled = false;
};

// The figures whose growth would show a leak.
struct Figure
{
    const char* name;
    double (*value)(const Sample&);
};
const Figure kFigures[] = {
    {"private MB", [](const Sample& s) { return s.privateMb; }},
    {"anon MB", [](const Sample& s) { return s.hostAnonMb; }},
    {"loader slots", [](const Sample& s) { return double(s.loaderSlots); }},
    {"pool slots", [](const Sample& s) { return double(s.poolSlots); }},
    {"video MB", [](const Sample& s) { return s.videoLocalMb; }},
    {"nonlocal MB", [](const Sample& s) { return s.videoNonLocalMb; }},
};

// The process's private bytes as Windows counts them: committed private pages of its address space.
double PrivateMegabytes()
{
    double bytes = 0;
    MEMORY_BASIC_INFORMATION region = {};
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize)
    {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
        {
            bytes += double(region.RegionSize);
        }
        if (region.RegionSize == 0)
        {
            break;
        }
    }
    return bytes / (1024.0 * 1024.0);
}

// The anonymous resident memory of the process as its host system counts it: it also holds what the
// software Vulkan driver allocates for the device's resources, which the Windows view does not see.
double HostAnonymousMegabytes()
{
    // Wine resolves "self" outside this process, so the script that starts it names its process id.
    wchar_t pid[32] = {};
    if (!GetEnvironmentVariableW(L"SOAK_UNIX_PID", pid, 32))
    {
        return -1;
    }
    FILE* status = _wfopen((L"Z:\\proc\\" + std::wstring(pid) + L"\\status").c_str(), L"r");
    if (!status)
    {
        return -1;
    }
    char line[256];
    double kb = -1;
    while (std::fgets(line, sizeof line, status))
    {
        if (std::strncmp(line, "RssAnon:", 8) == 0)
        {
            kb = std::atof(line + 8);
        }
    }
    std::fclose(status);
    return kb < 0 ? -1 : kb / 1024.0;
}

int LoaderSlotsInUse(CLoaderSlotTable* slots)
{
    int used = 0;
    for (int32_t slot = 0; slot < kLoaderSlotCount; ++slot)
    {
        used += slots->IsTaken(slot) ? 1 : 0;
    }
    return used;
}

int PoolSlotsInUse(CDescriptorPool* pool)
{
    std::lock_guard<std::mutex> hold(pool->m_lock);
    int used = 0;
    for (int32_t slot = 0; slot < kDescriptorPoolSlots; ++slot)
    {
        used += pool->m_usedMarks[slot] != 0 ? 1 : 0;
    }
    return used;
}

void VideoMemoryMegabytes(CCommonDevice1* device, double& local, double& nonLocal)
{
    local = nonLocal = -1;
    IDXGIAdapter3* adapter = nullptr;
    if (!device->m_adapter || FAILED(device->m_adapter->QueryInterface(IID_PPV_ARGS(&adapter))))
    {
        return;
    }
    DXGI_QUERY_VIDEO_MEMORY_INFO info = {};
    if (SUCCEEDED(adapter->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &info)))
    {
        local = double(info.CurrentUsage) / (1024.0 * 1024.0);
    }
    if (SUCCEEDED(adapter->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL, &info)))
    {
        nonLocal = double(info.CurrentUsage) / (1024.0 * 1024.0);
    }
    adapter->Release();
}

class CSoak
{
public:
    explicit CSoak(CSceneHarness& harness) : m_harness(harness) {}

    Sample Take(bool settled)
    {
        CMainField* scene = m_harness.Scene();
        CCommonDevice1* device = m_harness.Device();
        Sample s;
        s.minute = double(GetTickCount() - m_startTick) / 60000.0;
        s.lap = m_lapsDone;
        const Float4 player = scene->m_playerPosition;
        s.x = player.x;
        s.y = player.y;
        s.privateMb = PrivateMegabytes();
        s.hostAnonMb = HostAnonymousMegabytes();
        s.loaderSlots = LoaderSlotsInUse(device->m_loaderSlots);
        s.poolSlots = PoolSlotsInUse(device->m_descriptorPool);
        VideoMemoryMegabytes(device, s.videoLocalMb, s.videoNonLocalMb);
        {
            CModelManager* lists = scene->m_modelLists;
            std::lock_guard<std::mutex> hold(lists->m_lock);
            s.tiles = lists->m_fieldTiles->count;
            s.gridFiles = lists->m_gridFiles->count;
            s.masters = lists->m_masters->count;
        }
        s.frameRate = scene->m_frameRate.load();
        s.settled = settled;
        return s;
    }

    // Walks laps until `minutes` have passed, sampling once a minute and at each lap's end.
    void Run(double minutes)
    {
        m_startTick = GetTickCount();
        const DWORD end = m_startTick + DWORD(minutes * 60000.0);
        DWORD nextMinute = m_startTick + 60000;
        m_lapEnds.push_back(SettleAndTake());
        Print(m_lapEnds.back(), "start, settled");
        size_t leg = 0;
        Point last = Position();
        DWORD lastProgress = GetTickCount();
        float bestAhead = Ahead(last, leg);
        while (int(GetTickCount() - end) < 0)
        {
            if (int(GetTickCount() - nextMinute) >= 0)
            {
                m_minutes.push_back(Take(false));
                Print(m_minutes.back(), "");
                nextMinute += 60000;
            }
            const Point here = Position();
            if (Ahead(here, leg) <= 0.0f)
            {
                // Past the leg's end: turn around for the next leg (at the start, after the lap's sample).
                Keys(false, 0);
                leg = (leg + 1) % (sizeof kLegs / sizeof kLegs[0]);
                if (leg == 0)
                {
                    ++m_lapsDone;
                    m_lapEnds.push_back(SettleAndTake());
                    Print(m_lapEnds.back(), "lap end, settled");
                }
                TurnAround();
                last = Position();
                bestAhead = Ahead(last, leg);
                lastProgress = GetTickCount();
                continue;
            }
            if (Ahead(here, leg) < bestAhead - 2.0f)
            {
                bestAhead = Ahead(here, leg);
                lastProgress = GetTickCount();
            }
            if (GetTickCount() - lastProgress > kStuckMs)
            {
                // Held by a wall or an object: a few seconds to the right, then on.
                Keys(true, +1);
                Wait(3000);
                lastProgress = GetTickCount();
                bestAhead = Ahead(Position(), leg);
                continue;
            }
            Steer(last, here, kLegs[leg].target);
            if (Distance(last, here) > 3.0f)
            {
                last = here;
            }
            Wait(kSteerPeriodMs);
        }
        Keys(false, 0);
    }

    void Report() const
    {
        std::printf("\nsoak: %d laps in %.1f minutes\n", m_lapsDone,
                    double(GetTickCount() - m_startTick) / 60000.0);
        // Minute samples after the first lap against the first lap's highest; the settled samples at the
        // start point (the same place and streaming state every lap) against the first lap's end.
        for (const Figure& f : kFigures)
        {
            double firstHigh = -1, worst = 0;
            bool later = false;
            for (const Sample& s : m_minutes)
            {
                if (s.lap == 0)
                {
                    firstHigh = std::fmax(firstHigh, f.value(s));
                }
                else if (firstHigh >= 0)
                {
                    worst = later ? std::fmax(worst, Change(f.value(s), firstHigh))
                                  : Change(f.value(s), firstHigh);
                    later = true;
                }
            }
            std::printf("%-12s first lap's highest %10.1f", f.name, firstHigh);
            if (later)
            {
                std::printf(", later minutes at most %+6.1f %%", worst);
            }
            if (m_lapEnds.size() > 2)
            {
                const double reference = f.value(m_lapEnds[1]);
                std::printf(", lap ends against lap 1's:");
                for (size_t i = 2; i < m_lapEnds.size(); ++i)
                {
                    std::printf(" %+.1f %%", Change(f.value(m_lapEnds[i]), reference));
                }
            }
            std::printf("\n");
        }
        for (const Sample& s : m_lapEnds)
        {
            if (!s.settled || s.loaderSlots != 0)
            {
                std::printf("lap %d end: settled %d, loader slots in use %d\n", s.lap, int(s.settled),
                            s.loaderSlots);
            }
        }
    }

    static void PrintHeader()
    {
        std::printf("%7s %4s %8s %8s %10s %10s %7s %6s %9s %9s %6s %6s %8s %6s\n", "minute", "lap", "x", "y",
                    "private MB", "anon MB", "loader", "pool", "video MB", "nonlocal", "tiles", "grid",
                    "masters", "fps");
    }

private:
    static double Change(double value, double reference)
    {
        return reference > 0 ? (value - reference) / reference * 100.0 : value > 0 ? 100.0 : 0.0;
    }

    static void Print(const Sample& s, const char* note)
    {
        std::printf("%7.1f %4d %8.1f %8.1f %10.1f %10.1f %7d %6d %9.1f %9.1f %6d %6d %8d %6.1f %s\n",
                    s.minute, s.lap, double(s.x), double(s.y), s.privateMb, s.hostAnonMb, s.loaderSlots,
                    s.poolSlots, s.videoLocalMb, s.videoNonLocalMb, s.tiles, s.gridFiles, s.masters,
                    s.frameRate, note);
        std::fflush(stdout);
    }

    // How far the leg's end still lies ahead in x.
    static float Ahead(Point here, size_t leg)
    {
        return (kLegs[leg].target.x - here.x) * kLegs[leg].direction;
    }

    // The down key turns the character around on the spot; it is let go once the turn has begun (held,
    // it would turn again and again), and the walk goes on once the turn is done.
    void TurnAround()
    {
        CModel* character = m_harness.Scene()->m_modelLists->FindModel(L"SKELTON");
        if (!character)
        {
            return;
        }
        PostMessageW(m_harness.Scene()->m_displayWindow, WM_KEYDOWN, VK_DOWN, 1);
        for (int i = 0; i < 600 && !character->m_turningAround.load(); ++i)
        {
            Wait(50);
        }
        PostMessageW(m_harness.Scene()->m_displayWindow, WM_KEYUP, VK_DOWN, LPARAM(0xC0000001u));
        for (int i = 0; i < 1200 && character->m_turningAround.load(); ++i)
        {
            Wait(50);
        }
    }

    Point Position() const
    {
        const Float4 p = m_harness.Scene()->m_playerPosition;
        return {p.x, p.y};
    }
    static float Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

    // Serves the window messages for a while (the keys are posted, so they arrive through the display
    // window's procedure on this thread).
    void Wait(DWORD ms)
    {
        const DWORD until = GetTickCount() + ms;
        do
        {
            m_harness.PumpMessages();
            Sleep(10);
        } while (int(GetTickCount() - until) < 0);
    }

    void Key(UINT vk, bool down)
    {
        bool& held = vk == VK_UP ? m_up : vk == VK_LEFT ? m_left : m_right;
        if (held == down)
        {
            return;
        }
        held = down;
        PostMessageW(m_harness.Scene()->m_displayWindow, down ? WM_KEYDOWN : WM_KEYUP, vk,
                     down ? 1 : LPARAM(0xC0000001u));
    }
    // Walking or not, and the turn: -1 left, +1 right, 0 none.
    void Keys(bool walk, int turn)
    {
        Key(VK_LEFT, turn < 0);
        Key(VK_RIGHT, turn > 0);
        Key(VK_UP, walk);
        m_harness.PumpMessages();
    }

    // Turns toward the target by the way the character moved since `from`; straight on while it has not
    // moved far enough to tell.
    void Steer(Point from, Point here, Point target)
    {
        const float mx = here.x - from.x, my = here.y - from.y;
        if (std::hypot(mx, my) < 2.0f)
        {
            Keys(true, 0);
            return;
        }
        const float tx = target.x - here.x, ty = target.y - here.y;
        const float off = std::atan2(mx * ty - my * tx, mx * tx + my * ty) * 57.29578f;
        // The heading grows with the left key: a target to the left (positive angle) wants it. A target
        // far behind keeps the turn already under way: its angle flips between +180 and -180 degrees, and
        // each change of key would start the turn slowly again.
        int turn = off > kSteerDeadBand ? -1 : off < -kSteerDeadBand ? +1 : 0;
        if (std::fabs(off) > 90.0f && (m_left || m_right))
        {
            turn = m_left ? -1 : +1;
        }
        Keys(true, turn);
    }

    Sample SettleAndTake()
    {
        const DWORD until = GetTickCount() + kSettleLimitMs;
        bool settled = false;
        while (int(GetTickCount() - until) < 0)
        {
            Wait(1000);
            if (m_harness.Streaming().Settled() && LoaderSlotsInUse(m_harness.Device()->m_loaderSlots) == 0)
            {
                settled = true;
                break;
            }
        }
        return Take(settled);
    }

    CSceneHarness& m_harness;
    DWORD m_startTick = 0;
    int m_lapsDone = 0;
    bool m_up = false, m_left = false, m_right = false;
    std::vector<Sample> m_minutes;
    std::vector<Sample> m_lapEnds;
};
} // namespace

int wmain(int argc, wchar_t** argv)
{
    double minutes = 30.0;
    if (argc > 1)
    {
        minutes = std::wcstod(argv[1], nullptr);
    }
    if (argc > 2 || !(minutes > 0.0))
    {
        std::printf("usage: soak.exe [minutes]   (default 30; run from anywhere under Wine on a display)\n");
        return 2;
    }
    // As the program starts.
    CoInitialize(nullptr);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR gdiplusToken = 0;
    Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr);
    setlocale(LC_ALL, "Japanese");

    CSceneHarness harness;
    std::wstring error;
    if (!harness.Create(L"Z:" + std::wstring(VELOSARI_GAME_DIR_W), error))
    {
        std::printf("soak: %ls\n", error.c_str());
        return 1;
    }
    harness.Scene()->Start();
    CSoak soak(harness);
    CSoak::PrintHeader();
    soak.Run(minutes);
    soak.Report();
    harness.Stop();
    std::fflush(stdout);
    // The game's objects live to the end of the process, as in the program.
    ExitProcess(0);
}
