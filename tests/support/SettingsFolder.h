// A fresh temporary folder made the user's settings folder for the test's duration, through the
// environment variable the system reads ($XDG_CONFIG_HOME, or %APPDATA% on Windows).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <stdlib.h>
#endif

namespace glimmerhorn::test {

class SettingsFolder {
  public:
#if defined(_WIN32)
    static constexpr const char* kVariable = "APPDATA";
#else
    static constexpr const char* kVariable = "XDG_CONFIG_HOME";
#endif

    SettingsFolder()
    {
        const char* previous = std::getenv(kVariable);
        if (previous != nullptr)
            previous_ = previous;
        std::mt19937_64 random(std::random_device{}());
        root_ = std::filesystem::temp_directory_path() /
                ("glimmerhorn-settings-" + std::to_string(random()));
        std::filesystem::create_directories(root_);
        set(root_);
    }
    ~SettingsFolder()
    {
        if (previous_)
            setVariable(*previous_);
        else
            unset();
        std::error_code ignored;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    SettingsFolder(const SettingsFolder&) = delete;
    SettingsFolder& operator=(const SettingsFolder&) = delete;

    const std::filesystem::path& root() const
    {
        return root_;
    }
    // Where the presets live below it.
    std::filesystem::path presets() const
    {
        return root_ / "Quorvane" / "Glimmerhorn" / "Presets";
    }

    void set(const std::filesystem::path& folder)
    {
        setVariable(folder.u8string());
    }
    static void unset()
    {
#if defined(_WIN32)
        _putenv_s(kVariable, "");
#else
        ::unsetenv(kVariable);
#endif
    }
    static void setVariable(const std::string& value)
    {
#if defined(_WIN32)
        // The wide environment is the one the file seam reads.
        const std::wstring text = L"APPDATA=" + std::filesystem::u8path(value).wstring();
        _wputenv(text.c_str());
#else
        ::setenv(kVariable, value.c_str(), 1);
#endif
    }

  private:
    std::filesystem::path root_;
    std::optional<std::string> previous_;
};

} // namespace glimmerhorn::test
