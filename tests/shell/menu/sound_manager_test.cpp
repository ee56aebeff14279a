// The sound manager: stored volumes on the effect and music sources and on the settings
// screen's sliders, muting, the level-event sounds, the pressure brake, the engine pitch
// and the one-manager-per-scene rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/ui/slider.h"
#include "progress/StoreKeys.h"
#include "shell/SoundManager.h"
#include "shell/menu/menu_fixture.h"

namespace cb::menutest {
namespace {

using gametest::countLines;

// The effect sources of the sounds scene with their maxVolume; one more entry is empty.
struct Entry {
    // Full object path, as `source()` looks it up in the open scene.
    const char* path;
    // Factor on the stored volume. With 0.5 stored for effects, the engine's 0.6 gives a source
    // volume of 0.3.
    float maxVolume;
};
// The order is part of the tests: `effectMutes()` returns its flags in this order, and the
// `ElementsAre` lists below are read by position as Event, Engine, Brake, Traffic. Moving a row
// means reordering those lists.
const std::vector<Entry> kEffects = {
    {"Sound/Event", 1.0f}, {"Sound/Engine", 0.6f}, {"Sound/Brake", 0.5f}, {"Sound/Traffic", 0.25f}};
// Kept apart from the effects because the manager scales and mutes the two groups separately. The
// tests check the music flags with `Each`, so the order here does not matter.
const std::vector<Entry> kMusic = {{"Sound/Theme", 0.8f}, {"Sound/Radio", 0.5f}};

// Reads the manager's work back from the audio sources in the world, so the tests check what would
// be heard and not the manager's own fields.
struct Sounds : MenuWorld {
    // Reads the instance afresh on each call, so it follows a replacement after a scene load. A
    // scene with a manager must be open, since the pointer is dereferenced unchecked.
    SoundManager& manager() { return *SoundManager::instance; }
    // Needs a scene with the settings screen, such as the main menu. The sounds scene has no
    // sliders.
    Slider& slider(const std::string& name) {
        return component<Slider>("Canvas/SettingScreen/" + name);
    }
    // Mute flags of the effect sources, in kEffects order, then of the music.
    std::vector<bool> effectMutes() {
        std::vector<bool> out;
        for (const Entry& e : kEffects)
            out.push_back(source(e.path).mute());
        return out;
    }
    std::vector<bool> musicMutes() {
        std::vector<bool> out;
        for (const Entry& e : kMusic)
            out.push_back(source(e.path).mute());
        return out;
    }
    // Expects stored volume times maxVolume on each source of both tables, so the open scene must
    // hold all those paths, as the sounds scene does. For `sound` 0.5 the four effects come to
    // 0.5, 0.3, 0.25 and 0.125.
    void expectVolumes(float sound, float music) {
        for (const Entry& e : kEffects)
            EXPECT_FLOAT_EQ(source(e.path).volume(), sound * e.maxVolume) << e.path;
        for (const Entry& e : kMusic)
            EXPECT_FLOAT_EQ(source(e.path).volume(), music * e.maxVolume) << e.path;
    }
};

// --- volumes ---

TEST_F(Sounds, FreshStoreWritesFullVolumesBeforeApplyingThem) {
    start(kSounds);
    // The fallback of -1 is no valid volume, so a key that was never written cannot pass for a
    // stored 1.
    EXPECT_EQ(store().getFloat(StoreKeys::kSoundVolume, -1), 1.0f);
    EXPECT_EQ(store().getFloat(StoreKeys::kMusicVolume, -1), 1.0f);
    expectVolumes(1.0f, 1.0f);
    // The empty effect entry is skipped without complaint; the scene has no sliders.
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    EXPECT_EQ(log.count(LogLevel::Warning), 0);
}

TEST_F(Sounds, StoredVolumesScaleEverySourceAndShowOnTheSliders) {
    // Both values go in before the manager starts, since it picks them up as its scene opens. They
    // differ so that swapped keys would show.
    store().setFloat(StoreKeys::kSoundVolume, 0.5f);
    store().setFloat(StoreKeys::kMusicVolume, 0.25f);
    start(kSounds);
    expectVolumes(0.5f, 0.25f);

    // Uses `open` and not `start`: the boot scene has already run, and the store carries over to
    // the next scene's manager.
    open(kMainMenu);
    EXPECT_FLOAT_EQ(slider("Sounds").value(), 0.5f);
    EXPECT_FLOAT_EQ(slider("Music").value(), 0.25f);
    // Here the effect source is the menu's click: 0.5 * 0.9 = 0.45. The theme below comes to 0.25
    // * 0.8 = 0.2.
    EXPECT_FLOAT_EQ(source("Sound/Click").volume(), 0.5f * 0.9f);
    EXPECT_FLOAT_EQ(source("Sound/Theme").volume(), 0.25f * 0.8f);
    // Showing the stored values on the widgets leaves the store as it was.
    EXPECT_EQ(store().getFloat(StoreKeys::kSoundVolume), 0.5f);
    EXPECT_EQ(store().getFloat(StoreKeys::kMusicVolume), 0.25f);
}

TEST_F(Sounds, FreshStoreShowsFullVolumeOnTheSliders) {
    start(kMainMenu);
    EXPECT_EQ(slider("Sounds").value(), 1.0f);
    EXPECT_EQ(slider("Music").value(), 1.0f);
    // Full stored volume still means the source's own maximum: 1.0 * 0.8, not 1.0.
    EXPECT_FLOAT_EQ(source("Sound/Theme").volume(), 0.8f);
}

TEST_F(Sounds, VolumeZeroSilencesWithoutStoppingOrMutingAndTheSliderRestores) {
    store().setFloat(StoreKeys::kMusicVolume, 0.0f);
    start(kMainMenu);
    // The reference can be held through the test because no other scene is loaded after this
    // point.
    AudioSource& theme = source("Sound/Theme");
    EXPECT_EQ(theme.volume(), 0.0f);
    EXPECT_FALSE(theme.mute());
    // A silent theme has to keep running, because the slider later changes its volume and does not
    // start it again.
    EXPECT_TRUE(theme.isPlaying());

    object("Canvas/SettingScreen").setActive(true);
    // Asserted, since the checks after it mean nothing if the slider refused the drag.
    ASSERT_TRUE(slider("Music").drag(0.5f));
    EXPECT_EQ(store().getFloat(StoreKeys::kMusicVolume), 0.5f);
    // 0.5 from the slider times the theme's maximum of 0.8.
    EXPECT_FLOAT_EQ(theme.volume(), 0.4f);
    EXPECT_TRUE(theme.isPlaying());
}

TEST_F(Sounds, DraggingTheEffectsSliderStoresAndAppliesAtOnce) {
    start(kMainMenu);
    object("Canvas/SettingScreen").setActive(true);
    ASSERT_TRUE(slider("Sounds").drag(0.3f));
    EXPECT_FLOAT_EQ(store().getFloat(StoreKeys::kSoundVolume), 0.3f);
    // 0.3 * 0.9 = 0.27, checked without running a frame after the drag: the handler applies the
    // volume itself.
    EXPECT_FLOAT_EQ(source("Sound/Click").volume(), 0.3f * 0.9f);
    EXPECT_FLOAT_EQ(source("Sound/Theme").volume(), 0.8f);  // music untouched
}

// One click and its results. `expected` serves three checks: the stored value, the slider's value
// and, times `maxVolume`, the source's volume.
struct SwitchCase {
    const char* button;
    const char* slider;
    // A view does not own its text, so the key has to outlive the table, as the store key
    // constants do.
    std::string_view key;
    const char* sourcePath;
    float maxVolume;
    float expected;
};

TEST_F(Sounds, OnOffButtonsStoreExactlyOneOrZeroThroughTheirSlider) {
    // The rows share one world and their order matters: each Off comes before its On, so every
    // click has to change something. Effects go 0.4, 0, 1 and music goes 0.6, 0, 1.
    const std::vector<SwitchCase> cases = {
        {"SoundsOff", "Sounds", StoreKeys::kSoundVolume, "Sound/Click", 0.9f, 0.0f},
        {"SoundsOn", "Sounds", StoreKeys::kSoundVolume, "Sound/Click", 0.9f, 1.0f},
        {"MusicOff", "Music", StoreKeys::kMusicVolume, "Sound/Theme", 0.8f, 0.0f},
        {"MusicOn", "Music", StoreKeys::kMusicVolume, "Sound/Theme", 0.8f, 1.0f},
    };
    store().setFloat(StoreKeys::kSoundVolume, 0.4f);
    store().setFloat(StoreKeys::kMusicVolume, 0.6f);
    start(kMainMenu);
    object("Canvas/SettingScreen").setActive(true);
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.button);
        click(std::string("Canvas/SettingScreen/") + c.button);
        // Compared exactly, as the buttons store the ends of the range and not a value near them.
        // The -1 fallback keeps a missing key from passing for 0.
        EXPECT_EQ(store().getFloat(c.key, -1), c.expected);
        EXPECT_EQ(slider(c.slider).value(), c.expected);
        EXPECT_FLOAT_EQ(source(c.sourcePath).volume(), c.expected * c.maxVolume);
        // Off is a volume of 0 and not a mute, so the mute flags stay free for the level events.
        EXPECT_FALSE(source(c.sourcePath).mute());
    }
}

