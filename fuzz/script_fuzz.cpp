// The script reader on arbitrary text: parsed as JSON, then checked step by step. A
// ScriptError is the expected answer to a bad script.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/script.h"
#include "platform/scenes/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nlohmann::json j;
    std::string why;
    if (!cb::parseJsonText(std::string_view(reinterpret_cast<const char*>(data), size), j, why))
        return 0;
    try {
        // Either form: a list of steps, or a recorded session's object around them.
        const cb::app::Script script = cb::app::parseScriptDocument(j, 60);
        (void)script;
    } catch (const cb::app::ScriptError&) {
    }
    return 0;
}
