// The preset list and the save dialog drawn through the platform's canvas, probed at known layout
// points. The pictures stay in the build folder for a person to look at.
#include "EditorHarness.h"

#include "PictureCanvas.h"
#include "tests/support/SettingsFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace glimmerhorn;
using glimmerhorn::test::Editor;
using glimmerhorn::test::SettingsFolder;
using Pixel = glimmerhorn::test::ImageCanvas::Pixel;

namespace {

// The editor at 760 × 672 pixels, so pixels are layout units.
class Picture {
  public:
    Picture(Editor& editor, const std::string& name) : image_(760, 672)
    {
        editor.ui->display(image_.canvas());
        const std::string path = std::string(EDITOR_TEST_OUTPUT_DIR) + "/" + name + ".png";
        EXPECT_TRUE(image_.writePng(path.c_str())) << path;
    }
    Pixel at(int x, int y) const { return image_.pixel(x, y); }
    // Pixels of a text colour somewhere in a box: at least `margin` greener than red.
    int tealPixels(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += at(x, y).g > at(x, y).r + 80;
        return n;
    }
    int orangePixels(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += at(x, y).r > 200 && at(x, y).g > 120 && at(x, y).b < 110;
        return n;
    }

  private:
    glimmerhorn::test::ImageCanvas image_;
};

int brightness(const Pixel& p)
{
    return p.r + p.g + p.b;
}

::testing::AssertionResult near(const Pixel& p, int r, int g, int b, int tolerance)
{
    if (std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance &&
        std::abs(p.b - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b)
                                         << ") is not near (" << r << ", " << g << ", " << b << ")";
}

void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

constexpr int rowTop(int row)
{
    return 53 + 22 * row;
}

} // namespace

TEST(PresetRender, OpenListShowsRowsHoverAndTheCurrentPreset)
{
    SettingsFolder settings;
    for (const char* name : {"Zeta", "Pad", "alpha"})
        writeText(settings.presets() / (std::string(name) + ".glh"), "");
    Editor e;
    e.ui->stateChanged("preset_name", "Pad");
    e.press(500, 33);
    e.move(600, rowTop(6) + 11);
    const Picture picture(e, "preset-list");

    // The panel's face near its top, clear of text.
    EXPECT_TRUE(near(picture.at(690, 52), 44, 47, 57, 8));
    // The hovered row (Zeta) is lighter than the one above it.
    EXPECT_GE(brightness(picture.at(680, rowTop(6) + 3)) -
                  brightness(picture.at(680, rowTop(5) + 3)),
              30);
    // The current preset's name is teal; no other row's is.
    EXPECT_GT(picture.tealPixels(470, rowTop(5) + 4, 500, rowTop(5) + 18), 5);
    for (int row : {0, 4, 6, 7})
        EXPECT_EQ(picture.tealPixels(470, rowTop(row) + 4, 520, rowTop(row) + 18), 0) << row;
    // Eight rows and no more: below the panel the editor shows through again.
    EXPECT_LT(brightness(picture.at(600, rowTop(8) + 30)), brightness(picture.at(690, 52)));
    // FACTORY and USER labels sit at the right edge.
    int labelPixels = 0;
    for (int x = 680; x <= 720; ++x)
        labelPixels += brightness(picture.at(x, rowTop(5) + 11)) > 250;
    EXPECT_GT(labelPixels, 0);

    // With more rows than fit, a scroll thumb at the right edge.
    for (int i = 0; i < 12; ++i)
        writeText(settings.presets() / ("User " + std::to_string(10 + i) + ".glh"), "");
    e.press(500, 33); // closes
    e.press(500, 33); // opens again with the new files
    e.wheel(600, rowTop(0) + 11, -1);
    const Picture scrolled(e, "preset-list-scrolled");
    const int thumbY = 52 + static_cast<int>((22 * 12 + 2 - (8 + 22 * 12) * 12 / 20.0f) / 8);
    EXPECT_GE(brightness(scrolled.at(730, thumbY + 10)) - brightness(scrolled.at(725, thumbY + 10)),
              60);
}

TEST(PresetRender, SaveDialogWithSelectionAndWithAMessage)
{
    SettingsFolder settings;
    Editor e;
    const Picture before(e, "save-dialog-closed");
    e.press(690, 33);
    const Picture selected(e, "save-dialog");

    // The editor behind is dimmed.
    EXPECT_LT(brightness(selected.at(100, 600)), brightness(before.at(100, 600)) * 3 / 5 + 3);
    // The suggested name is selected: teal at 0.28 over the field's (8, 9, 11).
    EXPECT_TRUE(near(selected.at(221, 240), 23, 66, 63, 10));
    // The prompt is dim, not orange.
    EXPECT_EQ(selected.orangePixels(210, 206, 400, 222), 0);

    // Enter on an emptied name: the message in orange, the caret at the field's start.
    kit::ui::KeyboardEvent key;
    key.press = true;
    key.key = kit::ui::kKeyBackspace;
    e.ui->onKeyboard(key);
    key.key = kit::ui::kKeyEnter;
    e.ui->onKeyboard(key);
    e.move(291, 297); // hover CANCEL
    const Picture message(e, "save-dialog-message");
    EXPECT_GT(message.orangePixels(210, 206, 330, 222), 20);
    EXPECT_TRUE(near(message.at(224, 248), 62, 214, 196, 30));
    EXPECT_TRUE(near(message.at(221, 240), 8, 9, 11, 3)); // no selection any more
    // The hovered CANCEL button is lighter than in the picture before.
    EXPECT_GT(brightness(message.at(220, 286)), brightness(selected.at(220, 286)));
}
