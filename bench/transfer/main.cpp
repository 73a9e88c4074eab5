// Firmware transfer speed: a 61440-byte image sent to a simulated keyboard that acknowledges at
// once, against the protocol's floor of 120 blocks x 2 ms pause = 240 ms at the keyboard; the run
// itself ends no sooner than 119 pauses and the late-abort wait after the last block (488 ms).
//   bench_transfer [runs]   (default 5; CI passes 1)
// Per run: wall time and the span at the keyboard (its log, first message to last), each as a
// ratio to the floor (target: at most 1.05, median of the runs), and the process's CPU time as
// a share of the wall time (target: under 20%).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/UpdateEngine.h"
#include "Platform/Midi/MidiBackendFactory.h"
#include "Platform/Midi/Virtual/SimKeyboard.h"
#include "Platform/Midi/Virtual/VirtualMidiBackend.h"
#include "QNFramework/Notification/NotificationCenterManager.h"

using namespace QN;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kImageBytes = 61440;
constexpr double kFloorMs = 120 * 2.0;
constexpr double kWallFloorMs = 119 * 2.0 + LUpdateEngine::kLateAbortWaitMs;

std::string WriteImage(const std::filesystem::path& folder, const char* name, std::size_t size)
{
    const auto path = folder / name;
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i)
        out.put(static_cast<char>(i * 131 + 7));
    return path.string();
}

struct Run {
    bool completed;
    double wallMs;
    double cpuMs;
    double keyboardMs;
};

// The keyboard's log: one line per message, its milliseconds first.
std::vector<double> LoggedTimes(const std::string& log)
{
    std::vector<double> times;
    std::ifstream in(log);
    double ms = 0;
    std::string rest;
    while (in >> ms && std::getline(in, rest))
        times.push_back(ms);
    return times;
}

Run Transfer(LUpdateEngine& engine, const std::string& image, const std::string& log)
{
    const std::size_t logged = LoggedTimes(log).size();
    engine.SetFirmwareFile(WString(image.c_str()));
    engine.ScanForDevices();
    engine.RefreshSelectedDevice();
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    const bool started = QN_SUCCEEDED(engine.StartUpdate());
    const bool ended = started && QN_SUCCEEDED(engine.WaitForUpdateCompletion(600000));
    Run run;
    run.cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    run.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.completed = ended && engine.GetUpdateStatus(true) == LUpdateEngineInterface::UPDATE_STATUS_COMPLETED;
    GetDefaultNotificationCenter()->DiscardPostedNotifications();
    const std::vector<double> times = LoggedTimes(log);
    run.keyboardMs = times.size() > logged + 1 ? times.back() - times[logged] : 0;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    auto backend = std::make_shared<Platform::Midi::VirtualMidiBackend>();
    Platform::Midi::SetProcessMidiBackend(backend);
    Platform::Midi::SimKeyboardConfig config;
    std::string error;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("bench_transfer_" + std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    const std::string log = (folder / "keyboard.log").string();
    Platform::Midi::ParseSimKeyboardConfig("mode=update;log=" + log, config, error);
    auto keyboard = Platform::Midi::SimKeyboard::Create(backend, config, error);
    if (!keyboard) {
        std::fprintf(stderr, "no keyboard: %s\n", error.c_str());
        return 1;
    }
    const std::string image = WriteImage(folder, "fw.bin", kImageBytes);
    const std::string single = WriteImage(folder, "one.bin", 1);

    auto engine = RCPtr<LUpdateEngine>::DynamicCast(CreateUpdateEngine());
    engine->Initialize(L"");
    LUpdateEngineInterface::DeviceDefinition definition;
    definition.normalInPortName = definition.normalOutPortName = L"Tolvar";
    definition.updateInPortName = definition.updateOutPortName = L"Updater";
    Array<LUpdateEngineInterface::DeviceDefinition> definitions;
    definitions.AddItem(definition);
    engine->SetDeviceDefinitions(definitions);

    std::printf("%d bytes in %zu blocks; floor %.0f ms at the keyboard, %.0f ms for the run\n", static_cast<int>(kImageBytes),
                kImageBytes / 512, kFloorMs, kWallFloorMs);
    // Ports, file, start pair and one block: what the other 119 blocks add is the rest.
    const Run fixed = Transfer(*engine, single, log);
    std::printf("one-byte image: wall %.1f ms\n", fixed.wallMs);
    std::vector<double> walls, spans;
    int failures = !fixed.completed;
    for (int i = 0; i < runs; ++i) {
        const Run run = Transfer(*engine, image, log);
        failures += !run.completed;
        walls.push_back(run.wallMs);
        spans.push_back(run.keyboardMs);
        std::printf("run %d: %s wall %.1f ms = %.3f x floor (%.3f ms a block past the pause), at the keyboard "
                    "%.0f ms = %.3f x floor, cpu %.1f ms = %.1f%% of wall\n",
                    i + 1, run.completed ? "completed" : "FAILED", run.wallMs, run.wallMs / kWallFloorMs,
                    (run.wallMs - fixed.wallMs) / 119 - 2, run.keyboardMs, run.keyboardMs / kFloorMs, run.cpuMs,
                    100.0 * run.cpuMs / run.wallMs);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(spans.begin(), spans.end());
    std::printf("median wall %.1f ms = %.3f x floor, at the keyboard %.0f ms = %.3f x floor (target <= 1.05)\n",
                walls[walls.size() / 2], walls[walls.size() / 2] / kWallFloorMs, spans[spans.size() / 2],
                spans[spans.size() / 2] / kFloorMs);

    engine = nullptr;
    keyboard.reset();
    Platform::Midi::SetProcessMidiBackend(nullptr);
    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
