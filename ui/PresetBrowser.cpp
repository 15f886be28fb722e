// The preset list under the header's name box, loading a preset, and the save dialog with its
// typed name, keyboard and messages.
#include "ui/FactoryPresets.h"
#include "ui/GlimmerhornUI.h"
#include "ui/Palette.h"
#include "ui/PresetFiles.h"
#include "ui/Widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace glimmerhorn {

using namespace palette;

namespace {

constexpr int kMaxVisibleRows = 12;
constexpr float kRowHeight = 22.0f;
// The left edge is that of the preset box and the right edge that of the save button, as
// hit-tested in the layout. drawPresetList writes the panel's width out as 278 = 734 − 456, so it
// has to follow a change here.
constexpr float kListX = 456.0f, kListRight = 734.0f, kListTop = 53.0f;

constexpr const char* kPrompt = "SAVE PRESET  -  type a name";
constexpr const char* kNameEmpty = "NAME IS EMPTY";
constexpr const char* kCannotWrite = "COULD NOT WRITE THE PRESET FOLDER";

// The button bounds repeat the rectangles in drawSaveDialog: x 210 + 162 = 372, y 282 + 30 = 312.
// Change both together, or clicks miss what is drawn.
bool onDialogCancel(float x, float y)
{
    return x >= 210 && x <= 372 && y >= 282 && y <= 312;
}
bool onDialogSave(float x, float y)
{
    return x >= 388 && x <= 550 && y >= 282 && y <= 312;
}
// Same rectangle as the dialog's panel: 190 + 380 = 570 across, 190 + 140 = 330 down.
bool insideDialog(float x, float y)
{
    return x >= 190 && x <= 570 && y >= 190 && y <= 330;
}

// In UTF-8 each byte after a character's first has the top bits 10, which the mask isolates.
bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

// ---- The list ---------------------------------------------------------------------------

int GlimmerhornUI::visiblePresetRows() const
{
    return std::min(static_cast<int>(presetEntries_.size()), kMaxVisibleRows);
}

// Gives an index into presetEntries_, not a screen row, or −1 off the list. With listScroll_ at 5,
// y = 80 is 27 units below the top, so row 1 and entry 6. At y = 317 the division gives 12, which
// is held to row 11 when twelve rows show.
int GlimmerhornUI::presetRowAt(float x, float y) const
{
    const int visible = visiblePresetRows();
    if (visible == 0 || x < kListX || x > kListRight || y < kListTop ||
        y > kListTop + kRowHeight * static_cast<float>(visible))
        return -1;
    // (y − 53) / 22; the list's bottom edge belongs to its last visible row, not to the hidden
    // row below it.
    const int row = std::min(static_cast<int>(y * 0.045454547f - 2.409091f), visible - 1);
    const int entry = listScroll_ + row;
    return entry < static_cast<int>(presetEntries_.size()) ? entry : -1;
}

void GlimmerhornUI::openPresetList()
{
    // Rebuilt at every opening, so it shows the folder as it is now.
    presetEntries_.clear();
    // Factory presets go in first and in their own order, because loadPreset uses the entry index
    // directly as an index into factoryPresets().
    for (const FactoryPreset& preset : factoryPresets())
        presetEntries_.push_back({preset.name, true});
    for (std::string& name : listUserPresets())
        presetEntries_.push_back({std::move(name), false});
    // Back to the top with no hover, since an offset or index from the previous list could point
    // past the end of this one.
    listScroll_ = 0;
    listHover_ = -1;
    listOpen_ = true;
}

void GlimmerhornUI::pressInPresetList(float x, float y)
{
    // Every press closes the list; one on a row loads it.
    const int entry = presetRowAt(x, y);
    listOpen_ = false;
    listHover_ = -1;
    // A press outside the rows passes −1, which loadPreset ignores.
    loadPreset(entry);
}

void GlimmerhornUI::hoverPresetList(float x, float y)
{
    const int hover = presetRowAt(x, y);
    // Repaints only when the pointer reaches another row, not on each movement.
    if (hover != listHover_) {
        listHover_ = hover;
        repaint();
    }
}

void GlimmerhornUI::scrollPresetList(int dir, float x, float y)
{
    // The largest offset that still fills the visible rows: 30 entries with 12 showing give 18. A
    // short list gives 0 and does not scroll.
    const int last = static_cast<int>(presetEntries_.size()) - visiblePresetRows();
    // A positive dir moves towards the top of the list.
    listScroll_ = std::clamp(listScroll_ - dir, 0, std::max(last, 0));
    // The pointer stays put while the rows move under it, so the hovered entry is looked up again.
    listHover_ = presetRowAt(x, y);
    repaint();
}

void GlimmerhornUI::loadPreset(int entry)
{
    if (entry < 0 || entry >= static_cast<int>(presetEntries_.size()))
        return;
    const PresetEntry& preset = presetEntries_[static_cast<std::size_t>(entry)];

    ParameterValues values;
    if (preset.factory) {
        values = factoryPresets()[static_cast<std::size_t>(entry)].values;
    } else {
        const std::optional<ParameterValues> read = readPresetFile(preset.name);
        if (!read)
            return; // deleted since the list was built: nothing changes
        values = *read;
    }
    // File values arrive without a range check. Clamping also removes NaN, which would compare
    // unequal to everything in the loop below and so always count as a change.
    values = clampPresetValues(values);

    // Each changed parameter in its own gesture, in index order; links are not applied.
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        if (values[i] == params_[i])
            continue;
        params_[i] = values[i];
        editParameter(i, true);
        setParameterValue(i, values[i]);
        editParameter(i, false);
    }
    // Reached only once values were obtained, so a failed read keeps the previous name and
    // modified mark.
    currentPresetName_ = preset.name;
    presetModified_ = false;
    setState("preset_name", currentPresetName_.c_str());
}

