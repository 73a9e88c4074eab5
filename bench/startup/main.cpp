// Start-up cost of the whole program: tolvar-updater -RETURN_UPDATE_MODE_STATUS against a
// simulated keyboard that answers at once, run as a child process.
//   bench_startup [runs] [program]   (default 20 runs; the program beside this one)
// Per run: wall time from spawn to exit and the child's peak resident memory.
// Targets: under 50 ms wall and under 30 MB peak.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTargetMs = 50.0;
constexpr double kTargetMb = 30.0;

struct Sample {
    double wallMs = 0;
    double peakMb = 0;
    int exitCode = -1;
};

std::string ProgramBesideThis()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / "tolvar-updater").string();
}

// HOME and the XDG folders in a private folder, so the runs write no real settings.
std::vector<std::string> Environment(const std::filesystem::path& root)
{
    std::vector<std::string> out;
    const char* replaced[] = {"HOME=", "XDG_", "QN_"};
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const bool drop = std::any_of(std::begin(replaced), std::end(replaced),
                                      [&](const char* prefix) { return text.rfind(prefix, 0) == 0; });
        if (!drop)
            out.push_back(text);
    }
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"}, {"XDG_CONFIG_HOME", "home/.config"}, {"XDG_RUNTIME_DIR", "run"}, {"XDG_CONFIG_DIRS", "etc"}};
    for (const auto& [name, sub] : folders) {
        std::filesystem::create_directories(root / sub);
        std::filesystem::permissions(root / sub, std::filesystem::perms::owner_all);
        out.push_back(std::string(name) + "=" + (root / sub).string());
    }
    out.push_back("QN_NONINTERACTIVE=1");
    out.push_back("QN_MIDI_BACKEND=virtual");
    out.push_back("QN_SIM_KEYBOARD=version=1.0.8");
    return out;
}

Sample RunOnce(const std::string& program, const std::string& image, std::vector<std::string> environment)
{
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string programText = program;
    std::string option = "-RETURN_UPDATE_MODE_STATUS";
    std::string imageOption = "-ABSOLUTE_FIRMWARE_FILE_PATH=" + image;
    char* argv[] = {programText.data(), option.data(), imageOption.data(), nullptr};

    Sample sample;
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return sample;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    sample.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    sample.peakMb = usage.ru_maxrss / 1024.0;
    sample.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return sample;
}

}

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const std::string program = argc > 2 ? argv[2] : ProgramBesideThis();
    if (!std::filesystem::exists(program)) {
        std::fprintf(stderr, "bench_startup: no program at %s (build tolvar-updater first)\n", program.c_str());
        return 1;
    }
    char pattern[] = "/tmp/bench-startup-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (!root)
        return 1;
    const std::vector<std::string> environment = Environment(root);
    // Any existing file counts as firmware 1.0.9, newer than the keyboard's 1.0.8: status 5.
    const std::string image = std::string(root) + "/image.bin";
    std::fclose(std::fopen(image.c_str(), "wb"));

    std::vector<Sample> samples;
    for (int i = 0; i < runs; ++i) {
        const Sample sample = RunOnce(program, image, environment);
        std::printf("run %2d: %7.2f ms wall, %6.2f MB peak, exit %d\n", i + 1, sample.wallMs, sample.peakMb,
                    sample.exitCode);
        samples.push_back(sample);
    }
    std::filesystem::remove_all(root);

    std::vector<double> walls;
    double peak = 0;
    bool statusRight = true;
    for (const Sample& s : samples) {
        walls.push_back(s.wallMs);
        peak = std::max(peak, s.peakMb);
        statusRight = statusRight && s.exitCode == 5;
    }
    std::sort(walls.begin(), walls.end());
    const double median = walls[walls.size() / 2];
    std::printf("median %.2f ms (target < %.0f ms), peak %.2f MB (target < %.0f MB), status %s\n", median, kTargetMs,
                peak, kTargetMb, statusRight ? "5 as expected" : "WRONG");
    std::printf("%s\n", median < kTargetMs && peak < kTargetMb && statusRight ? "within targets" : "OUTSIDE targets");
    return statusRight ? 0 : 1;
}
