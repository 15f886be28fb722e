// The editor's frame: its size at a system scale, the window-to-layout mapping, notifications,
// and the idle rule that reports and applies "ui_scale".
#include "EditorHarness.h"

#include <gtest/gtest.h>

#include <utility>

using namespace glimmerhorn;
using glimmerhorn::test::Editor;
using Size = std::pair<uint32_t, uint32_t>;

TEST(EditorFrame, SizeAndMinimumFollowTheSystemScale)
{
    struct Case {
        double scaleFactor;
        Size size;
        Size minimum;
    };
    const Case cases[] = {
        {1.0, {760, 672}, {456, 403}},
        {1.5, {1140, 1008}, {684, 604}},
        {2.0, {1520, 1344}, {912, 806}},
        {0.0, {760, 672}, {456, 403}}, // no usable system scale: 1
    };
    for (const Case& c : cases) {
        GlimmerhornUI ui(c.scaleFactor);
        EXPECT_EQ(Size(ui.getWidth(), ui.getHeight()), c.size) << c.scaleFactor;
        EXPECT_EQ(Size(ui.constraints().minimumWidth, ui.constraints().minimumHeight), c.minimum)
            << c.scaleFactor;
        EXPECT_TRUE(ui.constraints().keepAspectRatio);
    }
}

TEST(EditorFrame, PointerMapsIntoTheCentredLayout)
{
    Editor e;
    // 1000 × 672: scale 1 with a margin of 120 pixels on each side.
    e.ui->windowResized(1000, 672);
    EXPECT_FALSE(e.press(500, 76)); // layout (380, 76): 76 units from the Mid pitch centre
    EXPECT_TRUE(e.press(500, 100)); // layout (380, 100): 52 units, inside its circle
    ASSERT_FALSE(e.host.edits.empty());
    EXPECT_EQ(e.host.edits[0].index, 0u);
    e.release(500, 100);

    // 1520 × 1344: scale 2, so 100 pixels up are 50 units, 300 cents.
    e.ui->windowResized(1520, 1344);
    e.host.clear();
    e.advanceMs(1000); // not a double-click
    e.drag(760, 304, 100);
    EXPECT_EQ(e.ui->parameters()[0], 300.0f);
}

TEST(EditorFrame, ParameterNotifications)
{
    Editor e;
    e.set(5, 1.0f);
    EXPECT_EQ(e.ui->parameters()[5], 1.0f);
    EXPECT_GT(e.host.repaints, 0);
    const ParameterValues before = e.ui->parameters();
    e.set(22, 1.0f); // no such parameter
    e.set(1000, 1.0f);
    EXPECT_EQ(e.ui->parameters(), before);
    EXPECT_TRUE(e.host.edits.empty()); // the host's values are never echoed back
}

TEST(EditorFrame, AHostResizeIsReportedAtTheTenthIdleCall)
{
    Editor e;
    e.idle(); // first idle: the width is known
    e.ui->windowResized(912, 806);
    e.idle(9);
    EXPECT_TRUE(e.host.states.empty());
    e.idle();
    ASSERT_EQ(e.host.states.size(), 1u);
    EXPECT_EQ(e.host.states[0], std::make_pair(std::string("ui_scale"), std::string("1.200")));
    e.idle(30);
    EXPECT_EQ(e.host.states.size(), 1u);

    // A width that keeps changing restarts the count.
    e.ui->windowResized(950, 840);
    e.idle(5);
    e.ui->windowResized(1140, 1008);
    e.idle(9);
    EXPECT_EQ(e.host.states.size(), 1u);
    e.idle();
    ASSERT_EQ(e.host.states.size(), 2u);
    EXPECT_EQ(e.host.states[1].second, "1.500");

    // Back to the reported width before the report: nothing to say.
    e.ui->windowResized(1000, 884);
    e.idle(3);
    e.ui->windowResized(1140, 1008);
    e.idle(30);
    EXPECT_EQ(e.host.states.size(), 2u);
}

TEST(EditorFrame, AStoredScaleIsAppliedAtTheNextIdleAndNotReportedBack)
{
    struct Case {
        const char* value;
        double scaleFactor;
        bool resized;
        Size size;
    };
    const Case cases[] =
        {
            {"1.25", 1.0, true, {950, 840}},
            {"0.59", 1.0, true, {456, 403}}, // accepted, clamped to 0.6
            {"3.01", 1.0, true, {2280, 2016}},
            {"5", 1.0, false, {}},
            {"0.5", 1.0, false, {}},
            {"abc", 1.0, false, {}},
            {"1.003", 1.0, false, {}}, // within 0.005 of the current scale
            {"1.25", 2.0, true, {1900, 1680}},
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Editor e(c.scaleFactor);
        e.idle();
        e.ui->stateChanged("ui_scale", c.value);
        EXPECT_TRUE(e.host.sizes.empty()); // nothing happens before the idle call
        e.idle();
        if (c.resized) {
            ASSERT_EQ(e.host.sizes.size(), 1u);
            EXPECT_EQ(e.host.sizes[0], c.size);
            EXPECT_EQ(Size(e.ui->getWidth(), e.ui->getHeight()), c.size);
        } else {
            EXPECT_TRUE(e.host.sizes.empty());
        }
        e.idle(30);
        EXPECT_TRUE(e.host.states.empty());
    }
}

TEST(EditorFrame, TheResizeCornerReportsOnlyAfterTheDrag)
{
    Editor e;
    e.idle();
    EXPECT_TRUE(e.press(740, 650));
    EXPECT_TRUE(e.move(740 + 152, 700));
    ASSERT_FALSE(e.host.sizes.empty());
    EXPECT_EQ(e.host.sizes.back(), Size(912, 806));
    e.idle(40);
    EXPECT_TRUE(e.host.states.empty()); // not while the corner is held
    // The window shrinks no further than 60 % and grows no further than 300 %.
    e.move(0, 0);
    EXPECT_EQ(e.host.sizes.back(), Size(456, 403));
    e.move(5000, 0);
    EXPECT_EQ(e.host.sizes.back(), Size(2280, 2016));
    e.move(740 + 152, 700);
    e.release(740 + 152, 700);
    e.idle(10);
    ASSERT_EQ(e.host.states.size(), 1u);
    EXPECT_EQ(e.host.states[0].second, "1.200");
}

TEST(EditorFrame, TheScaleStateNeverCarriesADecimalComma)
{
    test::CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no comma-decimal locale could be built here";
    Editor e;
    e.ui->stateChanged("ui_scale", "1.25");
    e.idle();
    ASSERT_EQ(e.host.sizes.size(), 1u);
    EXPECT_EQ(e.host.sizes[0], Size(950, 840));
    e.ui->windowResized(912, 806);
    e.idle(10);
    ASSERT_EQ(e.host.states.size(), 1u);
    EXPECT_EQ(e.host.states[0].second, "1.200");
}
