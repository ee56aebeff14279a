// The first-run privacy-consent panel, on its own object: it stays up until the player
// accepts it once, which the settings store remembers under "UserConsent".
#pragma once

#include <string>

#include "platform/core/component.h"
#include "shell/ShellTexts.h"

namespace cb {

class UserConsent : public Component {
  public:
    // The privacy-policy page; the scene may name another (http or https only).
    std::string policy = shell_texts::kPrivacyPolicyAddress;

    // Any stored consent hides the panel at once.
    void onEnable() override;

    // Opens `policy` in the system browser; the panel stays up.
    void PrivacyPolicy();
    // Hides the panel, then stores the consent.
    void Ok();
};

}  // namespace cb
