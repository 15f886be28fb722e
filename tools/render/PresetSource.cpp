/*
 * Finds the values a render starts from, by file path or by preset name. Names are looked up among
 * the built-in presets first and the user's presets second, and values found either way go through
 * clampPresetValues. That step matters because resolveParameterSettings takes preset values
 * without checking their range. A file that can't be read sets unreadableFile, while an unknown or
 * ambiguous name sets only the error.
 */
#include "tools/render/PresetSource.h"

#include "ui/FactoryPresets.h"
#include "ui/PresetFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace glimmerhorn::render {

namespace {

// The casts are needed because std::tolower is undefined for negative values, which a plain char
// can hold for bytes above 127.
bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Quoted, with control bytes shown as '?': a file name made by hand may hold a line break,
// and every message is a single line.
std::string quoted(const std::string& text)
{
    std::string shown = "'";
    for (const char c : text)
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return shown + "'";
}

std::string quotedList(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + quoted(name);
    return list;
}

// Why a file the reader refused could not be read, told without opening it again.
std::string whyUnreadable(const std::string& path)
{
    // Runs after the failed read and goes from the broadest cause to the narrowest: existence,
    // kind, permission. "read error" is what remains when none of these explains the refusal.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? "no such file" : std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "it is a folder";
    if (!S_ISREG(info.st_mode))
        return "it is not a regular file";
    if (::access(path.c_str(), R_OK) != 0)
        return std::strerror(errno);
    return "read error";
}

PresetSourceResult fromFile(const std::string& path)
{
    PresetSourceResult result;
    const std::optional<ParameterValues> read = readPresetFileAt(kit::files::Path(path));
    if (!read) {
        result.error = "cannot read preset file " + quoted(path) + ": " + whyUnreadable(path);
        result.unreadableFile = true;
        return result;
    }
    result.values = clampPresetValues(*read);
    return result;
}

PresetSourceResult fromName(const std::string& name)
{
    PresetSourceResult result;
    // Returning here means a built-in preset hides a user preset of the same name in any case;
    // that one can still be given by path with --preset-file.
    for (const FactoryPreset& preset : factoryPresets()) {
        if (sameIgnoringCase(name, preset.name)) {
            // The copy has no bounds check: ParameterValues must hold at least as many values as a
            // factory preset.
            ParameterValues values;
            std::copy(preset.values.begin(), preset.values.end(), values.begin());
            result.values = clampPresetValues(values);
            return result;
        }
    }

    const UserPresets user = findUserPresets();
    std::vector<std::string> matches;
    // An exact match ends the search for others. With user presets "Warm" and "warm", asking for
    // "warm" picks that one, while "WARM" matches both and is refused below.
    if (std::find(user.names.begin(), user.names.end(), name) != user.names.end())
        matches = {name};
    else
        for (const std::string& candidate : user.names)
            if (sameIgnoringCase(name, candidate))
                matches.push_back(candidate);

    if (matches.size() > 1) {
        result.error = "preset " + quoted(name) + " matches the user presets " +
                       quotedList(matches) + ": give the name exactly";
        return result;
    }
    if (matches.empty()) {
        std::vector<std::string> builtIn;
        for (const FactoryPreset& preset : factoryPresets())
            builtIn.emplace_back(preset.name);
        // Lists what could have been given instead, and tells a missing folder apart from an empty
        // one.
        std::string known = "built-in: " + quotedList(builtIn) + "; ";
        if (user.folder.empty())
            known += "no user preset folder";
        else if (user.names.empty())
            known += "no user presets in " + quoted(user.folder);
        else
            known += "user: " + quotedList(user.names);
        result.error = "unknown preset " + quoted(name) + " (" + known + ")";
        return result;
    }

    // Uses the name as listed, not as typed, since the two may differ in case and the file system
    // may care.
    const std::optional<ParameterValues> read = readPresetFile(matches.front());
    if (!read) {
        // Listed a moment ago: removed or replaced by something that is no file since.
        const std::string path = presetFolder(false).child(matches.front() + kPresetSuffix).utf8();
        result.error = "cannot read user preset " + quoted(path) + ": " + whyUnreadable(path);
        result.unreadableFile = true;
        return result;
    }
    result.values = clampPresetValues(*read);
    return result;
}

} // namespace

// parseCommandLine refuses both options together, so the order of these tests matters only for a
// CommandLine filled in some other way. With neither set, the result is ok() but has no values.
PresetSourceResult loadPreset(const CommandLine& options)
{
    if (!options.presetFile.empty())
        return fromFile(options.presetFile);
    if (!options.preset.empty())
        return fromName(options.preset);
    return {};
}

UserPresets findUserPresets()
{
    return {presetFolder(false).utf8(), listUserPresets()};
}

} // namespace glimmerhorn::render
