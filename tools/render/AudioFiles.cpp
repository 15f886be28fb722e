/*
 * Reads mono or stereo audio into two float channels through libsndfile, and writes stereo renders
 * that replace the target path in one step once they are complete. Reading checks the descriptor
 * and the header's own facts before libsndfile takes over, then compares the frames read with
 * those promised. Writing goes open(), write() as often as needed, then commit(); any other ending
 * goes through discard(), which removes the temporary file. libsndfile reaches that file through
 * static callbacks, which keep the first system error in writeErrno_ for the messages. The signal
 * handler shares one path buffer, so it can clean up after one output at a time.
 */
#include "tools/render/AudioFiles.h"

#include "tools/render/FileHeader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iomanip>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace glimmerhorn::render {

namespace {

// Counted in frames, so the buffer for a stereo file holds 16384 floats.
constexpr size_t kReadChunkFrames = 8192;

// "Mix.WAV" gives "wav". A dot before the last slash belongs to a folder, so "out.d/mix" gives an
// empty string.
std::string lowerExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 127 can be in a plain char.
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
    // With the default action back in place, raising the signal again ends the process by that
    // signal, so the parent sees an interruption and not a normal exit.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void trackTemporary(const std::string& path)
{
    // A path of 4096 characters or more does not fit with its terminator and is left untracked; a
    // shortened one could name another file.
    if (path.size() >= sizeof(pendingTemporary)) {
        pendingTemporary[0] = '\0';
        return;
    }
    // The buffer is filled before the handlers are installed, so they find a complete path.
    std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, removePendingAndDie);
}

void untrackTemporary()
{
    // The handlers go first, the path after them. This sets the default action, not whatever
    // handler was there before trackTemporary.
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, SIG_DFL);
    pendingTemporary[0] = '\0';
}

bool isAcceptedRate(double rate)
{
    // Both limits are accepted. A NaN fails both comparisons and is refused.
    return rate >= kLowestSampleRate && rate <= kHighestSampleRate;
}

std::string rateRefusal(const std::string& name, double rate)
{
    std::ostringstream text;
    // The stream's usual six digits would print 2822400 as 2.8224e+06.
    text << std::setprecision(12) << name << " has a sample rate of " << rate
         << " Hz; the plug-in runs at " << kLowestSampleRate << " to " << kHighestSampleRate
         << " Hz";
    return text.str();
}

// libsndfile's own texts name its internals ("SF_INFO struct incomplete").
std::string openFailure(int error)
{
    switch (error) {
    case SF_ERR_UNRECOGNISED_FORMAT:
        return "not an audio file in a format this program reads, or its header is damaged";
    case SF_ERR_MALFORMED_FILE:
        return "its header is damaged";
    case SF_ERR_UNSUPPORTED_ENCODING:
        return "its audio encoding is not supported";
    default:
        return "unsupported format or damaged file";
    }
}

} // namespace

