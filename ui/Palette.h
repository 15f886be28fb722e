// The editor's named colours.
#pragma once

#include "kit/ui/Canvas.h"

namespace glimmerhorn::palette {

using kit::ui::Color;

constexpr Color kCopper = Color::rgb(168, 122, 94);
constexpr Color kPeach = Color::rgb(244, 186, 146);
constexpr Color kTeal = Color::rgb(62, 214, 196);
constexpr Color kTextBright = Color::rgb(232, 234, 238);
constexpr Color kOrange = Color::rgb(255, 176, 66);
constexpr Color kSalmon = Color::rgb(224, 152, 106);
constexpr Color kLavender = Color::rgb(168, 158, 245);
constexpr Color kTextDim = Color::rgb(132, 138, 150);

constexpr Color kBackground = Color::rgb(11, 12, 15);

// The alpha sets how strongly it lightens what is beneath: the preset list uses 0.09 for the
// hovered row and 0.3 for the scroll thumb.
constexpr Color white(float alpha)
{
    return {1.0f, 1.0f, 1.0f, alpha};
}
// At 0.5 this is the veil that dims the editor behind the save dialog.
constexpr Color black(float alpha)
{
    return {0.0f, 0.0f, 0.0f, alpha};
}

// Mid is orange, the two sides teal.
constexpr Color voiceAccent(int voice)
{
    // Any index other than 0 gives teal, so voices 1 and 2 look alike.
    return voice == 0 ? kOrange : kTeal;
}

} // namespace glimmerhorn::palette
