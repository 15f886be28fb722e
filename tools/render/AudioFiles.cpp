#include "tools/render/AudioFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glimmerhorn::render {

namespace {

constexpr size_t kReadChunkFrames = 8192;

std::string lowerExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The temporary file of the running render, removed if the user interrupts it. A fixed
// buffer because the signal handler may only call async-signal-safe functions.
char pendingTemporary[4096];

void removePendingAndDie(int signalNumber)
{
    if (pendingTemporary[0] != '\0')
        unlink(pendingTemporary);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void trackTemporary(const std::string& path)
{
    if (path.size() >= sizeof(pendingTemporary)) {
        pendingTemporary[0] = '\0';
        return;
    }
    std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, removePendingAndDie);
}

void untrackTemporary()
{
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, SIG_DFL);
    pendingTemporary[0] = '\0';
}

} // namespace

std::string readAudioFile(const std::string& path, StereoAudio& audio)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return "cannot read '" + path + "': " + sf_strerror(nullptr);
    if (info.channels != 1 && info.channels != 2) {
        sf_close(file);
        return "'" + path + "' has " + std::to_string(info.channels) +
               " channels; only mono and stereo are supported";
    }
    if (info.samplerate <= 0) {
        sf_close(file);
        return "'" + path + "' has no valid sample rate";
    }

    audio.sampleRate = info.samplerate;
    audio.left.clear();
    audio.right.clear();
    const size_t channels = static_cast<size_t>(info.channels);
    std::vector<float> chunk(kReadChunkFrames * channels);
    for (;;) {
        const sf_count_t got =
            sf_readf_float(file, chunk.data(), static_cast<sf_count_t>(kReadChunkFrames));
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; ++f) {
            const size_t at = static_cast<size_t>(f) * channels;
            audio.left.push_back(chunk[at]);
            audio.right.push_back(chunk[at + channels - 1]);
        }
    }
    const int error = sf_error(file);
    std::string message = error != SF_ERR_NO_ERROR
                              ? "cannot read '" + path + "': " + sf_error_number(error)
                              : std::string();
    sf_close(file);
    return message;
}

std::optional<int> outputFormatFor(const std::string& path)
{
    const std::string extension = lowerExtension(path);
    // Float where the container holds it losslessly; FLAC and AIFF are read more widely as
    // 24-bit integers.
    if (extension == "wav")
        return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (extension == "flac")
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    if (extension == "aif" || extension == "aiff")
        return SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
    return std::nullopt;
}

OutputFile::~OutputFile()
{
    discard();
}

std::string OutputFile::open(const std::string& path, int format, double sampleRate)
{
    discard();
    path_ = path;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat existing {};
    if (name.empty() || (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)))
        return "'" + path + "' is a folder, not an output file";

    std::string pattern = folder + "." + name + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return "cannot write '" + path + "': " + std::strerror(errno);
    temporaryPath_ = pattern;
    trackTemporary(temporaryPath_);
    // mkstemp creates the file private to the user; give it the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 2;
    info.format = format;
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file_ == nullptr) {
        // A failed sf_open_fd has closed the descriptor already.
        const std::string reason = sf_strerror(nullptr);
        discard();
        return "cannot write '" + path + "': " + reason;
    }
    // No PEAK chunk: it carries a time stamp, and equal renders must give equal files.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Integer formats clip overs instead of wrapping them around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return {};
}

std::string OutputFile::write(const float* left, const float* right, size_t frames)
{
    if (file_ == nullptr)
        return "output file is not open";
    interleaved_.resize(frames * 2);
    for (size_t f = 0; f < frames; ++f) {
        interleaved_[2 * f] = left[f];
        interleaved_[2 * f + 1] = right[f];
    }
    const sf_count_t wrote =
        sf_writef_float(file_, interleaved_.data(), static_cast<sf_count_t>(frames));
    if (wrote != static_cast<sf_count_t>(frames))
        return "cannot write '" + path_ + "': " + sf_strerror(file_);
    return {};
}

std::string OutputFile::commit()
{
    if (file_ == nullptr)
        return "output file is not open";
    sf_write_sync(file_);
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0) {
        discard();
        return "cannot write '" + path_ + "': " + sf_error_number(closed);
    }
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        discard();
        return "cannot write '" + path_ + "': " + reason;
    }
    temporaryPath_.clear();
    untrackTemporary();
    return {};
}

void OutputFile::discard()
{
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (!temporaryPath_.empty()) {
        unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
        untrackTemporary();
    }
}

} // namespace glimmerhorn::render