TEST_F(Sounds, ValueHandlersWithoutTheirSliderStoreNothing) {
    // 0.7 is neither 0 nor 1, so a stray write by `TurnOffSounds` or `TurnOnMusic` would show.
    store().setFloat(StoreKeys::kSoundVolume, 0.7f);
    store().setFloat(StoreKeys::kMusicVolume, 0.7f);
    start(kSounds);
    const std::vector<std::function<void(SoundManager&)>> ops = {
        [](SoundManager& m) { m.OnSoundValueChanged(); },
        [](SoundManager& m) { m.OnMusicValueChanged(); },
        [](SoundManager& m) { m.TurnOffSounds(); },
        [](SoundManager& m) { m.TurnOnMusic(); },
    };
    for (const auto& op : ops)
        op(manager());
    EXPECT_EQ(store().getFloat(StoreKeys::kSoundVolume), 0.7f);
    EXPECT_EQ(store().getFloat(StoreKeys::kMusicVolume), 0.7f);
    // One error from each of the four calls. Just the first call's text is checked below.
    EXPECT_EQ(log.count(LogLevel::Error), 4);
    EXPECT_TRUE(log.contains(LogLevel::Error, "OnSoundValueChanged needs SoundsSlider"));
}

// --- muting ---

TEST_F(Sounds, MuteSoundsTouchesEffectsOnlyAndKeepsVolumes) {
    store().setFloat(StoreKeys::kSoundVolume, 0.5f);
    start(kSounds);
    manager().MuteSounds(true);
    EXPECT_THAT(effectMutes(), ::testing::Each(true));
    EXPECT_THAT(musicMutes(), ::testing::Each(false));
    // No music volume was stored, so the music stands at the full 1.0 while the effects keep their
    // 0.5.
    expectVolumes(0.5f, 1.0f);
    manager().MuteSounds(false);
    EXPECT_THAT(effectMutes(), ::testing::Each(false));

    // The same check the other way round: the music switch must leave the effect flags alone.
    manager().MuteMusicSounds(true);
    EXPECT_THAT(musicMutes(), ::testing::Each(true));
    EXPECT_THAT(effectMutes(), ::testing::Each(false));
    manager().MuteMusicSounds(false);
    EXPECT_THAT(musicMutes(), ::testing::Each(false));
}

