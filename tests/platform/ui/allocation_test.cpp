// Slider changes and clicks call their handlers without allocating.
#include <gtest/gtest.h>

#include "support/allocation_counter.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"
#include "ui_fixture.h"

namespace cb::testing {
namespace {

using Json = nlohmann::json;
using WidgetAllocations = UiTest;

// Runs slider and button through 100 rounds of changes, drags and clicks with handlers bound to
// the receiver, and demands that the allocation count stays at zero.
TEST_F(WidgetAllocations, HandlersRunWithoutAllocating) {
    auto& slider = world.createObject("Throttle", canvas).addComponent<Slider>();
    auto& button = world.createObject("Door", canvas).addComponent<Button>();
    load(slider, {{"maxValue", 30}, {"onValueChanged", Json::array({to("Scale")})}});
    load(button, {{"onClick", Json::array({to("Take", 4)})}});
    receiver->calls.reserve(1000);  // the recording itself is not under test
    // One call of each kind runs before counting, so first-use costs stay out of the result.
    slider.setValue(1);
    button.click();
    // Clearing a vector keeps its reserved capacity.
    receiver->calls.clear();

    long allocated = 0;
    {
        AllocationCount count;
        for (int i = 0; i < 100; ++i) {
            slider.setValue(static_cast<float>(i % 30));
            slider.drag(static_cast<float>(i % 7));
            button.click();
        }
        // Read before the assertion, which may itself allocate.
        allocated = count();
    }
    EXPECT_EQ(allocated, 0);
}

}  // namespace
}  // namespace cb::testing
