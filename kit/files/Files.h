// Files and folders an editor keeps for the user, with every platform difference kept here:
// native paths (UTF-16 on Windows), the per-user settings folder, listing, bounded reads, and
// writes that replace a file only once its new content is complete.
//
// Names cross this interface as UTF-8. Everything runs on the calling thread and blocks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit::files {

class Path {
  public:
#if defined(_WIN32)
    using Native = std::wstring;
#else
    using Native = std::string;
#endif

    Path() = default;
    explicit Path(Native native) : native_(std::move(native)) {}

    bool empty() const
    {
        return native_.empty();
    }
    // One more level below this path. Empty when this path is empty or the name could leave
    // the folder or name no plain file: empty, "." or "..", a separator, a NUL, text the system
    // cannot hold, or on Windows a device name such as CON or COM1.
    Path child(std::string_view utf8Name) const;
    std::string utf8() const;
    const Native& native() const
    {
        return native_;
    }

  private:
    Native native_;
};

// The folder for per-user application settings: %APPDATA% on Windows, elsewhere
// $XDG_CONFIG_HOME, or ~/.config when that is unset, empty or relative. Empty when the
// environment names no usable folder.
Path userSettingsFolder();

// Creates one folder level. True when the folder exists afterwards.
bool makeFolder(const Path& folder);

// UTF-8 names of the regular files (or links to them) in a folder whose names end with the
// suffix (without regard to case on Windows, as the system compares names). Folders, devices
// and pipes are left out; a folder that cannot be read lists nothing. Unsorted.
std::vector<std::string> listFiles(const Path& folder, std::string_view suffix);

// The first `limit` bytes of a regular file. False when the file is missing, unreadable or
// not a regular file (a pipe or device would block the caller).
bool readFile(const Path& file, std::size_t limit, std::string& content);

// Replaces the file's content: writes a temporary file in the same folder and renames it over
// the file only once everything was written, flushed and closed. On failure the old file is
// untouched and no temporary file is left behind.
bool replaceFile(const Path& file, std::string_view content);

// True for names Windows gives to devices rather than files: CON, PRN, AUX, NUL, COM1 to COM9,
// LPT1 to LPT9 (and the superscript-digit forms), CONIN$ and CONOUT$, in any case, alone or
// followed by an extension or blanks.
bool isDeviceName(std::string_view utf8Name);

} // namespace kit::files