TEST_F(Sounds, MuteSoundGivesOneSourceTheFlagAndEveryOtherTheOpposite) {
    start(kSounds);
    AudioSource& engine = source("Sound/Engine");
    manager().MuteSound(&engine, true);
    // Engine is the second entry of `kEffects`, hence the single true in second place.
    EXPECT_THAT(effectMutes(), ::testing::ElementsAre(false, true, false, false));
    // Passing false is not a plain unmute: the engine gets false and the other three effects get
    // true. `MuteSounds(false)` is the call that clears them all.
    manager().MuteSound(&engine, false);
    EXPECT_THAT(effectMutes(), ::testing::ElementsAre(true, false, true, true));
    EXPECT_THAT(musicMutes(), ::testing::Each(false));
}

// --- level events ---

TEST_F(Sounds, AchievementPlaysOnceOnTheEventSourceAndChangesNoMute) {
    start(kSounds);
    // Opening the scene already records events, for instance from sources that play on awake, so
    // the record is emptied before the call under test.
    mixer.events.clear();
    manager().SetAchievementSound();
    // Asserted, because the lines below index the first event.
    ASSERT_EQ(mixer.events.size(), 1u);
    EXPECT_EQ(mixer.events[0].what, "oneShot");
    EXPECT_EQ(mixer.events[0].source, "Event");
    EXPECT_EQ(mixer.events[0].clip, "Ding");
    EXPECT_THAT(effectMutes(), ::testing::Each(false));
    EXPECT_THAT(musicMutes(), ::testing::Each(false));
}

