/*
 * Keeps the volumes of two groups of audio sources, effects and music, in step with the settings
 * store and two sliders, and plays the level's event, brake and engine sounds. The store is the
 * source of truth for volume: slider handlers write to it, then setAudio or setMusic reads it back
 * and applies it to the group. Muting is a separate switch on the sources and is not stored. The
 * newest manager takes over the shared instance and removes the older one. Operations ending in
 * FromData parse one text argument and forward to the typed methods.
 */
#include "shell/SoundManager.h"

#include <cmath>
#include <cstdlib>

#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/type_registry.h"
#include "platform/core/world.h"
#include "platform/store/settings_store.h"
#include "platform/ui/slider.h"
#include "progress/StoreKeys.h"
#include "shell/ShellTexts.h"

namespace cb {

CB_REGISTER_RECORD(SoundConfig, b) {
    b.field("m_AudioSource", &SoundConfig::m_AudioSource);
    b.field("maxVolume", &SoundConfig::maxVolume);
}

namespace {

// Each step of the engine fade, per call.
constexpr float kEnginePitchStep = 0.01f;

// Reports a slider holder without a Slider, or one whose range is not exactly 0 to 1. The handlers
// store the slider's value unscaled, so a range of 0 to 100 would put 50 in the store where 0.5 is
// meant.
void checkSlider(const Ref<SceneObject>& holder, const char* field,
                 std::vector<std::string>& problems) {
    const SceneObject* object = holder.get();
    if (!object)
        return;  // absent sliders are skipped
    const Slider* slider = object->getComponent<Slider>();
    if (!slider) {
        problems.push_back(cat(field, " \"", object->path(), "\" has no Slider"));
        return;
    }
    // The widget's value is what gets stored as the volume.
    if (slider->minValue() != 0 || slider->maxValue() != 1) {
        problems.push_back(cat(field, " \"", object->path(), "\" runs from ", slider->minValue(),
                               " to ", slider->maxValue(), ", not from 0 to 1"));
    }
}

// Only music entries are required to have a source; empty effect entries are skipped at run time
// without a message, so they are not reported here either.
void checkSoundManager(const SoundManager& m, std::vector<std::string>& problems) {
    for (size_t i = 0; i < m._MusicAudioSources.size(); ++i) {
        if (!m._MusicAudioSources[i].m_AudioSource)
            problems.push_back(cat("_MusicAudioSources[", i, "] has no m_AudioSource"));
    }
    checkSlider(m.SoundsSlider, "SoundsSlider", problems);
    checkSlider(m.MusicSlider, "MusicSlider", problems);
}

}  // namespace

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
    // This name and the three after it are bound to the FromData variants, which take a single
    // text, because the methods of the same names take object or source pointers, or two
    // arguments.
    b.op("SetObjectActive", &SoundManager::SetObjectActiveFromData);
    b.op("MuteSound", &SoundManager::MuteSoundFromData);
    b.op("PlaySound", &SoundManager::PlaySoundFromData);
    b.op("PlayTrainEngineSound", &SoundManager::PlayTrainEngineSoundFromData);
    b.check(&checkSoundManager);
}

// --- lifetime ---

void SoundManager::onCreate() {
    MakeSingleton();
}

void SoundManager::MakeSingleton() {
    SoundManager* current = instance.get();
    // A repeated call by the manager already in force must stop here, or it would go on to destroy
    // itself as the older one.
    if (current == this)
        return;
    if (current) {
        // Destroying the older manager's object would take this one with it when they
        // share it (or this one sits below it): then only the older component goes.
        if (object().isDescendantOf(current->object()) || &object() == &current->object())
            world().destroy(*current);
        else
            world().destroy(current->object());
    }
    // Reached both when there was no manager and after the older one was destroyed, so the newest
    // manager ends up in force; SceneController keeps the oldest instead.
    instance = this;
}

// Claims the instance first, then sets the lifetime. onCreate uses the overload without an
// argument and so does not ask for the object to be kept across loads.
void SoundManager::MakeSingleton(bool _shouldDestroyOnLoad) {
    MakeSingleton();
    SetShouldDestroyOnLoad(_shouldDestroyOnLoad);
}

void SoundManager::SetShouldDestroyOnLoad(bool value) {
    shouldDestroyOnLoad_ = value;
    if (!value)
        world().keepAcrossLoads(object());
}

