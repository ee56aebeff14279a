// Every text of the application shell: debug lines, host method names and video types.
// Byte for byte what the host and the log readers expect.
#pragma once

namespace cb::shell_texts {

// Scene navigation. The colon of kSceneIndex is the full-width U+FF1A.
inline constexpr const char* kSceneIndex = "场景index：";
inline constexpr const char* kHereIAmAgain = "Here I am again";

// Host bridge: method names, which are also the operations' debug lines.
inline constexpr const char* kExit = "exit";
inline constexpr const char* kShowAD = "ShowAD";
inline constexpr const char* kShowADChangePage = "ShowADChangePage";
inline constexpr const char* kShowVideo = "showVideo";
inline constexpr const char* kShowVideoLine = "showVideo:";
inline constexpr const char* kMoregame = "moregame";
inline constexpr const char* kPrivacy = "Privacy";
inline constexpr const char* kClearStore = "清除缓存";

// Rewarded video types.
inline constexpr const char* kVideoCoin = "coin";
inline constexpr const char* kVideoUnlockLevel = "unlockLevel";

// Sound manager.
inline constexpr const char* kMoreNo = "More no: ";

// Main menu and consent.
inline constexpr const char* kMenuExit = "Exit";
inline constexpr const char* kOptionsToggled = "here";
inline constexpr const char* kShouldOpen = "ShouldOpen";
// The privacy-policy page the consent panel opens unless the scene names another.
inline constexpr const char* kPrivacyPolicyAddress = "https://citybus.example.com/privacy.html";

// Cross-promotion icons: the trigger fired at each switch.
inline constexpr const char* kIconsTrigger = "trigger";

}  // namespace cb::shell_texts