TEST_F(Sounds, LevelCompleteLeavesOnlyTheEventSourceAudibleAndTheMusicMutedForGood) {
    start(kSounds);
    mixer.events.clear();
    manager().SetLevelCompleteSound();
    EXPECT_EQ(countLines(log, LogLevel::Info, "More no: Fanfare"), 1);
    ASSERT_EQ(mixer.events.size(), 1u);
    EXPECT_EQ(mixer.events[0].clip, "Fanfare");
    EXPECT_EQ(mixer.events[0].source, "Event");
    // The event source is spared so that the fanfare it has just been given can be heard. Engine,
    // brake and traffic fall silent.
    EXPECT_THAT(effectMutes(), ::testing::ElementsAre(false, true, true, true));
    EXPECT_THAT(musicMutes(), ::testing::Each(true));

    // Resuming brings the effects back, not the music.
    manager().MuteSounds(false);
    // `MuteSounds` works on the effects alone, so the music stays muted until
    // `MuteMusicSounds(false)` is called.
    EXPECT_THAT(effectMutes(), ::testing::Each(false));
    EXPECT_THAT(musicMutes(), ::testing::Each(true));
}

struct EndCase {
    const char* name;
    std::function<void(SoundManager&)> run;
    // Expected twice: as the name of the one-shot clip and at the end of the "More no: " log line.
    const char* clip;
};

TEST_F(Sounds, FailAndTimesUpPlayTheirClipMuteTheMusicAndLeaveEffectsAlone) {
    const std::vector<EndCase> cases = {
        {"fail", [](SoundManager& m) { m.SetLevelFailSound(); }, "Failed"},
        {"times up", [](SoundManager& m) { m.SetTimesUpSound(); }, "TimesUp"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads the scene again for each case, since the case before left the music and the brake
        // muted.
        start(kSounds);
        // With one flag set beforehand the check works in both directions: a step that muted the
        // effects would change three flags, and one that unmuted them would change this one.
        source("Sound/Brake").setMute(true);  // as the scene left it
        mixer.events.clear();
        log.clear();
        c.run(manager());
        EXPECT_EQ(countLines(log, LogLevel::Info, std::string("More no: ") + c.clip), 1);
        ASSERT_EQ(mixer.events.size(), 1u);
        EXPECT_EQ(mixer.events[0].what, "oneShot");
        EXPECT_EQ(mixer.events[0].source, "Event");
        EXPECT_EQ(mixer.events[0].clip, c.clip);
        EXPECT_THAT(musicMutes(), ::testing::Each(true));
        EXPECT_THAT(effectMutes(), ::testing::ElementsAre(false, false, true, false));
    }
}

TEST_F(Sounds, WithoutAnEventSourceTheEventsAreSilentAndSaidOnce) {
    start(kSounds);
    // Cleared after the start, so the manager has to cope with a missing source at the time of
    // each event.
    manager().SoundAudioSource = nullptr;
    mixer.events.clear();
    manager().SetAchievementSound();
    manager().SetLevelFailSound();
    EXPECT_TRUE(mixer.events.empty());
    // Two events found no source, yet there is one warning: the second call does not repeat it.
    EXPECT_EQ(log.count(LogLevel::Warning), 1);
    EXPECT_THAT(musicMutes(), ::testing::Each(true));  // the rest of the step still holds
}

// --- brake and engine ---

TEST_F(Sounds, PressureBrakeHissesAgainOnlyOnceTheLastHissHasEnded) {
    start(kSounds);
    mixer.events.clear();
    // The caller repeats the call every frame; the hiss lasts 1 s (4 frames).
    for (int i = 0; i < 10; ++i) {
        // Calls 0, 4 and 8 find the source silent. The calls between them come while the 1 s hiss
        // still plays, and the next hiss would be due at call 12, past the end of the loop.
        manager().SetHandBrakeSound();
        frame();
    }
    EXPECT_EQ(mixer.count("oneShot", "Brake"), 3);  // frames 0, 4 and 8
    for (const auto& e : mixer.events)
        EXPECT_EQ(e.clip, "Hiss");
}

TEST_F(Sounds, PressureBrakeOffNeverPlays) {
    start(kSounds);
    manager().isPressureBrake = false;
    mixer.events.clear();
    // The same ten calls give three hisses in the test above, so the flag alone makes the
    // difference.
    for (int i = 0; i < 10; ++i) {
        manager().SetHandBrakeSound();
        frame();
    }
    EXPECT_TRUE(mixer.events.empty());
    EXPECT_FALSE(source("Sound/Brake").isPlaying());
}

TEST_F(Sounds, EngineFadeStepsDownByAHundredthUntilJustBelowZeroAndKeepsPlaying) {
    start(kSounds);
    AudioSource& engine = source("Sound/Engine");
    mixer.events.clear();
    // Starting at 0.055 and not 0.05 keeps each step half a hundredth away from zero, so rounding
    // cannot decide whether the last step is taken.
    manager().PlayTrainEngineSound(true, 0.055f);
    EXPECT_FLOAT_EQ(engine.pitch(), 0.055f);
    // Six calls lower the pitch, the last from 0.005 to -0.005. After that it is no longer above
    // zero, and the two remaining calls leave it as it is.
    const std::vector<float> expected = {0.045f, 0.035f,  0.025f,  0.015f,
                                         0.005f, -0.005f, -0.005f, -0.005f};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        manager().PlayTrainEngineSound(false, 0.9f);  // the pitch argument is not used
        // Repeated float subtraction drifts a little, and close to zero a relative comparison
        // would be too strict, so the tolerance is absolute.
        EXPECT_NEAR(engine.pitch(), expected[i], 1e-6);
        EXPECT_TRUE(engine.isPlaying());
        frame();
    }
    EXPECT_EQ(mixer.count("play", "Engine"), 1);  // started once, never restarted
}

