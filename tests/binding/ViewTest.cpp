// The editor view as hosts see it: created for "editor" only, sized and constrained, attached
// and removed in the orders hosts use, resized without loops, and the editor's states carried
// into the component's chunk and back into a restored instance's editor.
#include "tests/binding/EditorFixture.h"

#include <chrono>
#include <cstring>
#include <string>

namespace vst3host {
namespace {

using namespace std::chrono_literals;
using View = EditorTest;

// The value stored under `key` in a state chunk ("" if absent).
std::string chunkValue(const std::string& chunk, const std::string& key)
{
    const std::string token = key + std::string(1, '\0');
    const size_t at = chunk.find(std::string(1, '\0') + token);
    if (at == std::string::npos)
        return "";
    const size_t begin = at + 1 + token.size();
    return chunk.substr(begin, chunk.find('\0', begin) - begin);
}

// The view's hold on the host: its handlers in the run loop on Linux, its child window on
// Windows.
void expectHooked(const ViewFrame& frame, bool hooked)
{
#if defined(_WIN32)
    EXPECT_EQ(frame.childWindows(), hooked ? 1u : 0u);
#else
    EXPECT_EQ(frame.eventHandlers(), hooked ? 1u : 0u);
    EXPECT_EQ(frame.timers(), hooked ? 1u : 0u);
#endif
}

std::string withValue(std::string chunk, const std::string& key, const std::string& value)
{
    const std::string old = chunkValue(chunk, key);
    const size_t at = chunk.find(std::string(1, '\0') + key + std::string(1, '\0'));
    chunk.replace(at + key.size() + 2, old.size(), value);
    return chunk;
}

TEST_F(View, OfferedForTheEditorOnlyAndSizedByIt)
{
    EXPECT_EQ(plugin->controller->createView("other"), nullptr);
    EXPECT_EQ(plugin->controller->createView(nullptr), nullptr);
    IPlugView* view = plugin->controller->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatform), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kOtherPlatform), kResultFalse);
    EXPECT_EQ(view->canResize(), kResultTrue);
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.right - size.left, 760);
    EXPECT_EQ(size.bottom - size.top, 672);

    // Proposed sizes keep the 760:672 aspect (following the side that moved more) and the
    // 60 % minimum.
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {1000, 672, 1000, 884}, {760, 1344, 1520, 1344}, {1520, 1344, 1520, 1344},
        {300, 300, 456, 403},   {700, 1000, 1131, 1000}, {1, 1, 456, 403},
    };
    for (const Case& c : cases) {
        ViewRect rect{10, 20, 10 + c.width, 20 + c.height};
        EXPECT_EQ(view->checkSizeConstraint(&rect), kResultTrue);
        EXPECT_EQ(rect.left, 10);
        EXPECT_EQ(rect.top, 20);
        EXPECT_EQ(rect.right - rect.left, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(rect.bottom - rect.top, c.expectedHeight) << c.width << "x" << c.height;
    }

    // The host's content scale is the editor's scale factor, answered before attaching.
    auto* scale = query<IPlugViewContentScaleSupport>(view);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->setContentScaleFactor(1.5f), kResultTrue);
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.right, 1140);
    EXPECT_EQ(size.bottom, 1008);
    EXPECT_NE(scale->setContentScaleFactor(0.0f), kResultTrue);
    scale->release();
    EXPECT_EQ(view->release(), 0u);
}

TEST_F(View, AttachedAndRemovedInTheOrdersHostsUse)
{
    // Open, resize, close and open again, each time with a fresh frame as hosts do.
    for (int round = 0; round < 3; ++round) {
        OpenEditor editor(*plugin->controller, x);
        ASSERT_TRUE(editor.ok()) << "round " << round;
        expectHooked(editor.frame, true);
        editor.frame.run(50ms);
        ViewRect rect{0, 0, 1000, 884};
        ASSERT_EQ(editor.view->checkSizeConstraint(&rect), kResultTrue);
        EXPECT_EQ(editor.view->onSize(&rect), kResultOk);
        editor.frame.run(30ms);
        EXPECT_EQ(editor.size().right, 1000);
        EXPECT_EQ(editor.view->removed(), kResultOk);
        expectHooked(editor.frame, false);
        // The same view attached again, into the same parent.
        EXPECT_EQ(editor.view->attached(editor.frame.parentHandle(), kPlatform), kResultOk);
        editor.frame.run(30ms);
        EXPECT_EQ(editor.size().right, 1000);
        EXPECT_NE(editor.view->attached(editor.frame.parentHandle(), kPlatform), kResultOk)
            << "attached twice";
    }

    // Released without removed(): the view unregisters and lets go of everything itself.
    {
        ViewFrame frame(x, 760, 672);
        IPlugView* view = plugin->controller->createView("editor");
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
        ASSERT_EQ(view->attached(frame.parentHandle(), kPlatform), kResultOk);
        frame.run(30ms);
        EXPECT_EQ(view->release(), 0u);
        expectHooked(frame, false);
        EXPECT_EQ(frame.heldByModule(), 0u);
    }

#if !defined(_WIN32)
    // No frame and no run loop anywhere: attaching fails cleanly rather than start a thread.
    {
        ViewFrame parentOnly(x, 760, 672);
        IPlugView* view = plugin->controller->createView("editor");
        EXPECT_EQ(view->attached(parentOnly.parentHandle(), kPlatform), kResultFalse);
        EXPECT_EQ(view->removed(), kResultFalse);
        EXPECT_EQ(view->release(), 0u);
    }
#else
    // No frame: the window's own messages drive it, so it opens all the same.
    {
        ViewFrame parentOnly(x, 760, 672);
        IPlugView* view = plugin->controller->createView("editor");
        EXPECT_EQ(view->attached(parentOnly.parentHandle(), kPlatform), kResultOk);
        parentOnly.run(30ms);
        expectHooked(parentOnly, true);
        EXPECT_EQ(view->removed(), kResultOk);
        expectHooked(parentOnly, false);
        EXPECT_EQ(view->release(), 0u);
    }
#endif

    // A parent that is no window, or a platform we do not know.
    {
        ViewFrame frame(x, 760, 672);
        IPlugView* view = plugin->controller->createView("editor");
        view->setFrame(&frame);
        EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x7fffff), kPlatform), kResultFalse);
        EXPECT_NE(view->attached(frame.parentHandle(), kOtherPlatform), kResultOk);
        expectHooked(frame, false);
        view->setFrame(nullptr);
        EXPECT_EQ(view->release(), 0u);
        EXPECT_EQ(frame.heldByModule(), 0u);
    }
}

