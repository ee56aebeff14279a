// A program that runs scenes knows every component and asset kind that the engine
// packages register, including kinds that no code of the program references: scene data
// may name any of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/asset_registry.h"
#include "platform/core/type_registry.h"

namespace {

namespace fs = std::filesystem;

struct Registered {
    std::vector<std::string> components;
    std::vector<std::string> assets;
};

// Reads the registrations out of the engine's sources, so a new kind is covered the
// moment it is written.
Registered registeredInSources() {
    static const std::regex kComponent(R"(CB_REGISTER_COMPONENT\((\w+),)");
    static const std::regex kAsset(R"(CB_REGISTER_ASSET\((\w+),)");
    Registered found;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(CITYBUS_SOURCE_DIR) / "src" / "platform")) {
        if (entry.path().extension() != ".cpp")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), kComponent), end; it != end;
             ++it)
            found.components.push_back((*it)[1]);
        for (std::sregex_iterator it(source.begin(), source.end(), kAsset), end; it != end; ++it)
            found.assets.push_back((*it)[1]);
    }
    return found;
}

TEST(RegistrationLink, EveryEngineKindIsKnownToTheProgram) {
    const Registered sources = registeredInSources();
    ASSERT_FALSE(sources.components.empty());
    ASSERT_FALSE(sources.assets.empty());
    for (const std::string& name : sources.components)
        EXPECT_NE(cb::TypeRegistry::global().find(name), nullptr) << "component " << name;
    for (const std::string& name : sources.assets)
        EXPECT_NE(cb::AssetRegistry::global().find(name), nullptr) << "asset kind " << name;
}

}  // namespace
