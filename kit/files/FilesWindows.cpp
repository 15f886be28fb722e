// The file seam on Windows: UTF-16 paths, %APPDATA%, and MoveFileExW for atomic replace.
#if defined(_WIN32)

#include "kit/files/Files.h"

#include <algorithm>
#include <atomic>
#include <string>

#include <direct.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace kit::files {

namespace {

// Strict conversions: text that does not convert exactly gives an empty result, so a name is
// never silently changed into another one.
std::wstring wide(std::string_view text)
{
    // The conversion calls take an int length, so longer text is refused before the cast below
    // could overflow.
    if (text.empty() || text.size() > 0x7fffffff)
        return {};
    const int size = static_cast<int>(text.size());
    // This first call only measures. The explicit length means no terminator is counted or
    // written, and malformed UTF-8 makes the result 0.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), n);
    return out;
}

std::string narrow(std::wstring_view text)
{
    if (text.empty() || text.size() > 0x7fffffff)
        return {};
    const int size = static_cast<int>(text.size());
    // WC_ERR_INVALID_CHARS makes an unpaired surrogate fail here instead of turning into a
    // replacement character.
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, out.data(), n, nullptr,
                        nullptr);
    return out;
}

bool endsWithIgnoringCase(std::string_view name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    name = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        // Folds only ASCII letters, whatever the locale; the bytes of other UTF-8 characters must
        // match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(name[i]) != lower(suffix[i]))
            return false;
    }
    return true;
}

std::wstring folderOf(const std::wstring& file)
{
    // Either separator ends the folder part. "C:\x" gives "C:" and "\x" gives an empty string,
    // which both work because replaceFile adds the backslash back.
    const std::size_t slash = file.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : file.substr(0, slash);
}

} // namespace

Path Path::child(std::string_view name) const
{
    // A colon would name a stream of a file, not a file.
    if (empty() || name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos ||
        isDeviceName(name))
        return {};
    // A non-empty name comes back empty only when it is not valid UTF-8, so it is refused rather
    // than altered.
    const std::wstring wideName = wide(name);
    if (wideName.empty())
        return {};
    return Path(native_ + L"\\" + wideName);
}

std::string Path::utf8() const
{
    return narrow(native_);
}

Path userSettingsFolder()
{
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData == nullptr || appData[0] == L'\0')
        return {};
    return Path(appData);
}

bool makeFolder(const Path& folder)
{
    if (folder.empty())
        return false;
    // The result is ignored because an existing folder also makes this fail; the attributes read
    // next decide.
    _wmkdir(folder.native().c_str());
    const DWORD attributes = GetFileAttributesW(folder.native().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> listFiles(const Path& folder, std::string_view suffix)
{
    std::vector<std::string> names;
    if (folder.empty())
        return names;
    // A suffix that does not convert widens to nothing and the pattern lists everything; the check
    // on each name still applies the suffix.
    const std::wstring pattern = folder.native() + L"\\*" + wide(suffix);
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
            continue;
        // The pattern also matches through short 8.3 names ("x.glhz" as "X~1.GLH"), so the
        // long name is checked again; names that do not convert could not be opened again.
        std::string name = narrow(entry.cFileName);
        if (!name.empty() && endsWithIgnoringCase(name, suffix))
            names.push_back(std::move(name));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

bool readFile(const Path& file, std::size_t limit, std::string& content)
{
    content.clear();
    if (file.empty())
        return false;
    FILE* f = _wfopen(file.native().c_str(), L"rb");
    if (f == nullptr)
        return false;
    struct _stat64 info;
    // Tests the open file rather than its path, so the file checked is the one that is read.
    bool ok = _fstat64(_fileno(f), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
    while (ok && content.size() < limit) {
        char buffer[4096];
        // Caps the last read at what the limit leaves: with a limit of 5000, the reads ask for
        // 4096 and then 904 bytes.
        const std::size_t want = std::min(sizeof buffer, limit - content.size());
        const std::size_t n = fread(buffer, 1, want, f);
        content.append(buffer, n);
        // A short read means either end of file or an error, and only ferror tells them apart. A
        // file of exactly 4096 bytes ends on a following read of 0.
        if (n < want) {
            ok = ferror(f) == 0;
            break;
        }
    }
    fclose(f);
    if (!ok)
        content.clear();
    return ok;
}

bool replaceFile(const Path& file, std::string_view content)
{
    if (file.empty())
        return false;
    static std::atomic<unsigned> counter{0};
    // The process id separates running processes and the counter separates calls within one.
    // Staying in the target's folder keeps the final move a rename within one folder.
    const std::wstring temp = folderOf(file.native()) + L"\\.tmp-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter.fetch_add(1));
    // CREATE_NEW fails if the name is already taken, so an existing file is not overwritten. No
    // sharing is granted while the handle is open.
    const HANDLE handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    while (ok && !content.empty()) {
        // WriteFile takes a 32-bit count, so the content goes out in pieces of at most 1 MiB; 2.5
        // MiB takes at least three writes.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 20));
        DWORD written = 0;
        // A write that reports success but moves no bytes counts as failure, otherwise the loop
        // would never end.
        ok = WriteFile(handle, content.data(), want, &written, nullptr) != 0 && written > 0;
        content.remove_prefix(written);
    }
    // The call stands left of "&& ok" so that flush and close run even after a failed write. The
    // handle must be closed before the move or the delete, since it was opened without sharing.
    ok = FlushFileBuffers(handle) != 0 && ok;
    ok = CloseHandle(handle) != 0 && ok;
    ok = ok && MoveFileExW(temp.c_str(), file.native().c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok)
        DeleteFileW(temp.c_str());
    return ok;
}

} // namespace kit::files

#endif
