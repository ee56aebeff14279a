// Multisampling of the world under a virtual display: asked for, it softens the edges of
// the picture and changes nothing else; asked for none, the picture is the plain one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/window/png_io.h"
#include "display_test.h"

namespace cb::window {
namespace {

const std::string kData = CITYBUS_SOURCE_DIR "/tests/window/data";

class Multisampling : public test::DisplayTest<Multisampling> {
  protected:
    Multisampling() : DisplayTest("citybus_multisample") {}

    Pixels shoot(const std::string& samples) {
        const std::string file = (dir_ / ("shot" + samples + ".png")).string();
        EXPECT_EQ(test::runProgram({CITYBUS_BINARY, "play", "--data", kData, "--store", ":memory:",
                                    "--scene", "Hud", "--size", "640x360", "--samples", samples,
                                    "--screenshot", file, "--after", "0.5"},
                                   display_->environment()),
                  0);
        Pixels p;
        EXPECT_EQ(readPng(file, p), "");
        return p;
    }
};

TEST_F(Multisampling, SoftensEdgesAndNothingElse) {
    const Pixels plain = shoot("0");
    const Pixels again = shoot("0");
    const Pixels smooth = shoot("4");
    ASSERT_EQ(plain.rgba.size(), smooth.rgba.size());
    ASSERT_EQ(plain.rgba.size(), again.rgba.size());
    // Pixels that differ by more than a rounding step in some channel.
    const auto differing = [](const Pixels& a, const Pixels& b) {
        long n = 0;
        for (size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
            for (size_t k = 0; k < 3; ++k) {
                if (std::abs(a.rgba[i + k] - b.rgba[i + k]) > 3) {
                    ++n;
                    break;
                }
            }
        }
        return n;
    };
    const long all = static_cast<long>(plain.rgba.size() / 4);
    EXPECT_EQ(differing(plain, again), 0) << "the plain picture is not the same twice";
    const long softened = differing(plain, smooth);
    // Edges only: some pixels, but far from most of the picture.
    EXPECT_GT(softened, all / 1000) << "multisampling changed nothing";
    EXPECT_LT(softened, all / 8) << "multisampling changed more than the edges";
}

}  // namespace
}  // namespace cb::window