// ---- The save dialog --------------------------------------------------------------------

void GlimmerhornUI::openSaveDialog()
{
    // Only user presets count as taken. With a factory preset in use the dialog therefore offers a
    // numbered name, unless a user preset has the same name.
    const std::vector<std::string> users = listUserPresets();
    const auto taken = [&users](const std::string& name) {
        return std::find(users.begin(), users.end(), name) != users.end();
    };

    // Offer to overwrite the user preset in use, else the first free "Preset NN".
    typedName_.clear();
    if (taken(currentPresetName_))
        typedName_ = currentPresetName_;
    // Stops at the first free number: with "Preset 01" and "Preset 02" taken it offers "Preset
    // 03". If all 999 are taken the field stays empty.
    for (int i = 1; typedName_.empty() && i <= 999; ++i) {
        char candidate[24];
        std::snprintf(candidate, sizeof candidate, "Preset %02d", i);
        if (!taken(candidate))
            typedName_ = candidate;
    }

    // Treats the offered name as selected: the first typed character replaces it and Backspace
    // clears it whole.
    selectAllPending_ = true;
    dialogMessage_.clear();
    dialogHover_ = 0;
    dialogOpen_ = true;
    // Paired with the releaseFocus in closeSaveDialog; every way of closing the dialog should go
    // through that method.
    requestFocus();
}

void GlimmerhornUI::savePreset()
{
    // Works on a cleaned copy, so after a failure the field still shows what was typed. A name
    // made only of dots or blanks comes out empty and is refused.
    const std::string name = sanitizePresetName(typedName_);
    if (name.empty()) {
        dialogMessage_ = kNameEmpty;
        return;
    }
    // Both failures return before closeSaveDialog, leaving the dialog open with its message so
    // that the user can try again.
    if (!writePresetFile(name, params_)) {
        dialogMessage_ = kCannotWrite;
        return;
    }
    // Keeps the cleaned name, the one the file has: typing "a/b" stores "ab".
    currentPresetName_ = name;
    presetModified_ = false;
    setState("preset_name", name.c_str());
    closeSaveDialog();
}

void GlimmerhornUI::closeSaveDialog()
{
    dialogOpen_ = false;
    // The host's keys (its transport's space bar) work again.
    releaseFocus();
}

