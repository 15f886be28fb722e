// The parts of the file seam every system shares.
#include "kit/files/Files.h"

#include <array>
#include <cctype>

namespace kit::files {

bool isDeviceName(std::string_view name)
{
    // The system looks only at the part before the first dot, without trailing blanks.
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);

    std::string upper;
    for (const char c : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
    for (const std::string_view device : kPlain)
        if (upper == device)
            return true;

    if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0))
        return false;
    const std::string_view digit = std::string_view(upper).substr(3);
    if (digit.size() == 1)
        return digit[0] >= '1' && digit[0] <= '9';
    // ¹ ² ³ in UTF-8.
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

} // namespace kit::files
