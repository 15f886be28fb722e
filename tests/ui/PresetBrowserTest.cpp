// The preset list and the save dialog, driven through the editor's pointer, key and text events
// with presets in a temporary settings folder. The window is 760 × 672, so pixels are layout
// units.
#include "EditorHarness.h"

#include "tests/support/SettingsFolder.h"
#include "ui/PresetFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace glimmerhorn;
using glimmerhorn::test::Editor;
using glimmerhorn::test::RecordingHost;
using glimmerhorn::test::SettingsFolder;
namespace fs = std::filesystem;
using Kind = RecordingHost::Kind;

namespace {

constexpr float kRowTop = 53, kRowHeight = 22;

// Also notes where the states fall among the parameter edits, and focus requests.
class OrderedHost : public RecordingHost {
  public:
    void setState(const char* key, const char* value) override
    {
        editsBeforeState.push_back(edits.size());
        RecordingHost::setState(key, value);
    }
    void requestFocus() override
    {
        ++focusRequests;
        focused = true;
    }
    void releaseFocus() override { focused = false; }
    std::vector<std::size_t> editsBeforeState;
    int focusRequests = 0;
    bool focused = false;
};

struct PresetEditor : Editor {
    PresetEditor() { ui->attachHost(&host); }

    void openList() { ASSERT_TRUE(press(500, 33)) << "preset name box"; }
    float rowY(int row) const { return kRowTop + kRowHeight * static_cast<float>(row) + 11; }
    void pick(int row)
    {
        openList();
        press(600, rowY(row));
    }
    void openDialog() { ASSERT_TRUE(press(690, 33)) << "SAVE"; }

    bool key(uint32_t key, bool pressed = true)
    {
        kit::ui::KeyboardEvent e;
        e.press = pressed;
        e.key = key;
        return ui->onKeyboard(e);
    }
    // One character event per UTF-8 character, as a window delivers typed text.
    void type(const std::string& text)
    {
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            uint32_t code = n == 1 ? lead : lead & (0x3Fu >> (n - 1));
            for (std::size_t k = 1; k < n; ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
            character(code, text.substr(i, n));
            i += n;
        }
    }
    bool character(uint32_t code, const std::string& utf8)
    {
        kit::ui::CharacterInputEvent e;
        e.character = code;
        utf8.copy(e.string, sizeof e.string - 1);
        return ui->onCharacterInput(e);
    }

    OrderedHost host;
};

std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> namesOf(const std::vector<PresetEntry>& entries)
{
    std::vector<std::string> names;
    for (const PresetEntry& e : entries)
        names.push_back(e.name + (e.factory ? " F" : " U"));
    return names;
}

} // namespace

TEST(PresetBrowser, LoadingSendsOnlyChangesEachInItsOwnGestureThenTheName)
{
    SettingsFolder settings;
    PresetEditor e;
    e.pick(0); // Init over the defaults: nothing changes, the name is still set
    EXPECT_TRUE(e.host.edits.empty());
    ASSERT_EQ(e.host.states.size(), 1u);
    EXPECT_EQ(e.host.states[0], (std::pair<std::string, std::string>("preset_name", "Init")));
    e.host.clear();
    e.host.editsBeforeState.clear();

    e.pick(1);
    const std::vector<std::tuple<Kind, uint32_t, float>> expected = {
        {Kind::Begin, 1, 0},  {Kind::Set, 1, 9},  {Kind::End, 1, 0},
        {Kind::Begin, 2, 0},  {Kind::Set, 2, -9}, {Kind::End, 2, 0},
        {Kind::Begin, 21, 0}, {Kind::Set, 21, 1}, {Kind::End, 21, 0}};
    ASSERT_EQ(e.host.edits.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(e.host.edits[i].kind, std::get<0>(expected[i])) << i;
        EXPECT_EQ(e.host.edits[i].index, std::get<1>(expected[i])) << i;
        EXPECT_EQ(e.host.edits[i].value, std::get<2>(expected[i])) << i;
    }
    ASSERT_EQ(e.host.states.size(), 1u);
    EXPECT_EQ(e.host.states[0].second, "Wide Detune");
    EXPECT_EQ(e.host.editsBeforeState, std::vector<std::size_t>{expected.size()});
    EXPECT_FALSE(e.ui->presetListOpen());
    EXPECT_EQ(e.ui->currentPresetName(), "Wide Detune");

    // Linked and inverted now: dragging Side L up moves Side R down.
    e.drag(215, 332, 50);
    EXPECT_EQ(e.ui->parameters()[1], 309.0f);
    EXPECT_EQ(e.ui->parameters()[2], -309.0f);
    EXPECT_TRUE(e.ui->presetModified());

    // Sub Mid, then Init: only the Mid pitch and the link changed by hand go back; the
    // modified mark goes away.
    e.pick(4);
    e.press(380, 332); // L-R link off, a change of its own
    EXPECT_TRUE(e.ui->presetModified());
    e.host.clear();
    e.pick(0);
    std::vector<uint32_t> sent;
    for (const RecordingHost::Edit& edit : e.host.edits)
        if (edit.kind == Kind::Set)
            sent.push_back(edit.index);
    EXPECT_EQ(sent, (std::vector<uint32_t>{0, 3}));
    EXPECT_TRUE(e.host.gesturesWellFormed());
    EXPECT_FALSE(e.ui->presetModified());
}