void GlimmerhornUI::pressInSaveDialog(float x, float y)
{
    // A press outside the panel cancels as the button does; one inside but off both buttons does
    // nothing.
    if (onDialogCancel(x, y) || !insideDialog(x, y))
        closeSaveDialog();
    else if (onDialogSave(x, y))
        savePreset();
}

void GlimmerhornUI::hoverSaveDialog(float x, float y)
{
    // 1 is Cancel, 2 is Save and 0 neither; drawSaveDialog compares against the same numbers.
    const int hover = onDialogCancel(x, y) ? 1 : onDialogSave(x, y) ? 2 : 0;
    if (hover != dialogHover_) {
        dialogHover_ = hover;
        repaint();
    }
}

bool GlimmerhornUI::onKeyboard(const kit::ui::KeyboardEvent& event)
{
    // Without the dialog, keys belong to the host (its transport keys keep working).
    if (!dialogOpen_)
        return false;
    // Releases are consumed too while the dialog is open, so they do not count as unhandled.
    if (!event.press)
        return true;

    switch (event.key) {
    case kit::ui::kKeyBackspace:
    // Delete acts as Backspace because the caret is always at the end of the text.
    case kit::ui::kKeyDelete:
        if (selectAllPending_) {
            typedName_.clear();
        } else if (!typedName_.empty()) {
            // The whole last character: its continuation bytes and the lead byte before them.
            while (typedName_.size() > 1 && isContinuationByte(typedName_.back()))
                typedName_.pop_back();
            // Removes the lead byte, or a plain ASCII character. For "é" (C3 A9) the loop has
            // taken A9 and this takes C3; the loop's size check leaves a byte for it.
            typedName_.pop_back();
        }
        selectAllPending_ = false;
        dialogMessage_.clear();
        break;
    case kit::ui::kKeyEnter:
        savePreset();
        break;
    case kit::ui::kKeyEscape:
        closeSaveDialog();
        break;
    // Other keys change nothing here but are still reported as handled; their text arrives through
    // onCharacterInput.
    default:
        break;
    }
    repaint();
    return true;
}

bool GlimmerhornUI::onCharacterInput(const kit::ui::CharacterInputEvent& event)
{
    if (!dialogOpen_)
        return false;
    // Control codes such as Backspace (8) and Enter (13) are consumed without entering the name;
    // onKeyboard acts on those keys.
    if (event.character < 32 || event.character == 127)
        return true;

    if (selectAllPending_)
        typedName_.clear();
    selectAllPending_ = false;
    dialogMessage_.clear();
    // Forbidden file-name characters may be typed; saving drops them.
    if (typedName_.size() < kPresetNameLimit) {
        // The length is tested before appending, so 27 bytes plus a three-byte character make 30.
        // sanitizePresetName brings the name back within the limit on saving.
        if (event.character <= 127)
            typedName_ += static_cast<char>(event.character);
        else
            typedName_.append(event.string, strnlen(event.string, sizeof event.string));
    }
    repaint();
    return true;
}

// ---- Drawing ----------------------------------------------------------------------------

