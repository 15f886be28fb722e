/*
 * Runs the renderer as a child process inside a temporary folder and gives the tests sounds to
 * feed it and to compare. A test typically stores samples from makeSound with writeSound, calls
 * runRender, then loads the result with readSound and measures it with maxDifference. Problems are
 * reported through gtest, so the helpers belong inside a running test. runRender briefly changes
 * the file size limit and a signal handler of the whole test process, so limited runs must not
 * overlap with other work in it.
 */
#include "tests/tools/RenderTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace testsupport {

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "glimmerhorn-render-XXXXXX");
    // mkdtemp replaces the X characters in place, so the real name is known only after the call.
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot create a temporary folder";
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The overload with an error code does not throw for file system errors, which would end the
    // process from a destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare two lists directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

ProgramRun runRender(const std::vector<std::string>& args, const TempFolder& folder,
                     uint64_t fileSizeLimit)
{
    const std::string outPath = folder / ".stdout";
    const std::string errPath = folder / ".stderr";
    std::vector<std::string> all = {GLIMMERHORN_RENDER_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into the strings of all, which must not change until the child has
    // started.
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Files instead of pipes: the child can't block on a full pipe while this process waits for
    // it.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Relative file names in the arguments refer to the test's folder.
    const std::string folderPath = folder / "";
    posix_spawn_file_actions_addchdir_np(&actions, folderPath.c_str());

    // The child takes the limit over from this process, and with the signal ignored a write
    // beyond it fails with EFBIG instead of killing the program.
    rlimit unlimited{};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    void (*oldHandler)(int) = SIG_DFL;
    if (fileSizeLimit != 0) {
        // Only the soft limit is lowered. The hard limit stays, since an unprivileged process
        // could not raise it again.
        const rlimit limited{fileSizeLimit, unlimited.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ProgramRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // Restored right after the start, before this process writes files of its own.
    if (fileSizeLimit != 0) {
        setrlimit(RLIMIT_FSIZE, &unlimited);
        std::signal(SIGXFSZ, oldHandler);
    }
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
    } else {
        int status = 0;
        waitpid(pid, &status, 0);
        // A crash gets the shell's numbering: signal 11 gives 139, which no expected exit code
        // matches.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readBytes(outPath);
    run.err = readBytes(errPath);
    // Removed so that entries() shows only what the test and the program left.
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}

Sound makeSound(int sampleRate, int channels, size_t frames)
{
    Sound sound;
    sound.sampleRate = sampleRate;
    sound.channels = channels;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double fade = std::min(1.0, t / 0.05);
        for (int c = 0; c < channels; ++c) {
            // Channel 0 gets 220 and 550 Hz, channel 1 gets 330 and 1155 Hz. The amplitudes add up
            // to at most 0.5, so nothing clips.
            const double f = c == 0 ? 220.0 : 330.0;
            const double value =
                0.3 * std::sin(2.0 * M_PI * f * t) + 0.2 * std::sin(2.0 * M_PI * (2.5 + c) * f * t);
            sound.samples.push_back(static_cast<float>(fade * value));
        }
    }
    return sound;
}

void writeSound(const std::string& path, const Sound& sound, int format)
{
    SF_INFO info{};
    info.samplerate = sound.sampleRate;
    info.channels = sound.channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    EXPECT_EQ(sf_writef_float(file, sound.samples.data(), static_cast<sf_count_t>(sound.frames())),
              static_cast<sf_count_t>(sound.frames()));
    sf_close(file);
}

Sound readSound(const std::string& path)
{
    Sound sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return sound;
    }
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    sound.format = info.format;
    // Sized by the header's count and filled with zeros, so frames missing from a cut file read as
    // silence.
    sound.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, sound.samples.data(), info.frames);
    sf_close(file);
    return sound;
}

float maxDifference(const Sound& output, const Sound& input, size_t offset)
{
    float worst = 0.0f;
    // Stops at the shorter sound, so callers check the frame counts separately.
    for (size_t i = 0; i < input.frames() && i + offset < output.frames(); ++i)
        for (int c = 0; c < 2; ++c)
            worst = std::max(worst, std::abs(output.at(i + offset, c) -
                                             input.at(i, std::min(c, input.channels - 1))));
    return worst;
}

} // namespace testsupport