TEST(PresetBrowser, ListRowsPressesHoverAndWheel)
{
    SettingsFolder settings;
    for (const char* name : {"Zeta", "Pad", "alpha"})
        writeText(settings.presets() / (std::string(name) + ".glh"), "vol_mid=-3\n");
    PresetEditor e;
    e.openList();
    EXPECT_TRUE(e.ui->presetListOpen());
    EXPECT_EQ(namesOf(e.ui->presetEntries()),
              (std::vector<std::string>{"Init F", "Wide Detune F", "Octave Sides F", "Slow Drift F",
                                        "Sub Mid F", "Pad U", "Zeta U", "alpha U"}));

    // Hover follows the pointer and is consumed; the wheel does not scroll a short list.
    EXPECT_TRUE(e.move(600, e.rowY(6)));
    EXPECT_EQ(e.ui->presetListHover(), 6);
    EXPECT_TRUE(e.move(600, kRowTop + kRowHeight * 8 + 3));
    EXPECT_EQ(e.ui->presetListHover(), -1);
    EXPECT_TRUE(e.wheel(600, e.rowY(2), -1));
    EXPECT_EQ(e.ui->presetListScroll(), 0);

    // A press below the last row, or beside the list, closes it and loads nothing.
    for (const auto& [x, y] : {std::pair<float, float>{600, kRowTop + kRowHeight * 8 + 3},
                               {300, e.rowY(1)},
                               {740, e.rowY(1)}}) {
        if (!e.ui->presetListOpen())
            e.openList();
        e.host.clear();
        EXPECT_TRUE(e.press(x, y));
        EXPECT_FALSE(e.ui->presetListOpen());
        EXPECT_TRUE(e.host.edits.empty());
        EXPECT_TRUE(e.host.states.empty());
    }
    // The list takes the press: the knob underneath is not touched.
    e.openList();
    e.host.clear();
    e.press(380, 152);
    EXPECT_FALSE(e.ui->presetListOpen());
    EXPECT_TRUE(e.host.edits.empty());

    e.pick(7);
    EXPECT_EQ(e.ui->currentPresetName(), "alpha");
    EXPECT_EQ(e.ui->parameters()[18], -3.0f);

    // Twenty entries: twelve rows show; one row per notch, from 0 to 8.
    for (int i = 0; i < 12; ++i)
        writeText(settings.presets() / ("User " + std::to_string(10 + i) + ".glh"), "");
    e.openList();
    ASSERT_EQ(e.ui->presetEntries().size(), 20u);
    e.wheel(600, e.rowY(0), 1);
    EXPECT_EQ(e.ui->presetListScroll(), 0);
    e.wheel(600, e.rowY(0), -1);
    EXPECT_EQ(e.ui->presetListScroll(), 1);
    EXPECT_EQ(e.ui->presetListHover(), 1);
    for (int i = 0; i < 20; ++i)
        e.wheel(600, e.rowY(0), -1);
    EXPECT_EQ(e.ui->presetListScroll(), 8);
    EXPECT_EQ(e.ui->presetListHover(), 8);
    EXPECT_TRUE(e.wheel(600, e.rowY(0), 0)); // consumed, no movement
    EXPECT_EQ(e.ui->presetListScroll(), 8);

    // The list's bottom edge belongs to its last visible row, not the hidden one below it.
    e.wheel(600, e.rowY(0), 1);
    e.press(600, kRowTop + kRowHeight * 12);
    EXPECT_EQ(e.ui->currentPresetName(), e.ui->presetEntries()[7 + 11].name);
}

