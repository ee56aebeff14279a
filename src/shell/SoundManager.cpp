#include "shell/SoundManager.h"

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"

namespace cb {

CB_REGISTER_RECORD(SoundConfig, b) {
    b.field("m_AudioSource", &SoundConfig::m_AudioSource);
    b.field("maxVolume", &SoundConfig::maxVolume);
}

CB_REGISTER_COMPONENT(SoundManager, b) {
    b.field("_AudioSources", &SoundManager::_AudioSources);
    b.field("_MusicAudioSources", &SoundManager::_MusicAudioSources);
    b.field("SoundsSlider", &SoundManager::SoundsSlider);
    b.field("MusicSlider", &SoundManager::MusicSlider);
    b.field("AchievementSound", &SoundManager::AchievementSound);
    b.field("LevelCompleteClip", &SoundManager::LevelCompleteClip);
    b.field("LevelFailClip", &SoundManager::LevelFailClip);
    b.field("TimesUpClip", &SoundManager::TimesUpClip);
    b.field("PressureBrakeClip", &SoundManager::PressureBrakeClip);
    b.field("SoundAudioSource", &SoundManager::SoundAudioSource);
    b.field("MusicAudioSource", &SoundManager::MusicAudioSource);
    b.field("PressureBrakeAudioSource", &SoundManager::PressureBrakeAudioSource);
    b.field("TrainEngineAudioSource", &SoundManager::TrainEngineAudioSource);
    b.field("TrafficAmbiance", &SoundManager::TrafficAmbiance);
    b.field("isPressureBrake", &SoundManager::isPressureBrake);
    b.op("setAudio", &SoundManager::setAudio);
    b.op("setMusic", &SoundManager::setMusic);
    b.op("OnSoundValueChanged", &SoundManager::OnSoundValueChanged);
    b.op("OnMusicValueChanged", &SoundManager::OnMusicValueChanged);
    b.op("TurnOnSounds", &SoundManager::TurnOnSounds);
    b.op("TurnOffSounds", &SoundManager::TurnOffSounds);
    b.op("TurnOnMusic", &SoundManager::TurnOnMusic);
    b.op("TurnOffMusic", &SoundManager::TurnOffMusic);
    b.op("MuteSounds", &SoundManager::MuteSounds);
    b.op("MuteMusicSounds", &SoundManager::MuteMusicSounds);
    b.op("SetAchievementSound", &SoundManager::SetAchievementSound);
    b.op("SetLevelCompleteSound", &SoundManager::SetLevelCompleteSound);
    b.op("SetLevelFailSound", &SoundManager::SetLevelFailSound);
    b.op("SetTimesUpSound", &SoundManager::SetTimesUpSound);
    b.op("SetHandBrakeSound", &SoundManager::SetHandBrakeSound);
}

void SoundManager::onCreate() {
    MakeSingleton();
}

void SoundManager::MakeSingleton() {
    SoundManager* current = instance.get();
    if (current == this)
        return;
    if (current)
        world().destroy(current->object());
    instance = this;
}

void SoundManager::MakeSingleton(bool _shouldDestroyOnLoad) {
    MakeSingleton();
    SetShouldDestroyOnLoad(_shouldDestroyOnLoad);
}

void SoundManager::SetShouldDestroyOnLoad(bool value) {
    shouldDestroyOnLoad_ = value;
    if (!value)
        world().keepAcrossLoads(object());
}

void SoundManager::setAudio() {}
void SoundManager::setMusic() {}
void SoundManager::OnSoundValueChanged() {}
void SoundManager::OnMusicValueChanged() {}
void SoundManager::TurnOnSounds() {}
void SoundManager::TurnOffSounds() {}
void SoundManager::TurnOnMusic() {}
void SoundManager::TurnOffMusic() {}
void SoundManager::MuteSounds(bool) {}
void SoundManager::MuteMusicSounds(bool) {}
void SoundManager::MuteSound(AudioSource*, bool) {}
void SoundManager::PlaySound(AudioSource*, bool) {}
void SoundManager::playOneShot(AudioSource*, const std::shared_ptr<AudioClip>&) {}
void SoundManager::SetAchievementSound() {}
void SoundManager::SetLevelCompleteSound() {}
void SoundManager::SetLevelFailSound() {}
void SoundManager::SetTimesUpSound() {}
void SoundManager::SetHandBrakeSound() {}
void SoundManager::PlayTrainEngineSound(bool, float) {}
void SoundManager::SetObjectActive(SceneObject*, bool) {}

}  // namespace cb
