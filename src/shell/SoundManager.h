// The audio of one scene: effect sources, music sources, the level's event clips, the
// vehicle's engine and pressure-brake sources and the street ambience. One per scene,
// reached through `instance`: a newer manager replaces an older one (whose object is
// destroyed) and the manager dies with its scene.
//
// For now only the lifetime and the interface are in place; the operations are empty.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace cb {

class AudioSource;
class AudioClip;
class SceneObject;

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

    void MakeSingleton();
    void MakeSingleton(bool _shouldDestroyOnLoad);
    bool ShouldDestroyOnLoad() const { return shouldDestroyOnLoad_; }
    // false marks the manager's object to survive scene loads; true does not undo it.
    void SetShouldDestroyOnLoad(bool value);

    // Volume.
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
    void MuteSound(AudioSource* _source, bool shouldMute);

    // Playing.
    void PlaySound(AudioSource* _source, bool shouldPlay);
    void playOneShot(AudioSource* _audioSource, const std::shared_ptr<AudioClip>& _clip);
    void SetAchievementSound();
    void SetLevelCompleteSound();
    void SetLevelFailSound();
    void SetTimesUpSound();
    void SetHandBrakeSound();
    void PlayTrainEngineSound(bool shouldPlay, float pitch);

    void SetObjectActive(SceneObject* m_object, bool shouldSetActive);

  private:
    bool shouldDestroyOnLoad_ = true;
};

}  // namespace cb