// The first text of the result is an error, the second a warning that comes with usable audio;
// both are empty on full success. The checks up to the sample rate leave audio untouched, so a
// refused file does not overwrite it.
AudioReadResult readAudioFile(const std::string& path, StereoAudio& audio)
{
    const std::string name = "'" + path + "'";
    // "-" is standard input; libsndfile closes what it is given, so it gets a copy.
    const int fd = path == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                               : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {"cannot read " + name + ": " + std::strerror(errno), {}};
    // Zeroed so that a failing fstat matches neither a folder nor a regular file, and both checks
    // below are passed over.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        return {name + " is a folder, not an audio file", {}};
    }
    // Only regular files are judged by size, since a pipe can report 0 and still deliver data.
    if (S_ISREG(status.st_mode) && status.st_size == 0) {
        close(fd);
        return {name + " is empty, not an audio file", {}};
    }
    const HeaderFacts header = readHeaderFacts(fd);
    // Checked before libsndfile opens the file, so that a rate out of range is named as the reason
    // even where libsndfile would refuse the file.
    if (header.sampleRate && !isAcceptedRate(*header.sampleRate)) {
        close(fd);
        return {rateRefusal(name, *header.sampleRate), {}};
    }

    SF_INFO info{};
    // SF_TRUE hands the descriptor over: from here sf_close closes it, and a close(fd) of our own
    // would be a second one.
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (file == nullptr) // a failed sf_open_fd has closed the descriptor already
        return {"cannot read " + name + ": " + openFailure(sf_error(nullptr)), {}};
    if (info.channels != 1 && info.channels != 2) {
        sf_close(file);
        return {name + " has " + std::to_string(info.channels) +
                    " channels; only mono and stereo are supported",
                {}};
    }
    if (!isAcceptedRate(info.samplerate)) {
        sf_close(file);
        return {rateRefusal(name, info.samplerate), {}};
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
            // For mono this is the same sample as the left one, so both channels are equal. In
            // stereo, frame 3 takes samples 6 and 7.
            audio.right.push_back(chunk[at + channels - 1]);
        }
    }
    // The error belongs to the handle and must be fetched before sf_close frees it.
    const bool broken = sf_error(file) != SF_ERR_NO_ERROR;
    sf_close(file);

    // libsndfile gives a WAV or AIFF file the length it really has, so the promise comes
    // from the header itself; other formats (FLAC) keep the length their header states.
    std::optional<uint64_t> promised = header.frames;
    // A length of 0 or SF_COUNT_MAX counts as no promise, and the file can then not end early.
    if (!promised && info.frames > 0 && info.frames < SF_COUNT_MAX)
        promised = static_cast<uint64_t>(info.frames);
    const uint64_t read = audio.frames();
    const bool endsEarly = promised && read < *promised;
    if (!broken && !endsEarly)
        return {};
    // Without a single frame there is nothing to render, so this is an error. With 600 of 1000
    // promised frames the audio is kept and only a warning returned.
    if (read == 0)
        return {"cannot read " + name + ": its audio data is missing or damaged", {}};
    if (endsEarly) {
        return {{},
                name + " ends early: " + std::to_string(read) + " of the " + frameCount(*promised) +
                    " its header promises could be read; rendering those"};
    }
    return {{}, name + " is damaged after " + frameCount(read) + "; rendering those"};
}

std::string frameCount(uint64_t frames)
{
    return std::to_string(frames) + (frames == 1 ? " frame" : " frames");
}

// Only the extension decides, in either case of letters; an unknown or absent one gives nullopt.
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
    // Removes an output that was never committed. After a successful commit() there is nothing
    // left to discard.
    discard();
}

// Returns an empty string on success. A file already at path stays as it is until commit().
std::string OutputFile::open(const std::string& path, int format, double sampleRate)
{
    discard();
    path_ = path;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat existing {};
    // An empty name means an empty path or one ending in a slash. A failing stat is normal here,
    // as the output usually does not exist yet.
    if (name.empty() || (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)))
        return "'" + path + "' is a folder, not an output file";

    // "out/mix.wav" becomes "out/.mix.wav.XXXXXX". Staying in the target's folder keeps both on
    // one file system, which rename needs.
    std::string pattern = folder + "." + name + ".XXXXXX";
    // mkstemp writes the name it chose into pattern, which is why the path is taken from there
    // afterwards.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return "cannot write '" + path + "': " + std::strerror(errno);
    temporaryPath_ = pattern;
    trackTemporary(temporaryPath_);
    // mkstemp creates the file private to the user; give it the usual permissions.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so the old value goes straight back. With a mask of
    // 022 the file gets 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    // Both are set before sf_open_virtual, because the callbacks may already use them during that
    // call.
    fd_ = fd;
    writeErrno_ = 0;

    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 2;
    info.format = format;
    SF_VIRTUAL_IO io{&OutputFile::fileLength, &OutputFile::seek, &OutputFile::read,
                     &OutputFile::write, &OutputFile::tell};
    file_ = sf_open_virtual(&io, SFM_WRITE, &info, this);
    if (file_ == nullptr) {
        // With the format and channels fixed, an encoder refuses only the rate (FLAC's
        // limit is lower than the plug-in's).
        std::ostringstream rate;
        rate << std::setprecision(12) << sampleRate;
        const std::string reason = writeErrno_ != 0
                                       ? writeError()
                                       : "this format does not take audio at " + rate.str() + " Hz";
        discard();
        return "cannot write '" + path + "': " + reason;
    }
    // No PEAK chunk: it carries a time stamp, and equal renders must give equal files.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Integer formats clip overs instead of wrapping them around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return {};
}

