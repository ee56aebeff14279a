/*
 * Ties the panel's visibility to one stored flag: enabling the panel reads it and accepting writes
 * it, while opening the policy page touches neither.
 */
#include "shell/UserConsent.h"

#include <vector>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/host/url_opener.h"
#include "platform/store/settings_store.h"
#include "progress/StoreKeys.h"

namespace cb {

CB_REGISTER_COMPONENT(UserConsent, b) {
    b.field("policy", &UserConsent::policy);
    b.op("PrivacyPolicy", &UserConsent::PrivacyPolicy);
    b.op("Ok", &UserConsent::Ok);
    b.check([](const UserConsent& c, std::vector<std::string>& problems) {
        if (!isWebAddress(c.policy))
            problems.push_back(cat("policy \"", c.policy, "\" is not an http or https address"));
    });
}

void UserConsent::onEnable() {
    // Any value other than 0 counts as consent, and the panel then switches itself off within the
    // call that enabled it.
    if (world().store().getInt(StoreKeys::kUserConsent) != 0)
        object().setActive(false);
}

void UserConsent::PrivacyPolicy() {
    openUrl(world(), policy);
}

void UserConsent::Ok() {
    object().setActive(false);
    // Written as 1, which the test in onEnable reads as consent the next time the panel is
    // enabled.
    world().store().setInt(StoreKeys::kUserConsent, 1);
}

}  // namespace cb
