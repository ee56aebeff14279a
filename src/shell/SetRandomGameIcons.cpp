/*
 * Rotates through the object's children, showing one at a time, and opens the tapped child's name
 * as an address. Creation looks up the animator trigger and hooks each child's button to
 * openClickedIcon; each enabling starts the ChangeIcons routine. The routine and the click handler
 * share no state beyond the child list: the handler goes by the focused object, not by randomNum.
 * A data check reports scene mistakes beforehand.
 */
#include "shell/SetRandomGameIcons.h"

#include <cstdint>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/host/url_opener.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_focus.h"
#include "shell/ShellTexts.h"

namespace cb {

namespace {

constexpr const char* kTypeName = "SetRandomGameIcons";
constexpr const char* kClickOp = "openClickedIcon";

// Collects every problem instead of stopping at the first. A child without a Button is reported
// for that alone; its name is tested only once a Button is found.
void checkIcons(const SetRandomGameIcons& c, std::vector<std::string>& problems) {
    const SceneObject& holder = c.object();
    if (holder.childCount() == 0)
        problems.push_back("SetRandomGameIcons has no icons (children)");
    for (const auto& child : holder.children()) {
        if (!child->getComponent<Button>())
            problems.push_back(cat("icon \"", child->path(), "\" has no Button"));
        else if (!isWebAddress(child->name()))
            problems.push_back(
                cat("icon \"", child->path(), "\" is not named with an http or https address"));
    }
    const Animator* animator = holder.getComponent<Animator>();
    bool hasTrigger = false;
    if (animator) {
        // Name and type must match on the same parameter; a bool called like the trigger does not
        // count.
        for (const AnimatorParameter& p : animator->parameters)
            hasTrigger |=
                p.name == shell_texts::kIconsTrigger && p.type == AnimatorParameterType::Trigger;
    }
    if (!hasTrigger) {
        problems.push_back(cat("SetRandomGameIcons needs an Animator with the trigger \"",
                               shell_texts::kIconsTrigger, "\""));
    }
    if (c.delay < 0)
        problems.push_back(cat("delay ", c.delay, " is negative"));
    if (c.randomNum < 0)
        problems.push_back(cat("randomNum ", c.randomNum, " is negative"));
    // Written as a negated comparison so that NaN is reported too; `waitTime <= 0` would let it
    // pass.
    if (!(c.waitTime > 0))
        problems.push_back(cat("waitTime ", c.waitTime, " is not above 0"));
}

}  // namespace

CB_REGISTER_COMPONENT(SetRandomGameIcons, b) {
    b.field("delay", &SetRandomGameIcons::delay);
    b.field("m_anim", &SetRandomGameIcons::m_anim);
    b.field("randomNum", &SetRandomGameIcons::randomNum);
    b.field("waitTime", &SetRandomGameIcons::waitTime);
    b.op("DisableIcons", &SetRandomGameIcons::DisableIcons);
    b.op("openURL", &SetRandomGameIcons::openURL);
    b.op(kClickOp, &SetRandomGameIcons::openClickedIcon);
    b.check(&checkIcons);
}

void SetRandomGameIcons::onCreate() {
    m_anim = object().getComponent<Animator>();
    if (Animator* anim = m_anim.get())
        triggerId_ = anim->parameterId(shell_texts::kIconsTrigger);
    for (const auto& child : object().children()) {
        Button* button = child->getComponent<Button>();
        if (!button) {
            logWarning("SetRandomGameIcons: icon \"", child->path(), "\" has no Button");
            continue;
        }
        // The handler is bound by object, type name and operation name, so kTypeName and kClickOp
        // must agree with the registration above. Resolving it here brings a mismatch into the log
        // at creation instead of at the first tap.
        Binding& click = button->onClick.emplace_back(&object(), kTypeName, kClickOp);
        if (std::string problem = click.resolve(); !problem.empty())
            logError("SetRandomGameIcons: icon \"", child->path(), "\" not hooked: ", problem);
    }
}

void SetRandomGameIcons::onEnable() {
    startRoutine(ChangeIcons());
}

Routine SetRandomGameIcons::ChangeIcons() {
    // With delay 2 and waitTime 5 the first switch comes after 7 seconds and later ones every 5.
    // Until then the children keep the active states they had.
    co_await waitSeconds(static_cast<double>(delay) + waitTime);
    while (true) {
        // Read again on each pass, so children added or removed between two switches are taken
        // into account. An empty row ends the routine until the next enabling.
        const size_t count = object().childCount();
        if (count == 0) {
            logWarning("SetRandomGameIcons on \"", object().path(), "\" has no icons to show");
            co_return;
        }
        // In 64 bits and taken into 0..count-1, so a stored index near the int limit or
        // below 0 still names a child.
        const int64_t n = static_cast<int64_t>(count);
        // With 3 children, index 2 gives 3 % 3 = 0 and wraps to the first. A stored -5 gives -4 %
        // 3 = -1, then (-1 + 3) % 3 = 2; adding n is needed because % keeps the sign of the
        // dividend.
        randomNum = static_cast<int>(((static_cast<int64_t>(randomNum) + 1) % n + n) % n);
        DisableIcons();
        object().child(static_cast<size_t>(randomNum))->setActive(true);
        if (Animator* anim = m_anim.get())
            anim->setTrigger(triggerId_);
        co_await waitSeconds(waitTime);
    }
}

void SetRandomGameIcons::DisableIcons() {
    for (const auto& child : object().children())
        child->setActive(false);
}

void SetRandomGameIcons::openURL(std::string url) {
    openUrl(world(), url);
}

// Accepts only a direct child of this object as the focus, so an unrelated focused button never
// has its name opened as an address.
void SetRandomGameIcons::openClickedIcon() {
    SceneObject* icon = UiFocus::current();
    // A click makes its button the focus before the handlers run.
    if (!icon || icon->parent() != &object()) {
        logWarning("SetRandomGameIcons on \"", object().path(),
                   "\": no icon of its own was tapped");
        return;
    }
    openUrl(world(), icon->name());
}

}  // namespace cb
