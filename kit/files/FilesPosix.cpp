// The file seam on POSIX systems: byte names, XDG settings folder, rename for atomic replace.
#if !defined(_WIN32)

#include "kit/files/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit::files {

namespace {

bool absolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

int closeRetrying(int fd)
{
    // Linux closes the descriptor even when close() reports EINTR; never close twice.
    return ::close(fd) == 0 || errno == EINTR ? 0 : -1;
}

bool writeAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string folderOf(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

} // namespace

Path Path::child(std::string_view name) const
{
    if (empty() || name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return {};
    return Path(native_ + "/" + std::string(name));
}

std::string Path::utf8() const
{
    return native_;
}

Path userSettingsFolder()
{
    // XDG base directories are absolute; a relative one is ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (absolute(config))
        return Path(config);
    const char* home = std::getenv("HOME");
    if (absolute(home))
        return Path(std::string(home) + "/.config");
    return {};
}

bool makeFolder(const Path& folder)
{
    if (folder.empty())
        return false;
    ::mkdir(folder.native().c_str(), 0777);
    struct stat info;
    return ::stat(folder.native().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> listFiles(const Path& folder, std::string_view suffix)
{
    std::vector<std::string> names;
    if (folder.empty())
        return names;
    DIR* dir = ::opendir(folder.native().c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() < suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
            continue;
        // stat follows links, so a link to a regular file counts and a link to a pipe does not.
        struct stat info;
        const std::string path = folder.native() + "/" + std::string(name);
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

bool readFile(const Path& file, std::size_t limit, std::string& content)
{
    content.clear();
    if (file.empty())
        return false;
    // Non-blocking, so that opening a pipe with no writer returns at once; checked below.
    const int fd = ::open(file.native().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    while (ok && content.size() < limit) {
        char buffer[4096];
        const std::size_t want = std::min(sizeof buffer, limit - content.size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        else if (n == 0)
            break;
        else
            content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok)
        content.clear();
    return ok;
}

bool replaceFile(const Path& file, std::string_view content)
{
    if (file.empty())
        return false;
    const std::string folder = folderOf(file.native());

    // A hidden name no listing by suffix picks up, unique within this process and others.
    static std::atomic<unsigned> counter{0};
    const std::string temp =
        folder + "/.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, content);
    ok = ::fsync(fd) == 0 && ok;
    ok = closeRetrying(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), file.native().c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace kit::files

#endif
