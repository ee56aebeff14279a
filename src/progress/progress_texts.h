// Every text of the selection screens that leaves the code: the messages shown to the
// player, debug log lines with their exact prefixes, the names of the screens' buttons
// and the scenes loaded by name. Byte for byte what the players and log readers see.
#pragma once

#include <string_view>

namespace cb::progress_texts {

// Level select: log lines.
inline constexpr std::string_view kLogLevelsUnlocked = "LevelsUnlocked: ";
inline constexpr std::string_view kLogSelectLevel = "level";
// "解锁第" + level + "关".
inline constexpr std::string_view kLogUnlockLevel = "解锁第";
inline constexpr std::string_view kLevelSuffix = "关";
// Level select: "恭喜你,成功解锁第" + level + "关" (an ASCII comma).
inline constexpr std::string_view kMsgLevelUnlocked = "恭喜你,成功解锁第";

// Vehicle shop: the in-order refusal and the coin reward.
inline constexpr std::string_view kLogUnlockInOrder = "请按顺序解锁";
inline constexpr std::string_view kMsgUnlockInOrder = "请按顺序解锁车辆";
inline constexpr std::string_view kLogCashReward = "获得20000金币";
inline constexpr std::string_view kMsgCashReward = "恭喜你,获得20000金币!";
inline constexpr std::string_view kLogWatchVideoVehicle = "XXX:";

// Named buttons of the vehicle shop (btnEvents) and the bicycle screen (btnEvent).
inline constexpr std::string_view kBtnBack = "back";
inline constexpr std::string_view kBtnVideoCash = "videoCash";
inline constexpr std::string_view kBtnVideoVehicle = "videoVehicle";
inline constexpr std::string_view kBtnBuy = "buy";
inline constexpr std::string_view kBtnCross = "cross";
inline constexpr std::string_view kBtnPlay = "play";
inline constexpr std::string_view kBtnOk = "ok";

// Scenes the bicycle screen loads by name.
inline constexpr std::string_view kSceneModeSelection = "ModeSelection";
inline constexpr std::string_view kSceneMainMenu = "MainMenu";

}  // namespace cb::progress_texts