TEST_F(Sounds, EngineAtPitchZeroKeepsPlaying) {
    start(kSounds);
    AudioSource& engine = source("Sound/Engine");
    EXPECT_FALSE(engine.isPlaying());
    manager().PlayTrainEngineSound(true, 0.0f);
    // 20 frames are 5 s, long enough to show that a source at pitch 0 does not run out by itself.
    frames(20);
    EXPECT_EQ(engine.pitch(), 0.0f);
    EXPECT_TRUE(engine.isPlaying());
    manager().PlayTrainEngineSound(false, 0.5f);  // nothing above 0 to lower
    EXPECT_EQ(engine.pitch(), 0.0f);
}

TEST_F(Sounds, PlaySoundStartsOnlyWhatIsSilentAndStopsOnFalse) {
    start(kSounds);
    AudioSource& traffic = source("Sound/Traffic");  // plays on awake
    // The traffic source started with the scene. Dropping that record lets the next count show
    // whether `PlaySound` started it again.
    mixer.events.clear();
    manager().PlaySound(&traffic, true);
    EXPECT_EQ(mixer.count("play", "Traffic"), 0);  // not restarted
    manager().PlaySound(&traffic, false);
    EXPECT_FALSE(traffic.isPlaying());
    manager().PlaySound(&traffic, true);
    EXPECT_EQ(mixer.count("play", "Traffic"), 1);
    manager().PlaySound(nullptr, true);
    manager().PlaySound(nullptr, false);
    // One stop and one play, both for the traffic source. The first call and the two null calls
    // add nothing.
    EXPECT_EQ(mixer.events.size(), 2u);
}

TEST_F(Sounds, SetObjectActiveTogglesAnObjectAndIgnoresNone) {
    start(kSounds);
    SceneObject& radio = object("Sound/Radio");
    manager().SetObjectActive(&radio, false);
    EXPECT_FALSE(radio.activeSelf());
    manager().SetObjectActive(&radio, true);
    EXPECT_TRUE(radio.activeSelf());
    // There is nothing to check afterwards: the call just has to return without touching an
    // object.
    manager().SetObjectActive(nullptr, false);
}

// --- lifetime ---

TEST_F(Sounds, TheManagerCreatedLastWinsAndTheOlderObjectGoes) {
    start(kTwoManagers);
    // Neither object survives, because the manager that ends up in force sits on "Shared". Each
    // older one took its whole object with it.
    EXPECT_EQ(world().findPath("First"), nullptr);
    EXPECT_EQ(world().findPath("Second"), nullptr);
    // Two managers on one object: only the older component goes, not the object that
    // carries the newer one too.
    SceneObject& shared = object("Shared");
    std::vector<SoundManager*> left;
    shared.getComponents(left);
    ASSERT_EQ(left.size(), 1u);
    // Confirms that the component left on the shared object is the one in force, and not a
    // leftover beside it.
    EXPECT_EQ(SoundManager::instance.get(), left[0]);
}

TEST_F(Sounds, AManagerBelowTheOlderOneRemovesOnlyTheOlderComponent) {
    start(kNestedManagers);
    SceneObject& parent = object("Parent");
    // The parent object itself must stay, since destroying it would take the child and the newer
    // manager with it.
    EXPECT_EQ(parent.getComponent<SoundManager>(), nullptr);
    EXPECT_EQ(SoundManager::instance.get(), object("Parent/Child").getComponent<SoundManager>());
    // Needed beside the line above, which would also hold if both sides were null.
    EXPECT_NE(SoundManager::instance.get(), nullptr);
}

