// Static operations shared by the main menu and the level screens.
#pragma once

namespace cb {

class SettingsStore;

class GameConstants {
  public:
    // Stores the rate-us flag; nothing reads it back.
    static void RateUs(SettingsStore& store);
    // The menus' three cross-promotion buttons; they do nothing.
    static void Game1() {}
    static void Game2() {}
    static void Game3() {}
};

}  // namespace cb
