// The audio of one scene: effect sources, music sources, the level's event clips, the
// vehicle's engine and pressure-brake sources and the street ambience. One per scene,
// reached through `instance`: a newer manager replaces an older one (whose object is
// destroyed) and the manager dies with its scene.
//
// Volumes: every source plays at its group's stored volume ("SoundVolume" for the effect
// list, "MusicVolume" for the music list) times its entry's maxVolume. Muting is separate:
// a muted source keeps its volume, and a source at volume 0 is not muted. Mute states are
// not stored; each scene's sources start as the scene defines them.
//
// Scene data: every music entry holds a source; the slider objects, when given, carry a
// Slider running 0..1 (see the data check). Effect entries may be empty and are skipped.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class AudioSource;
class AudioClip;
class SceneObject;
class Slider;

// One source that the manager scales: volume = stored group volume x maxVolume.
struct SoundConfig {
    Ref<AudioSource> m_AudioSource;
    float maxVolume = 1.0f;
};

class SoundManager : public Component {
  public:
    static inline Ref<SoundManager> instance;

    std::vector<SoundConfig> _AudioSources;
    std::vector<SoundConfig> _MusicAudioSources;
    Ref<SceneObject> SoundsSlider;
    Ref<SceneObject> MusicSlider;
    std::shared_ptr<AudioClip> AchievementSound;
    std::shared_ptr<AudioClip> LevelCompleteClip;
    std::shared_ptr<AudioClip> LevelFailClip;
    std::shared_ptr<AudioClip> TimesUpClip;
    std::shared_ptr<AudioClip> PressureBrakeClip;
    Ref<AudioSource> SoundAudioSource;
    Ref<AudioSource> MusicAudioSource;
    Ref<AudioSource> PressureBrakeAudioSource;
    Ref<AudioSource> TrainEngineAudioSource;
    // Street ambience; environment 3 mutes it directly.
    Ref<AudioSource> TrafficAmbiance;
    bool isPressureBrake = false;

    void onCreate() override;
    // Writes the missing volume keys as 1.0, applies both volumes, then shows them on the
    // slider widgets that exist.
    void onStart() override;

    // This manager becomes `instance`; a live older one has its object destroyed at the end
    // of the frame, or only its component when this manager shares that object or sits
    // below it.
    void MakeSingleton();
    // The same, then ShouldDestroyOnLoad = the argument, also when already in force.
    void MakeSingleton(bool _shouldDestroyOnLoad);
    bool ShouldDestroyOnLoad() const { return shouldDestroyOnLoad_; }
    // false marks the manager's object to survive scene loads; true does not undo it.
    void SetShouldDestroyOnLoad(bool value);

    // Volume. The value handlers and on/off operations need their group's slider widget.
    void setAudio();
    void setMusic();
    void OnSoundValueChanged();
    void OnMusicValueChanged();
    void TurnOnSounds();
    void TurnOffSounds();
    void TurnOnMusic();
    void TurnOffMusic();

    // Muting.
    void MuteSounds(bool shouldMute);
    void MuteMusicSounds(bool shouldMute);
    // `_source` gets `shouldMute`, every other effect source the opposite.
    void MuteSound(AudioSource* _source, bool shouldMute);

    // Playing. An absent source plays nothing.
    // true starts the source's own clip unless it already plays; false stops it.
    void PlaySound(AudioSource* _source, bool shouldPlay);
    void playOneShot(AudioSource* _audioSource, const std::shared_ptr<AudioClip>& _clip);
    void SetAchievementSound();
    // Level-end sounds on SoundAudioSource; each also mutes the music for the rest of the
    // scene. The completion sound leaves SoundAudioSource the only audible effect.
    void SetLevelCompleteSound();
    void SetLevelFailSound();
    void SetTimesUpSound();
    // The hiss, when enabled and not already sounding; callers repeat it every frame.
    void SetHandBrakeSound();
    // shouldPlay: the engine runs at `pitch`. Otherwise a positive pitch steps down by
    // 0.01 per call (so it can end just below 0). Either way the loop keeps playing.
    void PlayTrainEngineSound(bool shouldPlay, float pitch);

    void SetObjectActive(SceneObject* m_object, bool shouldSetActive);

    // The two-value operations above as scene data reaches them, under the same names:
    // one string of the values in order, the last one after a space, an object by its
    // path: "Canvas/Settings true" (SetObjectActive), "SoundManager/Brake false"
    // (MuteSound, PlaySound), "true 0.5" (PlayTrainEngineSound). A string that does not
    // read so is refused with an error and changes nothing.
    void SetObjectActiveFromData(const std::string& args);
    void MuteSoundFromData(const std::string& args);
    void PlaySoundFromData(const std::string& args);
    void PlayTrainEngineSoundFromData(const std::string& args);

  private:
    SceneObject* objectFromData(const std::string& args, bool& flag, const char* op);
    Slider* sliderOf(const Ref<SceneObject>& holder, const char* field, const char* action);
    void setVolumes(std::vector<SoundConfig>& entries, float volume, bool musicGroup);
    void playLevelEnd(const std::shared_ptr<AudioClip>& clip);
    AudioSource* eventSource();

    bool shouldDestroyOnLoad_ = true;
    bool warnedNoEventSource_ = false;
};

}  // namespace cb