void GlimmerhornUI::drawPresetList()
{
    Canvas& c = canvas();
    const int n = static_cast<int>(presetEntries_.size());
    const int visible = visiblePresetRows();
    // Leaves 4 units above and below the rows: twelve rows span y 53 to 317, the panel 49 to 321.
    drawPanel(c, kListX, 49, 278, kRowHeight * static_cast<float>(visible) + 8);

    for (int i = 0; i < visible && listScroll_ + i < n; ++i) {
        const int e = listScroll_ + i;
        const PresetEntry& entry = presetEntries_[static_cast<std::size_t>(e)];
        const float rowY = kListTop + kRowHeight * static_cast<float>(i);
        const bool hovered = e == listHover_;
        const bool current = entry.name == currentPresetName_;

        if (hovered) {
            c.beginPath();
            c.roundedRect(460, rowY, 270, 22, 4);
            c.fillColor(white(0.09f));
            c.fill();
        }
        c.save();
        // Cuts a long name off at x 672 so that it cannot run into the tag, which is right-aligned
        // at 720. The restore below lifts the clip before the tag is drawn.
        c.intersectScissor(464, rowY, 208, 22);
        drawLabel(c, 470, rowY + 11.5f, 11.5f, 0,
                  current ? kTeal : kTextBright.withAlpha(hovered ? 1.0f : 0.85f), kLeft,
                  entry.name.c_str());
        c.restore();
        drawLabel(c, 720, rowY + 11.5f, 8.5f, 1, kTextDim.withAlpha(0.8f), kRight,
                  entry.factory ? "FACTORY" : "USER");
    }

    if (n > kMaxVisibleRows) {
        const float rows = static_cast<float>(visible);
        // The thumb's height is the visible share of the list. With 24 entries it is 272 × 12 / 24
        // = 136 high, and its top moves from y 52 to 182 as listScroll_ goes from 0 to 12. The
        // division by n − visible is sound because this branch needs more entries than rows.
        const float h = (8 + kRowHeight * rows) * rows / static_cast<float>(n);
        const float y = 52 + (kRowHeight * rows + 2 - h) * static_cast<float>(listScroll_) /
                                 static_cast<float>(n - visible);
        c.beginPath();
        c.roundedRect(729, y, 2.5f, h, 1.2f);
        c.fillColor(white(0.3f));
        c.fill();
    }
}

void GlimmerhornUI::drawSaveDialog()
{
    Canvas& c = canvas();

    c.beginPath();
    c.roundedRect(8, 8, 744, 655, 10);
    c.fillColor(black(0.5f));
    c.fill();
    drawPanel(c, 190, 190, 380, 140);

    if (dialogMessage_.empty())
        drawLabel(c, 210, 214, 10, 2, kTextDim, kLeft, kPrompt);
    else
        drawLabel(c, 210, 214, 10, 2, kOrange, kLeft, dialogMessage_.c_str());

    c.beginPath();
    c.roundedRect(210, 232, 340, 32, 5);
    c.fillColor(Color::rgb(8, 9, 11));
    c.fill();
    c.beginPath();
    // Inset by half the stroke's width, so the one-unit outline stays within the filled field.
    c.roundedRect(210.5f, 232.5f, 339, 31, 4.5f);
    c.strokeColor(kTeal.withAlpha(0.7f));
    c.strokeWidth(1.0f);
    c.stroke();

    c.save();
    // Keeps a long name, its highlight and the caret inside the field.
    c.intersectScissor(216, 232, 328, 32);
    // Size and alignment are set before textBounds, so that the highlight is measured with the
    // settings the text is drawn with.
    c.fontSize(14);
    c.textAlign(kLeft);
    if (selectAllPending_ && !typedName_.empty()) {
        float bounds[4] = {};
        c.textBounds(222, 248.5f, typedName_.c_str(), nullptr, bounds);
        c.beginPath();
        c.roundedRect(bounds[0] - 3, 238, bounds[2] - bounds[0] + 6, 20, 3);
        c.fillColor(kTeal.withAlpha(0.28f));
        c.fill();
    }
    c.fillColor(kTextBright);
    const float end = c.text(222, 248.5f, typedName_.c_str());
    c.beginPath();
    // The caret stands 2 units after the text; with an empty name it uses the text's start, 222 +
    // 2.
    c.rect(typedName_.empty() ? 224 : end + 2, 240, 1.5f, 16);
    c.fillColor(kTeal);
    c.fill();
    c.restore();

    drawButton(c, 210, 282, 162, 30, dialogHover_ == 1, false);
    drawButton(c, 388, 282, 162, 30, dialogHover_ == 2, true);
    drawLabel(c, 291, 297.5f, 10.5f, 2, kTextBright, kCentred, "CANCEL");
    drawLabel(c, 469, 297.5f, 10.5f, 2, Color::rgb(34, 20, 12), kCentred, "SAVE");
}

} // namespace glimmerhorn
