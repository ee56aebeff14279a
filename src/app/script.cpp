/*
 * Turns a JSON script into a checked list of steps. Text goes from parseScriptFile to
 * parseScriptDocument, which settles the outer shape and then hands the elements to parseStep in
 * order. A step's kind comes from the keys it holds, and seconds become frames here, so whoever
 * plays the steps only has to count frames. A rejected script or step throws ScriptError, so a
 * caller gets either the whole script or nothing.
 */
#include "app/script.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/input/input.h"
#include "platform/scenes/json_text.h"

namespace cb::app {
namespace {

using Json = nlohmann::json;

// Must not return: callers read the value right after their check, with no else branch. The index
// counts from 0, as does the step number in the stepper's failures.
[[noreturn]] void bad(size_t index, const std::string& what) {
    throw ScriptError("step " + std::to_string(index) + ": " + what);
}

// The key only labels the message, so a nested place can be named too, as in "until/active".
std::string pathOf(const Json& j, size_t index, const char* key) {
    if (!j.is_string() || j.get<std::string>().empty())
        bad(index, std::string("\"") + key + "\" takes an object path");
    return j.get<std::string>();
}

// The upper bound also keeps the later conversion to frames small: 1e6 seconds at 60 frames per
// second is 60000000 frames, far inside long long.
double nonNegative(const Json& j, size_t index, const char* key, double max) {
    if (!j.is_number() || !std::isfinite(j.get<double>()) || j.get<double>() < 0 ||
        j.get<double>() > max) {
        bad(index, std::string("\"") + key + "\" takes a number from 0 to " +
                       std::to_string(static_cast<long long>(max)));
    }
    return j.get<double>();
}

// A misspelt or extra key is an error rather than being ignored. This also catches a step that
// mixes two kinds: {"frames": 1, "click": "A"} enters the frames branch and fails on "click".
void onlyKeys(const Json& step, size_t index, std::set<std::string> allowed) {
    for (const auto& [key, v] : step.items()) {
        if (!allowed.count(key))
            bad(index, "unexpected key \"" + key + "\"");
    }
}

// The first matching branch decides the kind, and its onlyKeys call then refuses keys of other
// kinds. Operator [] on a const Json needs the key to exist, so contains comes before each lookup.
Step parseStep(const Json& j, size_t i, double frameRate) {
    if (!j.is_object() || j.empty())
        bad(i, "expected an object such as {\"frames\": 10}");
    constexpr double kMaxSeconds = 1e6;
    Step s;
    if (j.contains("frames")) {
        onlyKeys(j, i, {"frames"});
        s.kind = Step::Kind::Frames;
        const Json& f = j["frames"];
        // A float such as 10.0 is refused even though it is whole. An unsigned value too large for
        // long long turns negative in the conversion and fails the lower bound.
        if (!f.is_number_integer() || f.get<long long>() < 0 || f.get<long long>() > 100'000'000) {
            bad(i, "\"frames\" takes a whole number from 0 to 100000000");
        }
        s.frames = f.get<long long>();
    } else if (j.contains("seconds")) {
        onlyKeys(j, i, {"seconds"});
        s.kind = Step::Kind::Seconds;
        // At 60 frames per second, 0.5 becomes 30 frames. The Seconds step then waits exactly as a
        // Frames step does.
        s.frames = secondsToFrames(nonNegative(j["seconds"], i, "seconds", kMaxSeconds), frameRate);
    } else if (j.contains("click") || j.contains("press") || j.contains("release")) {
        // The kind below tests the keys in the same order, so key and kind agree. Keep the two
        // chains in step when adding a key.
        const char* key = j.contains("click") ? "click" : j.contains("press") ? "press" : "release";
        onlyKeys(j, i, {key});
        s.kind = j.contains("click")   ? Step::Kind::Click
                 : j.contains("press") ? Step::Kind::Press
                                       : Step::Kind::Release;
        s.path = pathOf(j[key], i, key);
    } else if (j.contains("slider")) {
        onlyKeys(j, i, {"slider", "value"});
        s.kind = Step::Kind::Slider;
        s.path = pathOf(j["slider"], i, "slider");
        // Any finite number passes, negative ones included, because the slider's own range is not
        // known here.
        if (!j.contains("value") || !j["value"].is_number() ||
            !std::isfinite(j["value"].get<double>())) {
            bad(i, "\"slider\" needs a numeric \"value\"");
        }
        s.value = j["value"].get<double>();
    } else if (j.contains("key") || j.contains("keyDown") || j.contains("keyUp")) {
        const char* key = j.contains("key") ? "key" : j.contains("keyDown") ? "keyDown" : "keyUp";
        onlyKeys(j, i, {key});
        s.kind = j.contains("key")       ? Step::Kind::Key
                 : j.contains("keyDown") ? Step::Kind::KeyDown
                                         : Step::Kind::KeyUp;
        // Checking the name now reports a misspelt key before the first frame. The step keeps the
        // name itself, in path, and the stepper passes it on to the input.
        if (!j[key].is_string() || !keyFromName(j[key].get<std::string>())) {
            bad(i, std::string("\"") + key + "\" takes a key name such as \"Escape\" or \"D\"");
        }
        s.path = j[key].get<std::string>();
    } else if (j.contains("message")) {
        onlyKeys(j, i, {"message"});
        s.kind = Step::Kind::Message;
        const Json& m = j["message"];
        if (!m.is_object() || !m.contains("object") || !m["object"].is_string() ||
            !m.contains("op") || !m["op"].is_string()) {
            bad(i, "\"message\" takes {\"object\": NAME, \"op\": NAME, \"arg\": optional}");
        }
        // onlyKeys sees just the outer object, so the keys of the nested one are checked here.
        for (const auto& [key, v] : m.items()) {
            if (key != "object" && key != "op" && key != "arg")
                bad(i, "unexpected key \"message/" + key + "\"");
        }
        s.object = m["object"].get<std::string>();
        s.op = m["op"].get<std::string>();
        // Without "arg" the step keeps a default-constructed Value; an explicit null is refused
        // below.
        if (m.contains("arg")) {
            const Json& a = m["arg"];
            if (a.is_boolean()) {
                s.arg = Value(a.get<bool>());
            } else if (a.is_number_integer() && a.get<long long>() >= INT32_MIN &&
                       a.get<long long>() <= INT32_MAX) {
                // The integer type is kept, so 5 and 5.0 reach the receiver as different kinds of
                // Value. 3000000000 does not fit and is refused, not quietly turned into a float.
                s.arg = Value(static_cast<int32_t>(a.get<long long>()));
            } else if (a.is_number_float()) {
                s.arg = Value(a.get<float>());
            } else if (a.is_string()) {
                s.arg = Value(a.get<std::string>());
            } else {
                bad(i, "\"message/arg\" takes a bool, a 32-bit integer, a number or a string");
            }
        }
    } else if (j.contains("until")) {
        onlyKeys(j, i, {"until", "timeout"});
        s.kind = Step::Kind::Until;
        const Json& u = j["until"];
        // The exact size refuses extra keys inside "until", which onlyKeys does not look into.
        if (u.is_object() && u.size() == 1 && u.contains("active")) {
            s.condition = Step::Condition::Active;
            s.path = pathOf(u["active"], i, "until/active");
        } else if (u.is_object() && u.size() == 2 && u.contains("text") && u.contains("equals") &&
                   u["equals"].is_string()) {
            s.condition = Step::Condition::TextEquals;
            s.path = pathOf(u["text"], i, "until/text");
            s.equals = u["equals"].get<std::string>();
        } else {
            bad(i, "\"until\" takes {\"active\": PATH} or {\"text\": PATH, \"equals\": S}");
        }
        if (!j.contains("timeout"))
            bad(i, "\"until\" needs a \"timeout\" in seconds");
        // Kept in seconds for the timeout message, while frames holds the count that is compared:
        // 2 seconds at 60 frames per second is 120.
        s.timeout = nonNegative(j["timeout"], i, "timeout", kMaxSeconds);
        s.frames = secondsToFrames(s.timeout, frameRate);
    } else if (j.contains("dump")) {
        onlyKeys(j, i, {"dump"});
        s.kind = Step::Kind::Dump;
        if (!j["dump"].is_array())
            bad(i, "\"dump\" takes an array of entries");
        for (const Json& e : j["dump"]) {
            const std::string entry = e.is_string() ? e.get<std::string>() : "";
            // back() is reached only after a prefix has matched, so the entry has characters
            // there. The last test refuses an entry with no path, such as "active:" or
            // "rect:800x600:".
            const bool ok = entry == "store" || entry == "scene" || entry == "timeScale" ||
                            ((entry.rfind("active:", 0) == 0 || entry.rfind("text:", 0) == 0 ||
                              entry.rfind("slider:", 0) == 0 || entry.rfind("rect:", 0) == 0) &&
                             entry.back() != ':');
            if (!ok) {
                bad(i,
                    "dump entries are \"store\", \"scene\", \"timeScale\", \"active:PATH\", "
                    "\"text:PATH\", \"slider:PATH\" or \"rect:[WxH:]PATH\", not " +
                        e.dump());
            }
            s.dump.push_back(entry);
        }
    } else if (j.contains("host")) {
        onlyKeys(j, i, {"host"});
        s.kind = Step::Kind::Host;
        const Json& h = j["host"];
        // With a size of exactly 1 and "fail" present, no other key can be there.
        if (!h.is_object() || h.size() != 1 || !h.contains("fail") || !h["fail"].is_boolean()) {
            bad(i, "\"host\" takes {\"fail\": true|false}");
        }
        s.fail = h["fail"].get<bool>();
    } else {
        bad(i, "unknown step " + j.dump());
    }
    return s;
}

}  // namespace

long long secondsToFrames(double seconds, double frameRate) {
    // The small subtraction absorbs floating-point noise before rounding up: 0.07 * 100 comes out
    // slightly above 7 and would otherwise give 8 frames. A real fraction still rounds up, so 0.01
    // seconds at 60 is 0.6 and gives 1 frame, and 0 gives 0.
    return static_cast<long long>(std::ceil(seconds * frameRate - 1e-9));
}

// For callers that need just the steps: a seed or scene in the document is still checked, then
// dropped.
std::vector<Step> parseScript(const Json& script, double frameRate) {
    return parseScriptDocument(script, frameRate).steps;
}

Script parseScriptDocument(const Json& script, double frameRate) {
    constexpr const char* kShape =
        "a script is a JSON array of steps, or an object {\"seed\": N, \"scene\": N or NAME, "
        "\"steps\": [...]}";
    Script out;
    // Points into the caller's document, at the whole of it or at its "steps" member, so nothing
    // is copied.
    const Json* steps = &script;
    if (script.is_object()) {
        for (const auto& [key, v] : script.items()) {
            if (key != "seed" && key != "scene" && key != "steps")
                throw ScriptError(std::string(kShape) + "; unexpected key \"" + key + "\"");
        }
        if (!script.contains("steps"))
            throw ScriptError(kShape);
        steps = &script["steps"];
        if (script.contains("seed")) {
            const Json& seed = script["seed"];
            // The JSON parser stores whole numbers without a minus sign as unsigned, so this
            // accepts them and refuses -1 and 1.5. A document built in code from a signed int is
            // refused too, even when the value is positive.
            if (!seed.is_number_unsigned() || seed.get<uint64_t>() > INT64_MAX)
                throw ScriptError("\"seed\" takes a whole number from 0 to " +
                                  std::to_string(INT64_MAX));
            out.seed = seed.get<uint64_t>();
        }
        if (script.contains("scene")) {
            const Json& scene = script["scene"];
            if (scene.is_number_unsigned() && scene.get<uint64_t>() <= INT32_MAX)
                out.scene = std::to_string(scene.get<uint64_t>());
            else if (scene.is_string() && !scene.get<std::string>().empty())
                out.scene = scene.get<std::string>();
            else
                throw ScriptError("\"scene\" takes a build index or a scene name");
        }
    }
    // Catches a bad "steps" member as well as a document that is neither array nor object, since
    // steps still points at the document then. An empty array passes and gives a script without
    // steps.
    if (!steps->is_array())
        throw ScriptError(kShape);
    for (size_t i = 0; i < steps->size(); ++i)
        out.steps.push_back(parseStep((*steps)[i], i, frameRate));
    return out;
}

Script parseScriptFile(const std::string& file, double frameRate) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ScriptError("cannot read script \"" + file + "\"");
    std::stringstream text;
    text << in.rdbuf();
    Json j;
    std::string why;
    std::string pointer;
    // The pointer, when one is given, goes ahead of the reason in the message.
    if (!parseJsonText(text.str(), j, why, &pointer)) {
        throw ScriptError("script \"" + file + "\": " + (pointer.empty() ? "" : pointer + ": ") +
                          why);
    }
    // Caught and thrown again to put the file name in front; the step index that bad() added stays
    // in the text.
    try {
        return parseScriptDocument(j, frameRate);
    } catch (const ScriptError& e) {
        throw ScriptError("script \"" + file + "\": " + e.what());
    }
}

}  // namespace cb::app