void SoundManager::onStart() {
    // Missing keys get full volume before anything reads them, so setAudio, setMusic and the
    // sliders below all find a stored value. An existing value, 0 included, is left alone because
    // the test is for the key and not for its value.
    SettingsStore& store = world().store();
    if (!store.hasKey(StoreKeys::kSoundVolume))
        store.setFloat(StoreKeys::kSoundVolume, 1.0f);
    if (!store.hasKey(StoreKeys::kMusicVolume))
        store.setFloat(StoreKeys::kMusicVolume, 1.0f);
    setAudio();
    setMusic();
    // Setting a widget may raise its handler, which stores the shown value and applies it
    // again: the same end state either way.
    if (SceneObject* o = SoundsSlider.get()) {
        if (Slider* s = o->getComponent<Slider>())
            s->setValue(store.getFloat(StoreKeys::kSoundVolume));
    }
    if (SceneObject* o = MusicSlider.get()) {
        if (Slider* s = o->getComponent<Slider>())
            s->setValue(store.getFloat(StoreKeys::kMusicVolume));
    }
}

// --- volume ---

void SoundManager::setVolumes(std::vector<SoundConfig>& entries, float volume, bool musicGroup) {
    for (size_t i = 0; i < entries.size(); ++i) {
        AudioSource* source = entries[i].m_AudioSource.get();
        if (!source) {
            // Effect entries may be empty; a music entry must not be.
            if (musicGroup)
                logError("SoundManager on \"", object().path(), "\": _MusicAudioSources[", i,
                         "] has no source");
            continue;
        }
        // maxVolume is the entry's own ceiling, scaled by the group volume: a stored 0.5 with a
        // maxVolume of 0.8 sets 0.4. This keeps the balance between sources at each slider
        // position.
        source->setVolume(volume * entries[i].maxVolume);
    }
}

void SoundManager::setAudio() {
    setVolumes(_AudioSources, world().store().getFloat(StoreKeys::kSoundVolume), false);
}

void SoundManager::setMusic() {
    setVolumes(_MusicAudioSources, world().store().getFloat(StoreKeys::kMusicVolume), true);
}

Slider* SoundManager::sliderOf(const Ref<SceneObject>& holder, const char* field,
                               const char* action) {
    // This local hides the object() accessor, which is why the error message below has to write
    // this->object(). A missing holder and a holder without a Slider both end in the same error
    // and a null result.
    SceneObject* object = holder.get();
    Slider* slider = object ? object->getComponent<Slider>() : nullptr;
    if (!slider) {
        logError("SoundManager on \"", this->object().path(), "\": ", action, " needs ", field,
                 " with a Slider");
    }
    return slider;
}

// Stores first and applies second, since setAudio takes its volume from the store and not from the
// slider. Without a slider nothing is stored and the sources keep their volume.
void SoundManager::OnSoundValueChanged() {
    Slider* slider = sliderOf(SoundsSlider, "SoundsSlider", "OnSoundValueChanged");
    if (!slider)
        return;
    world().store().setFloat(StoreKeys::kSoundVolume, slider->value());
    setAudio();
}

void SoundManager::OnMusicValueChanged() {
    Slider* slider = sliderOf(MusicSlider, "MusicSlider", "OnMusicValueChanged");
    if (!slider)
        return;
    world().store().setFloat(StoreKeys::kMusicVolume, slider->value());
    setMusic();
}

void SoundManager::TurnOnSounds() {
    if (Slider* slider = sliderOf(SoundsSlider, "SoundsSlider", "TurnOnSounds")) {
        // Moves the widget first, because the handler reads the value back from it. The handler is
        // called explicitly so that the volume is stored and applied whether or not setValue
        // raises it; a second run stores the same value again.
        slider->setValue(1);
        OnSoundValueChanged();
    }
}

void SoundManager::TurnOffSounds() {
    if (Slider* slider = sliderOf(SoundsSlider, "SoundsSlider", "TurnOffSounds")) {
        // Turning off stores a volume of 0 and does not mute, so the previous slider position is
        // not remembered; TurnOnSounds goes to 1.
        slider->setValue(0);
        OnSoundValueChanged();
    }
}

