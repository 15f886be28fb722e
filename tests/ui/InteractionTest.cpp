// Pointer input driven into the editor, seen from the host: which parameters change, to what,
// and inside which gestures.
#include "EditorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

using namespace glimmerhorn;
using glimmerhorn::test::Editor;
using Kind = glimmerhorn::test::RecordingHost::Kind;
using kit::ui::kModifierAlt;
using kit::ui::kModifierControl;
using kit::ui::kModifierShift;

namespace {

// Layout points (the window is 760 × 672, so pixels and layout units agree).
constexpr double kMidPitch[2] = {380, 152};
constexpr double kSideLPitch[2] = {215, 332};
constexpr double kSideRVolume[2] = {676, 332};
// One knob edits two parameters: 6, the free rate, or 9, the division, once parameter 12 turns
// sync on. The free rate cases fit 40 × position³ with 200 units of travel: 60 units give position
// 0.3 and 40 × 0.027 = 1.08 Hz.
constexpr double kMidRate[2] = {334, 530};
constexpr double kMidSync[2] = {334, 608};
constexpr double kSideLSync[2] = {104, 608};
constexpr double kLinkLR[2] = {380, 332};
constexpr double kInvert[2] = {380, 374};
constexpr double kLogo[2] = {80, 33};

// One row of the table: setup, action and result, run on an editor of its own.
struct Case {
    const char* name;
    // Sent through Editor::set, which leaves no edits in the recorder. The map sorts its keys, so
    // values arrive by parameter number and not in the order written.
    std::map<uint32_t, float> setup; // host values before the user acts
    std::function<void(Editor&)> act;
    // Must be complete, because the number of parameters is compared too. An empty map therefore
    // claims that no value was sent at all, though gestures may still have opened and closed.
    std::map<uint32_t, float> expected; // last value the host received, per parameter
};

// The clock moves only between the two clicks, so gapMs is also the time from press to press. The
// table takes 100 and 300 ms as a double-click and 500 ms as two separate presses.
void pressTwice(Editor& e, const double (&at)[2], int64_t gapMs)
{
    e.press(at[0], at[1]);
    e.release(at[0], at[1]);
    e.advanceMs(gapMs);
    e.press(at[0], at[1]);
    e.release(at[0], at[1]);
}

} // namespace