TEST(PresetBrowser, UserPresetsAreClampedAndUnreadableOnesChangeNothing)
{
    SettingsFolder settings;
    writeText(settings.presets() / "Loud.glh",
              "vol_mid=30\nlfo_div_mid=6.6\nlfo_rate_mid=inf\nlfo_amount_mid=nan\nlink_ml=0.7\n");
    writeText(settings.presets() / "Init.glh", "pitch_mid=-5\n");
    writeText(settings.presets() / "Gone.glh", "pitch_mid=100\n");
    PresetEditor e;

    e.openList();
    fs::remove(settings.presets() / "Gone.glh");
    e.host.clear();
    e.press(600, e.rowY(5)); // Gone: deleted since the list was built
    EXPECT_FALSE(e.ui->presetListOpen());
    EXPECT_TRUE(e.host.edits.empty());
    EXPECT_TRUE(e.host.states.empty());
    EXPECT_EQ(e.ui->currentPresetName(), "Init");

    e.pick(6); // the list no longer holds Gone
    EXPECT_EQ(e.ui->currentPresetName(), "Loud");
    const std::map<uint32_t, float> values = e.host.lastValues();
    EXPECT_EQ(values, (std::map<uint32_t, float>{{4, 1}, {6, 40}, {9, 7}, {18, 19}}));
    EXPECT_TRUE(e.host.gesturesWellFormed());

    // The user's "Init" is a row of its own; the built-in row still loads the built-in values.
    e.pick(5);
    EXPECT_EQ(e.ui->parameters()[0], -5.0f);
    e.pick(0);
    EXPECT_EQ(e.ui->parameters(), kDefaultParameterValues);
}

TEST(PresetBrowser, SaveDialogSuggestsTypesAndSaves)
{
    SettingsFolder settings;
    writeText(settings.presets() / "Preset 01.glh", "");
    writeText(settings.presets() / "Preset 03.glh", "");
    PresetEditor e;
    e.set(18, -6.5f);

    e.openDialog();
    EXPECT_TRUE(e.ui->saveDialogOpen());
    EXPECT_EQ(e.ui->typedName(), "Preset 02");
    EXPECT_TRUE(e.ui->nameSelected());
    EXPECT_EQ(e.host.focusRequests, 1);
    e.type("x");
    EXPECT_EQ(e.ui->typedName(), "x");
    EXPECT_FALSE(e.ui->nameSelected());
    e.type("/y");
    e.host.clear();
    EXPECT_TRUE(e.key(kit::ui::kKeyEnter));
    EXPECT_FALSE(e.ui->saveDialogOpen());
    EXPECT_EQ(contentOf(settings.presets() / "xy.glh"), presetFileText(e.ui->parameters()));
    EXPECT_NE(contentOf(settings.presets() / "xy.glh").find("\nvol_mid=-6.5\n"), std::string::npos);
    ASSERT_EQ(e.host.states.size(), 1u);
    EXPECT_EQ(e.host.states[0], (std::pair<std::string, std::string>("preset_name", "xy")));
    EXPECT_EQ(e.ui->currentPresetName(), "xy");

    // The preset in use is offered again, and Enter overwrites it.
    e.set(0, 300);
    e.openDialog();
    EXPECT_EQ(e.ui->typedName(), "xy");
    e.key(kit::ui::kKeyEnter);
    EXPECT_NE(contentOf(settings.presets() / "xy.glh").find("\npitch_mid=300\n"),
              std::string::npos);

    // The dialog's SAVE button saves as Enter does; the new file is a USER row next time.
    e.openDialog();
    e.type("Wide");
    EXPECT_TRUE(e.press(469, 297));
    EXPECT_FALSE(e.ui->saveDialogOpen());
    EXPECT_TRUE(fs::exists(settings.presets() / "Wide.glh"));
    e.openList();
    EXPECT_EQ(namesOf(e.ui->presetEntries()).back(), "xy U");
    EXPECT_EQ(namesOf(e.ui->presetEntries())[7], "Wide U");
}

TEST(PresetBrowser, DialogKeysAndText)
{
    SettingsFolder settings;
    PresetEditor e;

    // Closed, keys and text belong to the host.
    EXPECT_FALSE(e.key('a'));
    EXPECT_FALSE(e.key(kit::ui::kKeyEnter));
    EXPECT_FALSE(e.character('a', "a"));

    e.openDialog();
    EXPECT_TRUE(e.key(kit::ui::kKeyBackspace)); // right after opening: the selection goes
    EXPECT_EQ(e.ui->typedName(), "");
    EXPECT_TRUE(e.key(kit::ui::kKeyBackspace)); // nothing to remove
    e.type("\xC3\xA9"
           "a");
    e.key(kit::ui::kKeyBackspace);
    EXPECT_EQ(e.ui->typedName(), "\xC3\xA9");
    e.key(kit::ui::kKeyDelete);
    EXPECT_EQ(e.ui->typedName(), "");
    e.type("a\xF0\x9F\x8E\xB9");
    e.key(kit::ui::kKeyBackspace);
    EXPECT_EQ(e.ui->typedName(), "a");

    // Releases, other keys, control characters: consumed, nothing changes.
    EXPECT_TRUE(e.key(kit::ui::kKeyBackspace, false));
    EXPECT_TRUE(e.key(kit::ui::kKeyF1));
    EXPECT_TRUE(e.key('b'));
    EXPECT_TRUE(e.character('\t', "\t"));
    EXPECT_TRUE(e.character(127, "\x7f"));
    EXPECT_TRUE(e.character(0, ""));
    EXPECT_EQ(e.ui->typedName(), "a");

    // 28 bytes take nothing more; 27 still take a character of several bytes.
    e.type(std::string(30, 'n'));
    EXPECT_EQ(e.ui->typedName(), "a" + std::string(27, 'n'));
    e.key(kit::ui::kKeyBackspace);
    e.type("\xE2\x82\xAC"
           "z");
    EXPECT_EQ(e.ui->typedName(), "a" + std::string(26, 'n') + "\xE2\x82\xAC");

    // Escape closes; the next opening starts afresh.
    EXPECT_TRUE(e.key(kit::ui::kKeyEscape));
    EXPECT_FALSE(e.ui->saveDialogOpen());
    EXPECT_FALSE(e.key(kit::ui::kKeyBackspace));
    e.openDialog();
    EXPECT_EQ(e.ui->typedName(), "Preset 01");
    EXPECT_TRUE(e.ui->nameSelected());
}