TEST_F(View, OutlivesATerminatedController)
{
    OpenEditor editor(*plugin->controller, x);
    ASSERT_TRUE(editor.ok());
    editor.frame.run(30ms);
    plugin->controller->terminate();
    editor.frame.run(30ms);
    ViewRect rect{0, 0, 912, 806};
    EXPECT_EQ(editor.view->onSize(&rect), kResultOk);
    editor.frame.run(300ms); // the editor reports its scale with nobody to tell
    editor.close();
    // The controller's own terminate() in the instance's teardown follows; a second one is
    // only reported.
}

TEST_F(View, EditorResizesGoThroughTheFrameWithoutLoops)
{
    // A stored scale of 1.25 reaches the editor, which asks once for 950 x 840.
    const std::string chunk = withValue(plugin->componentState(), "ui_scale", "1.25");
    using Answer = ViewFrame::ResizeAnswer;
    struct Case {
        Answer answer;
        int expectedWidth;
        int expectedHeight;
    };
    const Case cases[] = {
        {Answer::CallOnSize, 950, 840},
        {Answer::Silent, 950, 840}, // the host never calls onSize back
        {Answer::Refuse, 760, 672},
    };
    for (const Case& c : cases) {
        MemoryStream stream(chunk);
        ASSERT_EQ(plugin->controller->setComponentState(&stream), kResultOk);
        OpenEditor editor(*plugin->controller, x);
        ASSERT_TRUE(editor.ok());
        editor.frame.resizeAnswer = c.answer;
        editor.frame.run(400ms);
        ASSERT_FALSE(editor.frame.resizeRequests.empty());
        const ViewRect asked = editor.frame.resizeRequests.front();
        EXPECT_EQ(asked.right - asked.left, 950);
        EXPECT_EQ(asked.bottom - asked.top, 840);
        EXPECT_EQ(editor.frame.resizeRequests.size(), 1u) << "asked again";
        EXPECT_EQ(editor.size().right, c.expectedWidth);
        EXPECT_EQ(editor.size().bottom, c.expectedHeight);
    }
}

TEST_F(View, TheEditorsScaleIsSavedAndComesBack)
{
    {
        OpenEditor editor(*plugin->controller, x);
        ASSERT_TRUE(editor.ok());
        editor.frame.run(50ms);
        // The host resizes the window to 912 pixels wide; ten idle calls later the editor
        // reports its scale, and the component's chunk holds it.
        ViewRect rect{0, 0, 912, 806};
        ASSERT_EQ(editor.view->checkSizeConstraint(&rect), kResultTrue);
        ASSERT_EQ(editor.view->onSize(&rect), kResultOk);
        EXPECT_TRUE(editor.frame.runUntil(
            [&] { return chunkValue(plugin->componentState(), "ui_scale") == "1.200"; }, 2s));
    }
    const std::string saved = plugin->componentState();
    EXPECT_EQ(chunkValue(saved, "ui_scale"), "1.200");
    EXPECT_EQ(chunkValue(saved, "preset_name"), "Init");

    // A fresh instance restores the project: its editor opens at the saved scale.
    PluginInstance restored(*factory);
    ASSERT_TRUE(restored.ok());
    MemoryStream forComponent(saved);
    ASSERT_EQ(restored.component->setState(&forComponent), kResultOk);
    MemoryStream forController(saved);
    ASSERT_EQ(restored.controller->setComponentState(&forController), kResultOk);
    {
        OpenEditor editor(*restored.controller, x);
        ASSERT_TRUE(editor.ok());
        EXPECT_TRUE(editor.frame.runUntil([&] { return editor.size().right == 912; }, 2s));
        EXPECT_EQ(editor.size().bottom, 806);
        editor.frame.run(300ms);
        // Applied, not reported again.
        EXPECT_EQ(editor.frame.resizeRequests.size(), 1u);
    }
    EXPECT_EQ(restored.componentState(), saved);

    // A state restored while the editor is open reaches it at once.
    {
        OpenEditor editor(*plugin->controller, x);
        ASSERT_TRUE(editor.ok());
        editor.frame.run(50ms);
        const std::string smaller = withValue(saved, "ui_scale", "0.800");
        MemoryStream forComponentAgain(smaller);
        ASSERT_EQ(plugin->component->setState(&forComponentAgain), kResultOk);
        MemoryStream forControllerAgain(smaller);
        ASSERT_EQ(plugin->controller->setComponentState(&forControllerAgain), kResultOk);
        EXPECT_TRUE(editor.frame.runUntil([&] { return editor.size().right == 608; }, 2s));
        EXPECT_EQ(chunkValue(plugin->componentState(), "ui_scale"), "0.800");
    }
}

} // namespace
} // namespace vst3host