TEST(EditorInteraction, WhatTheHostSees)
{
    // The L-R link, parameter 3, is on by default, so a side moves its partner unless setup turns
    // it off. Unchanged values are not sent: the linked SYNC case expects 13 and 14 but not 12,
    // which is already 1. Resetting a linked volume shifts the partner by the same amount: 20 goes
    // from -12 to 0, so 19 goes from -6 to 6.
    const Case cases[] = {
        {"drag up 100 units: 6 cents per unit",
         {},
         [](Editor& e) { e.drag(kMidPitch[0], kMidPitch[1], 100); },
         {{0, 600.0f}}},
        {"SHIFT drag: 0.2 cents per unit",
         {},
         [](Editor& e) { e.drag(kMidPitch[0], kMidPitch[1], 100, kModifierShift); },
         {{0, 20.0f}}},
        {"drag down",
         {},
         [](Editor& e) { e.drag(kMidPitch[0], kMidPitch[1], -50); },
         {{0, -300.0f}}},
        {"other modifiers are ignored",
         {},
         [](Editor& e) { e.drag(kMidPitch[0], kMidPitch[1], 100, kModifierAlt); },
         {{0, 600.0f}}},
        {"linked, inverted sides mirror",
         {{21, 1}},
         [](Editor& e) { e.drag(kSideLPitch[0], kSideLPitch[1], 50); },
         {{1, 300.0f}, {2, -300.0f}}},
        {"Mid follows Side L through its link",
         {{21, 1}, {4, 1}},
         [](Editor& e) { e.drag(kSideLPitch[0], kSideLPitch[1], 50); },
         {{0, 300.0f}, {1, 300.0f}, {2, -300.0f}}},
        {"the group stops when Mid reaches +2400, and moving back responds at once",
         {{3, 0}, {4, 1}, {0, 2000}},
         [](Editor& e) {
             e.press(kSideLPitch[0], kSideLPitch[1]);
             // At 6 cents per unit, Mid uses up its 400 cents of headroom after about 67 units,
             // and Side L stops with it at 400. The other 133 units move nothing.
             for (int y = 1; y <= 200; ++y)
                 e.move(kSideLPitch[0], kSideLPitch[1] - y);
             // Ten units back are 60 cents, giving 2400 - 60 = 2340 and 400 - 60 = 340. If the
             // overshoot were remembered, both would still sit at their stops here.
             e.move(kSideLPitch[0], kSideLPitch[1] - 190);
             e.release(kSideLPitch[0], kSideLPitch[1] - 190);
         },
         {{0, 2340.0f}, {1, 340.0f}}},
        {"double-click resets the volume; the linked side keeps its distance",
         {{19, -6}, {20, -12}},
         [](Editor& e) { pressTwice(e, kSideRVolume, 300); },
         {{19, 6.0f}, {20, 0.0f}}},
        {"presses 0.5 s apart are two drags",
         {{0, 500}},
         [](Editor& e) { pressTwice(e, kMidPitch, 500); },
         {}},
        {"quick presses on two knobs are two drags",
         {{0, 500}, {18, -6}},
         [](Editor& e) {
             e.press(kMidPitch[0], kMidPitch[1]);
             e.release(kMidPitch[0], kMidPitch[1]);
             // Short enough for a double-click, so the change of knob is what prevents one. Both
             // values start away from their defaults, which would make a wrong reset visible.
             e.advanceMs(100);
             e.press(504, 152);
             e.release(504, 152);
         },
         {}},
        {"a third quick press after a double-click starts a drag",
         {{0, 500}},
         [](Editor& e) {
             pressTwice(e, kMidPitch, 100);
             e.advanceMs(100);
             // The double-click has taken 500 back to 0, so 10 units end at 60 and not at 560.
             e.drag(kMidPitch[0], kMidPitch[1], 10);
         },
         {{0, 60.0f}}},
        {"double-click on a synced rate resets to the quarter note",
         {{12, 1}, {9, 2}},
         [](Editor& e) { pressTwice(e, kMidRate, 100); },
         {{9, 6.0f}}},
        {"double-click on a free rate resets to 1 Hz",
         {{6, 7.5f}},
         [](Editor& e) { pressTwice(e, kMidRate, 100); },
         {{6, 1.0f}}},
        {"drag a free rate to position 0.3: 1.08 Hz",
         {{6, 0}},
         [](Editor& e) { e.drag(kMidRate[0], kMidRate[1], 60); },
         {{6, 1.08f}}},
        {"position 0.04 is 0.00256 Hz, shown as 0: no change",
         {{6, 0}},
         [](Editor& e) { e.drag(kMidRate[0], kMidRate[1], 8); },
         {}},
        {"wheel on 12.3 cents",
         {{0, 12.3f}},
         [](Editor& e) { e.wheel(kMidPitch[0], kMidPitch[1], 1); },
         {{0, 13.0f}}},
        {"SHIFT wheel on 12.3 cents",
         {{0, 12.3f}},
         [](Editor& e) { e.wheel(kMidPitch[0], kMidPitch[1], 1, kModifierShift); },
         {{0, 12.4f}}},
        {"CTRL wins over SHIFT on the wheel",
         {{0, 12.3f}},
         [](Editor& e) {
             // The three possible results differ: 13 without a modifier, 12.4 with SHIFT and 100,
             // the next semitone, with CTRL.
             e.wheel(kMidPitch[0], kMidPitch[1], 1, kModifierControl | kModifierShift);
         },
         {{0, 100.0f}}},
        {"wheel down on a volume: 0.5 dB",
         {},
         [](Editor& e) { e.wheel(504, 152, -1); },
         {{18, -0.5f}}},
        {"a synced rate moves one division per notch, even with SHIFT",
         {{12, 1}},
         [](Editor& e) { e.wheel(kMidRate[0], kMidRate[1], 1, kModifierShift); },
         {{9, 7.0f}}},
        {"clicking a link toggles it",
         {},
         [](Editor& e) { e.press(kLinkLR[0], kLinkLR[1]); },
         {{3, 0.0f}}},
        {"INVERT turns the inversion on",
         {},
         [](Editor& e) { e.press(kInvert[0], kInvert[1]); },
         {{21, 1.0f}}},
        {"INVERT turns the inversion off when it is lit",
         {{21, 1}},
         [](Editor& e) { e.press(kInvert[0], kInvert[1]); },
         {{21, 0.0f}}},
        {"INVERT with the L-R link off turns the link on and keeps the inversion",
         {{21, 1}, {3, 0}},
         [](Editor& e) { e.press(kInvert[0], kInvert[1]); },
         {{3, 1.0f}}},
        {"SYNC on a linked voice sets the whole group to the same new state",
         {{4, 1}, {12, 1}},
         [](Editor& e) { e.press(kSideLSync[0], kSideLSync[1]); },
         {{13, 1.0f}, {14, 1.0f}}},
        {"SYNC on an unlinked voice",
         {},
         [](Editor& e) { e.press(kMidSync[0], kMidSync[1]); },
         {{12, 1.0f}}},
        {"a press on the logo opens the credits and changes nothing",
         {},
         [](Editor& e) { e.press(kLogo[0], kLogo[1]); },
         {}},
        {"a press on a knob while the credits are open closes them and drags",
         {},
         [](Editor& e) {
             e.press(kLogo[0], kLogo[1]);
             e.drag(kMidPitch[0], kMidPitch[1], 10);
         },
         {{0, 60.0f}}},
        {"the preset bar takes presses without acting yet",
         {},
         [](Editor& e) {
             // This press also opens the preset list, so the next one arrives while the list is
             // open. The case checks parameter values alone.
             e.press(500, 33);
             e.press(690, 33);
         },
         {}},
        {"the right button does nothing",
         {},
         [](Editor& e) { e.press(kMidPitch[0], kMidPitch[1], 0, 3); },
         {}},
        {"the wheel is ignored while dragging",
         {},
         [](Editor& e) {
             e.press(kMidPitch[0], kMidPitch[1]);
             // The press has opened a gesture but sent no value; a wheel step taken here would put
             // parameter 0 into the received map.
             e.wheel(kMidPitch[0], kMidPitch[1], 1);
             e.release(kMidPitch[0], kMidPitch[1]);
         },
         {}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        for (const auto& [index, value] : c.setup)
            e.set(index, value);
        c.act(e);
        const auto received = e.host.lastValues();
        // A failed ASSERT leaves the whole test, so the remaining cases do not run. The size check
        // catches parameters that changed without being expected.
        ASSERT_EQ(received.size(), c.expected.size());
        for (const auto& [index, value] : c.expected) {
            ASSERT_EQ(received.count(index), 1u) << "parameter " << index;
            EXPECT_NEAR(received.at(index), value, 1e-3f) << "parameter " << index;
            // The editor's own copy has to agree with what it told the host.
            EXPECT_NEAR(e.ui->parameters()[index], value, 1e-3f) << "parameter " << index;
        }
        // Several cases press a link or button and never release it, so those clicks must open and
        // close their gesture within the press itself.
        EXPECT_TRUE(e.host.gesturesWellFormed());
    }
}

TEST(EditorInteraction, CtrlDragStaysOnSemitones)
{
    Editor e;
    e.press(kMidPitch[0], kMidPitch[1], kModifierControl);
    // One unit at a time, so the pointer passes many positions between semitones, where a value
    // that does not snap would be sent.
    for (int y = 1; y <= 100; ++y)
        e.move(kMidPitch[0], kMidPitch[1] - y, kModifierControl);
    // Released without CTRL at the last position: letting go of the key must not disturb the
    // snapped value.
    e.release(kMidPitch[0], kMidPitch[1] - 100);
    int values = 0;
    for (const auto& edit : e.host.edits) {
        if (edit.kind != Kind::Set)
            continue;
        ++values;
        // Exact comparison is fine, as floats hold these multiples of 100 exactly. A 0 would pass
        // too, but the count below leaves no room for it.
        EXPECT_EQ(std::fmod(edit.value, 100.0f), 0.0f) << edit.value;
    }
    // 100 moves yield 6 values, so a move that stays on the same semitone sends nothing.
    EXPECT_EQ(values, 6); // 100, 200, ... 600
    EXPECT_EQ(e.ui->parameters()[0], 600.0f);
}

TEST(EditorInteraction, ADragOpensTheGroupAtThePressAndClosesItAtTheRelease)
{
    Editor e; // Side L and Side R linked by default
    e.press(kSideLPitch[0], kSideLPitch[1]);
    // Both gestures are open before any movement. The assertion also guards the indexing below.
    ASSERT_EQ(e.host.edits.size(), 2u);
    EXPECT_EQ(e.host.edits[0].kind, Kind::Begin);
    EXPECT_EQ(e.host.edits[0].index, 1u);
    EXPECT_EQ(e.host.edits[1].index, 2u);
    for (int y = 1; y <= 20; ++y)
        e.move(kSideLPitch[0], kSideLPitch[1] - y);
    EXPECT_EQ(e.host.count(Kind::End), 0);

    // The host changes the links mid-drag: the release still closes exactly what was opened.
    e.set(3, 0);
    e.set(4, 1);
    // By the new links the group would be parameters 0 and 1. Closing that group would end 0,
    // which was never begun, and leave 2 open.
    e.release(kSideLPitch[0], kSideLPitch[1] - 20);
    EXPECT_EQ(e.host.count(Kind::Begin), 2);
    EXPECT_EQ(e.host.count(Kind::End), 2);
    EXPECT_TRUE(e.host.gesturesWellFormed());
}

TEST(EditorInteraction, WhatIsNotConsumed)
{
    Editor e;
    EXPECT_FALSE(e.wheel(700, 600, 1));                   // empty space
    // Over a knob that does react to a delta of 1, so the zero delta alone is the reason.
    EXPECT_FALSE(e.wheel(kMidPitch[0], kMidPitch[1], 0)); // no vertical delta
    EXPECT_FALSE(e.move(kMidPitch[0], kMidPitch[1]));     // hover only
    EXPECT_FALSE(e.press(700, 600));
    // No drag is in progress, so there is nothing to finish.
    EXPECT_FALSE(e.release(700, 600));
    EXPECT_TRUE(e.host.edits.empty());
}

TEST(EditorInteraction, CreditsOpenAndClose)
{
    Editor e;
    EXPECT_TRUE(e.press(kLogo[0], kLogo[1]));
    EXPECT_TRUE(e.ui->creditsOpen());
    EXPECT_TRUE(e.press(kLogo[0], kLogo[1])); // closes, does not reopen
    EXPECT_FALSE(e.ui->creditsOpen());
    e.press(kLogo[0], kLogo[1]);
    // Closing does not decide the return value: the logo closes the credits and consumes the
    // press, empty space closes them and does not.
    EXPECT_FALSE(e.press(700, 600)); // empty space closes them, unconsumed
    EXPECT_FALSE(e.ui->creditsOpen());
}

TEST(EditorInteraction, ChangesMarkThePresetModifiedUntilANewName)
{
    Editor e;
    EXPECT_FALSE(e.ui->presetModified());
    // Differs from the default of 0, so this is a real change that still leaves the mark off.
    e.set(0, 700); // the host's changes do not count
    EXPECT_FALSE(e.ui->presetModified());
    e.press(kLinkLR[0], kLinkLR[1]);
    EXPECT_TRUE(e.ui->presetModified());
    // The name arrives from the host here, without any parameter values, and that is enough to
    // clear the mark.
    e.ui->stateChanged("preset_name", "Slow Drift");
    EXPECT_FALSE(e.ui->presetModified());
    EXPECT_EQ(e.ui->currentPresetName(), "Slow Drift");
}
