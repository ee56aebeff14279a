// Base of a window test suite: one virtual display for the whole suite, and a fresh folder
// for each test, removed after it. Tests skip when the display does not come up.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

#include "xvfb_session.h"

namespace cb::test {

// `Suite` is the deriving fixture, so that each suite starts its own display.
template <class Suite>
class DisplayTest : public ::testing::Test {
  protected:
    // Test folders are named `<prefix>_<pid>_<test>` in the temporary directory.
    explicit DisplayTest(std::string prefix) : prefix_(std::move(prefix)) {}

    static void SetUpTestSuite() { display_ = new XvfbSession(); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override {
        if (!display_->available())
            GTEST_SKIP() << "no virtual display: " << display_->why();
        dir_ = std::filesystem::temp_directory_path() /
               (prefix_ + "_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    inline static XvfbSession* display_ = nullptr;
    std::filesystem::path dir_;

  private:
    std::string prefix_;
};

}  // namespace cb::test