TEST(PresetBrowser, DialogMessagesAndPointer)
{
    SettingsFolder settings;
    PresetEditor e;
    e.openDialog();
    e.type("  ./  ");
    e.key(kit::ui::kKeyEnter);
    EXPECT_TRUE(e.ui->saveDialogOpen());
    EXPECT_EQ(e.ui->dialogMessage(), "NAME IS EMPTY");
    EXPECT_FALSE(fs::exists(settings.presets()));
    e.type("k");
    EXPECT_EQ(e.ui->dialogMessage(), "");

    // A settings folder that cannot hold presets: the dialog says so and stays open.
    std::ofstream(settings.root() / "Quorvane") << "a file, not a folder";
    e.host.clear();
    e.key(kit::ui::kKeyEnter);
    EXPECT_TRUE(e.ui->saveDialogOpen());
    EXPECT_EQ(e.ui->dialogMessage(), "COULD NOT WRITE THE PRESET FOLDER");
    EXPECT_TRUE(e.host.states.empty());
    e.key(kit::ui::kKeyBackspace);
    EXPECT_EQ(e.ui->dialogMessage(), "");

    // Hover over the buttons; wheel and presses inside the panel do nothing.
    EXPECT_TRUE(e.move(291, 297));
    EXPECT_EQ(e.ui->dialogHover(), 1);
    EXPECT_TRUE(e.move(469, 297));
    EXPECT_EQ(e.ui->dialogHover(), 2);
    EXPECT_TRUE(e.move(380, 250));
    EXPECT_EQ(e.ui->dialogHover(), 0);
    EXPECT_TRUE(e.wheel(380, 152, -1));
    EXPECT_EQ(e.ui->parameters(), kDefaultParameterValues);
    EXPECT_TRUE(e.press(380, 200));
    EXPECT_TRUE(e.ui->saveDialogOpen());
    EXPECT_TRUE(e.press(291, 297)); // CANCEL
    EXPECT_FALSE(e.ui->saveDialogOpen());

    e.openDialog();
    e.host.clear();
    EXPECT_TRUE(e.press(380, 152)); // outside the panel, over the Mid pitch knob
    EXPECT_FALSE(e.ui->saveDialogOpen());
    EXPECT_TRUE(e.host.edits.empty());
}

TEST(PresetBrowser, TheDialogHoldsTheKeyboardOnlyWhileOpen)
{
    SettingsFolder settings;
    struct Case {
        const char* closing;
        std::function<void(PresetEditor&)> close;
    };
    const Case cases[] = {
        {"Escape", [](PresetEditor& e) { e.key(kit::ui::kKeyEscape); }},
        {"CANCEL", [](PresetEditor& e) { e.press(291, 297); }},
        {"a press outside", [](PresetEditor& e) { e.press(100, 600); }},
        {"Enter", [](PresetEditor& e) { e.key(kit::ui::kKeyEnter); }},
        {"SAVE", [](PresetEditor& e) { e.press(469, 297); }},
    };
    for (const Case& c : cases) {
        PresetEditor e;
        EXPECT_FALSE(e.host.focused) << "never at creation";
        e.openDialog();
        EXPECT_TRUE(e.host.focused) << c.closing;
        c.close(e);
        EXPECT_FALSE(e.ui->saveDialogOpen()) << c.closing;
        EXPECT_FALSE(e.host.focused) << c.closing;
    }

    // A save that fails keeps the dialog, and the keyboard, for the next try.
    PresetEditor e;
    e.openDialog();
    e.key(kit::ui::kKeyBackspace);
    e.key(kit::ui::kKeyEnter);
    EXPECT_EQ(e.ui->dialogMessage(), "NAME IS EMPTY");
    EXPECT_TRUE(e.host.focused);
}
