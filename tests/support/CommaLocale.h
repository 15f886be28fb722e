// A process locale whose decimal point is ',' for a test's duration, in C (printf) and in C++
// (streams). On Linux no such locale is installed on the build machines, so glibc's localedef
// builds one; on Windows the C runtime's German locale has it. Where neither works, active()
// stays false and the tests skip.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

namespace glimmerhorn::test {

class CommaLocale {
  public:
    CommaLocale()
    {
#if defined(_WIN32)
        if (std::setlocale(LC_ALL, "German_Germany.1252") == nullptr)
            return;
        activateStreams();
#else
        folder_ = std::filesystem::temp_directory_path() /
                  ("comma-locale-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder_ / "out");
        std::ofstream(folder_ / "comma") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep "
                                            "\".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        const std::string command = "localedef -c -i '" + (folder_ / "comma").string() +
                                    "' -f ANSI_X3.4-1968 '" +
                                    (folder_ / "out" / "comma_TEST").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1)
            return;
        setenv("LOCPATH", (folder_ / "out").c_str(), 1);
        if (std::setlocale(LC_ALL, "comma_TEST") == nullptr)
            return;
        activateStreams();
#endif
    }

    ~CommaLocale()
    {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
#if !defined(_WIN32)
        unsetenv("LOCPATH");
#endif
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const
    {
        return active_;
    }

  private:
    // The C++ side gets its comma from a facet: a named std::locale would leak glibc's locale
    // path under the leak checker.
    void activateStreams()
    {
        std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 0.5);
        std::ostringstream stream;
        stream << 0.5;
        active_ = std::string(text) == "0,5" && stream.str() == "0,5";
    }

    struct CommaPunctuation : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };

    std::filesystem::path folder_;
    bool active_ = false;
};

} // namespace glimmerhorn::test