TEST_F(Sounds, EachSceneBringsItsOwnManagerAndAKeptOneIsReplaced) {
    start(kMainMenu);
    // Kept for its address: after the next scene opens, the pointer is compared but no longer
    // dereferenced.
    SoundManager* menuManager = SoundManager::instance.get();
    ASSERT_NE(menuManager, nullptr);
    menuManager->SetShouldDestroyOnLoad(false);
    EXPECT_FALSE(menuManager->ShouldDestroyOnLoad());
    menuManager->SetShouldDestroyOnLoad(true);  // does not undo the mark
    open(kSounds);
    EXPECT_NE(SoundManager::instance.get(), menuManager);
    // The menu's manager object is called "Sound" too, so this ties the instance to the object now
    // found under that path.
    EXPECT_EQ(&SoundManager::instance->object(), &object("Sound"));
    // The kept menu manager survived the load, then the new one destroyed it.
    frame();
    // The click source belongs to the menu's sound object, so its absence shows that the old
    // object went and not just its manager.
    EXPECT_EQ(world().findPath("Sound/Click"), nullptr);
}

TEST_F(Sounds, MakeSingletonWithAnArgumentSetsTheFlagAlsoWhenAlreadyInForce) {
    start(kSounds);
    SoundManager& m = manager();
    // This manager is already the instance, so the call must not treat it as a rival and remove
    // it. It still has to record the flag.
    m.MakeSingleton(true);
    EXPECT_TRUE(m.ShouldDestroyOnLoad());
    EXPECT_EQ(SoundManager::instance.get(), &m);
    m.MakeSingleton(false);
    EXPECT_FALSE(m.ShouldDestroyOnLoad());
    open(kAfterMenu);
    EXPECT_EQ(SoundManager::instance.get(), &m);  // kept across the load
}

}  // namespace
// --- from scene data ---

TEST_F(Sounds, TheTwoValueOperationsAreReachedFromSceneDataByName) {
    start(kSounds);
    // Runs an operation as scene data does: found by name on the manager's type, with its
    // arguments in one string separated by spaces. An ASSERT here leaves just the lambda, so an
    // unknown name fails the test without dereferencing null.
    auto call = [&](const char* op, const char* args) {
        const OpInfo* info = manager().type()->op(op);
        ASSERT_NE(info, nullptr) << op;
        info->invoke(manager(), Value(std::string(args)));
    };
    SceneObject& screen = object("Sound/Radio");
    call("SetObjectActive", "Sound/Radio false");
    EXPECT_FALSE(screen.activeSelf());
    call("SetObjectActive", "Sound/Radio true");
    EXPECT_TRUE(screen.activeSelf());
    // The path names an object and the operation works on its audio source. The result matches a
    // direct `MuteSound` call: engine muted, other effects not.
    call("MuteSound", "Sound/Engine true");
    EXPECT_THAT(effectMutes(), ::testing::ElementsAre(false, true, false, false));
    call("PlaySound", "Sound/Traffic false");
    EXPECT_FALSE(source("Sound/Traffic").isPlaying());
    call("PlaySound", "Sound/Traffic true");
    EXPECT_TRUE(source("Sound/Traffic").isPlaying());
    call("PlayTrainEngineSound", "true 0.5");
    EXPECT_FLOAT_EQ(source("Sound/Engine").pitch(), 0.5f);
    // What does not read as the values changes nothing and says why.
    log.clear();
    // In turn: a missing flag, a word that is no flag, a pitch that is no number, and a missing
    // flag before a valid pitch. Each must be refused whole, with one error.
    for (const auto& [op, args] :
         std::vector<std::pair<const char*, const char*>>{{"SetObjectActive", "Sound/Radio"},
                                                          {"SetObjectActive", "Sound/Radio yes"},
                                                          {"PlayTrainEngineSound", "true fast"},
                                                          {"PlayTrainEngineSound", "0.5"}}) {
        call(op, args);
    }
    EXPECT_TRUE(screen.activeSelf());
    EXPECT_FLOAT_EQ(source("Sound/Engine").pitch(), 0.5f);
    EXPECT_EQ(log.count(LogLevel::Error), 4);
}

}  // namespace cb::menutest