void SoundManager::TurnOnMusic() {
    if (Slider* slider = sliderOf(MusicSlider, "MusicSlider", "TurnOnMusic")) {
        slider->setValue(1);
        OnMusicValueChanged();
    }
}

void SoundManager::TurnOffMusic() {
    if (Slider* slider = sliderOf(MusicSlider, "MusicSlider", "TurnOffMusic")) {
        slider->setValue(0);
        OnMusicValueChanged();
    }
}

// --- muting ---

void SoundManager::MuteSounds(bool shouldMute) {
    // Touches the mute switch only, so the volumes set by setAudio are still there when the
    // sources are unmuted.
    for (const SoundConfig& entry : _AudioSources) {
        if (AudioSource* source = entry.m_AudioSource.get())
            source->setMute(shouldMute);
    }
}

void SoundManager::MuteMusicSounds(bool shouldMute) {
    for (size_t i = 0; i < _MusicAudioSources.size(); ++i) {
        AudioSource* source = _MusicAudioSources[i].m_AudioSource.get();
        if (!source) {
            logError("SoundManager on \"", object().path(), "\": _MusicAudioSources[", i,
                     "] has no source");
            continue;
        }
        source->setMute(shouldMute);
    }
}

// Gives _source the requested state and every other effect source the opposite one. With sources
// A, B and C, muting B unmutes A and C, and unmuting B mutes A and C. A null _source matches no
// entry, so all of them get the opposite state. A source that is not in _AudioSources is itself
// left unchanged.
void SoundManager::MuteSound(AudioSource* _source, bool shouldMute) {
    for (const SoundConfig& entry : _AudioSources) {
        if (AudioSource* source = entry.m_AudioSource.get())
            source->setMute(source == _source ? shouldMute : !shouldMute);
    }
}

// --- playing ---

void SoundManager::PlaySound(AudioSource* _source, bool shouldPlay) {
    if (!_source)
        return;
    if (!shouldPlay) {
        _source->stop();
        return;
    }
    // A source already playing is left to run on, so repeated calls do not restart the sound from
    // its beginning.
    if (!_source->isPlaying())
        _source->play();
}

void SoundManager::playOneShot(AudioSource* _audioSource, const std::shared_ptr<AudioClip>& _clip) {
    if (_audioSource)
        _audioSource->playOneShot(_clip);
}

// May return null, which playOneShot accepts by doing nothing, so callers need no test of their
// own.
AudioSource* SoundManager::eventSource() {
    AudioSource* source = SoundAudioSource.get();
    if (!source && !warnedNoEventSource_) {
        warnedNoEventSource_ = true;  // once: the level calls this at every task
        logWarning("SoundManager on \"", object().path(),
                   "\" has no SoundAudioSource; the level's event sounds are silent");
    }
    return source;
}

void SoundManager::SetAchievementSound() {
    playOneShot(eventSource(), AchievementSound);
}

// Shared ending for a completed, failed or timed-out level: logs the clip's name, or an empty one
// when no clip is set, plays the clip once and mutes the music. Nothing here unmutes the music
// again; that takes a MuteMusicSounds(false) call.
void SoundManager::playLevelEnd(const std::shared_ptr<AudioClip>& clip) {
    logInfo(shell_texts::kMoreNo, clip ? clip->name() : std::string());
    playOneShot(eventSource(), clip);
    MuteMusicSounds(true);
}

void SoundManager::SetLevelCompleteSound() {
    playLevelEnd(LevelCompleteClip);
    // Passing false keeps the event source audible and mutes the other effect sources, so the
    // completion clip is heard without them. When SoundAudioSource is empty, all effect sources
    // are muted. The fail and time-up endings leave the effects as they are.
    MuteSound(SoundAudioSource.get(), false);
}

void SoundManager::SetLevelFailSound() {
    playLevelEnd(LevelFailClip);
}

void SoundManager::SetTimesUpSound() {
    playLevelEnd(TimesUpClip);
}

void SoundManager::SetHandBrakeSound() {
    AudioSource* source = PressureBrakeAudioSource.get();
    // The isPlaying() test keeps calls that come while the brake source is busy from stacking
    // further copies of the clip on it.
    if (!isPressureBrake || !source || source->isPlaying())
        return;
    source->playOneShot(PressureBrakeClip);
}