// Both pointers need at least frames samples. After a system error writeErrno_ stays set, so a
// later commit() fails too.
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
    if (wrote != static_cast<sf_count_t>(frames) || writeErrno_ != 0)
        return "cannot write '" + path_ + "': " + writeError();
    return {};
}

std::string OutputFile::commit()
{
    if (file_ == nullptr)
        return "output file is not open";
    // Encoders write their last frames and the final header on closing.
    const int closed = sf_close(file_);
    // Cleared at once so that discard() cannot close the handle a second time.
    file_ = nullptr;
    // The data is forced to disk before the rename, so that a crash does not leave the target name
    // on a file with missing contents.
    if (writeErrno_ == 0 && fsync(fd_) != 0)
        writeErrno_ = errno;
    // exchange clears fd_ even if close fails, so discard() does not close it again. If an earlier
    // step failed, close is skipped here and left to discard().
    if (writeErrno_ == 0 && close(std::exchange(fd_, -1)) != 0)
        writeErrno_ = errno;
    if (closed != 0 || writeErrno_ != 0) {
        const std::string reason = writeError();
        discard();
        return "cannot write '" + path_ + "': " + reason;
    }
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        // Copied before discard(), whose own system calls may overwrite errno.
        const std::string reason = std::strerror(errno);
        discard();
        return "cannot write '" + path_ + "': " + reason;
    }
    // The temporary name no longer exists after the rename, so it is forgotten before a later
    // discard() could try to unlink it.
    temporaryPath_.clear();
    untrackTemporary();
    return {};
}

// May be called in any state and repeatedly. The encoder is closed first because it can still
// write through fd_, and the path stays tracked until the file is gone.
void OutputFile::discard()
{
    if (file_ != nullptr) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporaryPath_.empty()) {
        unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
        untrackTemporary();
    }
}

std::string OutputFile::writeError() const
{
    // A failure without a system error is the encoder's own; its text is then of no help.
    return writeErrno_ != 0 ? std::strerror(writeErrno_) : "the audio encoder failed";
}

sf_count_t OutputFile::fileLength(void* self)
{
    struct stat status {};
    return fstat(static_cast<OutputFile*>(self)->fd_, &status) == 0 ? status.st_size : -1;
}

sf_count_t OutputFile::seek(sf_count_t offset, int whence, void* self)
{
    return lseek(static_cast<OutputFile*>(self)->fd_, offset, whence);
}

// mkstemp opens the file for reading as well, so libsndfile can read back what it wrote. An error
// is reported as 0 bytes.
sf_count_t OutputFile::read(void* data, sf_count_t bytes, void* self)
{
    const ssize_t got =
        ::read(static_cast<OutputFile*>(self)->fd_, data, static_cast<size_t>(bytes));
    return got < 0 ? 0 : got;
}

// Carries on after short writes: if 1000 of 4096 bytes were taken, the next call offers the other
// 3096. On failure it returns the bytes written so far.
sf_count_t OutputFile::write(const void* data, sf_count_t bytes, void* self)
{
    auto* output = static_cast<OutputFile*>(self);
    const auto* from = static_cast<const char*>(data);
    sf_count_t done = 0;
    while (done < bytes) {
        const ssize_t wrote = ::write(output->fd_, from + done, static_cast<size_t>(bytes - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // Kept from the first failure: later ones only follow from it.
            if (output->writeErrno_ == 0)
                output->writeErrno_ = wrote < 0 ? errno : ENOSPC;
            break;
        }
        done += wrote;
    }
    return done;
}

sf_count_t OutputFile::tell(void* self)
{
    // Moving by 0 from the current position returns the offset without changing it.
    return lseek(static_cast<OutputFile*>(self)->fd_, 0, SEEK_CUR);
}

} // namespace glimmerhorn::render