// Called with true, it sets the given pitch at once. Called with false, it ignores the pitch
// argument and lowers the current pitch by one step, so the fade advances only as often as the
// caller calls: from 0.50 to 0.49, then 0.48, and so on.
void SoundManager::PlayTrainEngineSound(bool shouldPlay, float pitch) {
    AudioSource* engine = TrainEngineAudioSource.get();
    if (!engine)
        return;
    if (shouldPlay) {
        engine->setPitch(pitch);
    } else if (engine->pitch() > 0) {
        engine->setPitch(engine->pitch() - kEnginePitchStep);
    }
    // Passes true in both cases, because the fade needs the source to keep running; the engine is
    // quietened through its pitch and is never stopped here.
    PlaySound(engine, true);
}

// --- other ---

void SoundManager::SetObjectActive(SceneObject* m_object, bool shouldSetActive) {
    if (m_object)
        m_object->setActive(shouldSetActive);
}

namespace {

// "first second": the two parts around the last space; false when there is none.
bool splitLast(const std::string& args, std::string& first, std::string& second) {
    // Splitting at the last space lets object paths contain spaces: "Root/Bus Horn true" gives
    // "Root/Bus Horn" and "true". A space at the very start or end would leave one part empty and
    // is refused.
    const size_t space = args.find_last_of(' ');
    if (space == std::string::npos || space == 0 || space + 1 == args.size())
        return false;
    first = args.substr(0, space);
    second = args.substr(space + 1);
    return true;
}

// Accepts exactly "true" or "false" in lower case; for other text it returns false and leaves
// `out` as it was.
bool readBool(const std::string& text, bool& out) {
    if (text == "true" || text == "false") {
        out = text == "true";
        return true;
    }
    return false;
}

}  // namespace

// Parses "PATH true" or "PATH false" and looks the object up by its path. A malformed text is
// logged as an error, an unknown path only as a warning, and both return null. `flag` may already
// be set when the lookup fails, so callers use it only with a non-null result.
SceneObject* SoundManager::objectFromData(const std::string& args, bool& flag, const char* op) {
    std::string path, value;
    if (!splitLast(args, path, value) || !readBool(value, flag)) {
        logError("SoundManager.", op, ": \"", args, "\" is not \"PATH true\" or \"PATH false\"");
        return nullptr;
    }
    SceneObject* o = world().findPath(path);
    if (!o)
        logWarning("SoundManager.", op, ": no object at \"", path, "\"");
    return o;
}

void SoundManager::SetObjectActiveFromData(const std::string& args) {
    bool active = false;
    if (SceneObject* o = objectFromData(args, active, "SetObjectActive"))
        SetObjectActive(o, active);
}

void SoundManager::MuteSoundFromData(const std::string& args) {
    bool mute = false;
    // An object without an AudioSource passes null on, which MuteSound treats as matching no
    // entry: "PATH true" then unmutes every effect source.
    if (SceneObject* o = objectFromData(args, mute, "MuteSound"))
        MuteSound(o->getComponent<AudioSource>(), mute);
}

void SoundManager::PlaySoundFromData(const std::string& args) {
    bool play = false;
    // An object without a source plays nothing, as an absent source does.
    if (SceneObject* o = objectFromData(args, play, "PlaySound"))
        PlaySound(o->getComponent<AudioSource>(), play);
}

void SoundManager::PlayTrainEngineSoundFromData(const std::string& args) {
    std::string first, second;
    bool play = false;
    float pitch = 0;
    // Here the first part is the bool and the second the number, as in "true 1.2"; && skips
    // readBool when the split fails, so it never sees unset parts.
    bool ok = splitLast(args, first, second) && readBool(first, play);
    if (ok) {
        char* end = nullptr;
        pitch = std::strtof(second.c_str(), &end);
        // The whole second part must be a number: "1.2x" stops at the x and is refused, as is
        // "abc", where nothing is converted. strtof also reads "inf" and "nan", so isfinite is
        // needed to keep those from reaching the engine's pitch.
        ok = *end == '\0' && std::isfinite(pitch);
    }
    if (!ok) {
        logError("SoundManager.PlayTrainEngineSound: \"", args,
                 "\" is not \"true PITCH\" or \"false PITCH\"");
        return;
    }
    PlayTrainEngineSound(play, pitch);
}

}  // namespace cb
