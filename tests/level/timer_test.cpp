// The countdown, the best time of completed runs, the star rating and the slider fill.
#include <gmock/gmock.h>

#include <optional>
#include <string>

#include "level/FillSlider.h"
#include "level_fixture.h"
#include "platform/anim/animator.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"

namespace cb::test {
namespace {

// Plays a level, moves game time on in frames of a quarter second, and reads labels, store and
// screens at chosen moments. The times used are multiples of 0.25, so each falls exactly on a
// frame. The countdown shows what is left of LevelTime, while a completed run is measured by the
// seconds that have passed. The rating goes by its own copy of the level's limit, so a test can
// move the deadline without moving the stars.
struct TimeTextCase {
    int seconds;
    const char* text;
    int minutes;
    int secondsShown;
};

using TimerTest = LevelTest;

// Integer division cuts toward zero, so minutes and seconds both carry the sign: -65 gives -1 and
// -5. The smallest int gives -35791394 minutes and -8 seconds, which also shows that the value is
// not negated on the way, as that would overflow.
TEST_F(TimerTest, WritesMinutesAndSecondsWithoutPaddingAndWithTheSignOfBoth) {
    play(1);
    const TimeTextCase cases[] = {
        {125, "2:5", 2, 5},
        {60, "1:0", 1, 0},
        {0, "0:0", 0, 0},
        {59, "0:59", 0, 59},
        {-5, "0:-5", 0, -5},
        {-65, "-1:-5", -1, -5},
        {INT32_MIN, "-35791394:-8", -35791394, -8},
    };
    TextLabel& label = component<TextLabel>("Canvas/Screens/TimesUp/Time");
    for (const TimeTextCase& c : cases) {
        timer().SetTime(label, c.seconds);
        EXPECT_EQ(label.text, c.text);
        EXPECT_EQ(timer()._timeMinutes, c.minutes);
        EXPECT_EQ(timer()._timeSeconds, c.secondsShown);
    }
}

TEST_F(TimerTest, CountsTheLevelsLimitDownAndRaisesTheOfferOnceInTheLastSecond) {
    play(1);  // 90 seconds
    EXPECT_FLOAT_EQ(timer().LevelTime, 90);
    EXPECT_EQ(text("Canvas/HUD/Timer/TimeText"), "1:30");
    // 59.5 s are left, and the half second is cut off.
    runUntil(30.5);
    EXPECT_EQ(text("Canvas/HUD/Timer/TimeText"), "0:59");
    // Exactly one second is left here, which is not yet time up; the limit is passed when less
    // than one remains.
    runUntil(89);
    EXPECT_EQ(text("Canvas/HUD/Timer/TimeText"), "0:1");
    EXPECT_FALSE(timer().TimesUp);
    frame();  // 89.25 s: less than a second left
    EXPECT_EQ(text("Canvas/HUD/Timer/TimeText"), "0:0");
    EXPECT_TRUE(timer().TimesUp);
    // The offer is a delayed call, so TimesUp is already set while the screen is still hidden.
    EXPECT_TRUE(ui().isInvoking("ShowTimeRewardedScreen"));
    EXPECT_FALSE(shown("Canvas/Screens/TimeOffer"));
    frames(2);  // 89.75 s: the offer, half a second later
    EXPECT_TRUE(shown("Canvas/Screens/TimeOffer"));
    EXPECT_EQ(timeScale(), 0);
    // The offer stopped the clock, so twenty more frames add no game time, and the call must not
    // be scheduled a second time.
    frames(20);
    EXPECT_FALSE(ui().isInvoking("ShowTimeRewardedScreen"));
    EXPECT_DOUBLE_EQ(now(), 89.75);
}

// 1e30 does not fit an int, and converting it directly would be undefined, so it has to be limited
// first. INT_MAX is 35791394 minutes and 7 seconds; a wrapped negative value would raise TimesUp.
TEST_F(TimerTest, AHugeDeadlineIsHeldAtTheIntRange) {
    play(1);
    timer().LevelTime = 1e30f;
    frame();
    EXPECT_EQ(text("Canvas/HUD/Timer/TimeText"), "35791394:7");
    EXPECT_FALSE(timer().TimesUp);
}

// How a run of level 2 ends, at which second.
enum class Ending { Completed, TimesUp, GameOver };

// An empty before means no best time is stored. labels is the text of the end-time labels, "-"
// when there is none. at is not read for TimesUp, whose moment follows from the limit.
struct BestTimeCase {
    const char* what;
    std::optional<int> before;
    Ending ending;
    double at;
    std::optional<int> after;
    const char* labels;
};

// The labels show the best time, not the run's own: a completion at 70 s with 20 stored shows
// "0:20". Times compare in whole seconds, so 20.75 equals 20. A stored 0 is a real best time that
// no run can beat.
TEST_F(TimerTest, OnlyACompletedRunBecomesTheBestTime) {
    const BestTimeCase cases[] = {
        {"first completion", std::nullopt, Ending::Completed, 83.75, 83, "1:23"},
        {"a slower completion", 20, Ending::Completed, 70, 20, "0:20"},
        {"a faster completion", 70, Ending::Completed, 20.25, 20, "0:20"},
        {"an equal completion", 20, Ending::Completed, 20.75, 20, "0:20"},
        {"a best time of 0", 0, Ending::Completed, 1, 0, "0:0"},
        {"game over without a best time", std::nullopt, Ending::GameOver, 20.25, std::nullopt, "-"},
        {"game over faster than the best", 50, Ending::GameOver, 20.25, 50, "0:50"},
        {"times up without a best time", std::nullopt, Ending::TimesUp, 0, std::nullopt, "-"},
        {"times up with a best time", 150, Ending::TimesUp, 0, 150, "2:30"},
    };
    for (const BestTimeCase& c : cases) {
        SCOPED_TRACE(c.what);
        store->deleteAll();
        if (c.before)
            store->setInt("levelTimeValue2", *c.before);
        play(2);
        switch (c.ending) {
            case Ending::Completed:
                runUntil(c.at);
                completeLevel();
                break;
            case Ending::GameOver:
                runUntil(c.at);
                ui().LockScreens(ScreenName::GameOverScreen, false);
                break;
            case Ending::TimesUp:
                // Level 2 lasts 100 s: at 99 s one second is left, 99.25 is the first frame below
                // that, and the offer follows at 99.75.
                runUntil(99.75);  // the offer, half a second after the last second began
                ASSERT_TRUE(shown("Canvas/Screens/TimeOffer"));
                // Turning the offer down is what leads to the TimesUp screen.
                ui().NoRewardForUser();
                ASSERT_TRUE(shown("Canvas/Screens/TimesUp"));
                break;
        }
        EXPECT_EQ(stored("levelTimeValue2"), c.after);
        expectEndTimes(c.labels);
    }
}

TEST_F(TimerTest, TheBestTimeKeyNamesTheRunningLevel) {
    play(3);
    runUntil(12);
    completeLevel();
    EXPECT_EQ(stored("levelTimeValue3"), 12);
    EXPECT_EQ(stored("levelTimeValue2"), std::nullopt);
}

struct StarCase {
    double at;
    int stars;
};

// A quarter of 100 s is 25 s, and a star is lost at the boundary itself: 3 at 24.75, 2 at 25. The
// count stops at 0. The cases must stay in rising order, as they share one run.
TEST_F(TimerTest, StarsFallAsEachQuarterOfTheLimitPasses) {
    play(2);                   // 100 seconds
    timer().LevelTime = 1000;  // no time-up offer on the way
    EXPECT_FLOAT_EQ(stars().levelBestTime, 100);
    // Counted from 0, so level 2 is number 1.
    EXPECT_EQ(stars().levelNumber, 1);
    const StarCase cases[] = {{24.75, 3}, {25, 2}, {49.75, 2}, {50, 1},
                              {74.75, 1}, {75, 0}, {120, 0}};
    for (const StarCase& c : cases) {
        runUntil(c.at);
        EXPECT_EQ(stars().StarCount, c.stars) << c.at;
    }
}

// While its object is off, the rating stays at 3 although three boundaries pass. The first frame
// after that must take off all three stars, not one per frame.
TEST_F(TimerTest, ARatingSwitchedOnLateReachesItsCountInItsFirstFrame) {
    play(2);
    at("Game/Stars")->setActive(false);
    runUntil(80);
    EXPECT_EQ(stars().StarCount, 3);
    at("Game/Stars")->setActive(true);
    frame();
    EXPECT_EQ(stars().StarCount, 0);
}

TEST_F(TimerTest, StarsStartHiddenAndPlayTheirAnimationWhenShown) {
    play(1);
    const char* images[] = {"Canvas/Screens/LevelComplete/Stars/Star1/Image",
                            "Canvas/Screens/LevelComplete/Stars/Star2/Image",
                            "Canvas/Screens/LevelComplete/Stars/Star3/Image"};
    for (const char* image : images)
        EXPECT_FALSE(at(image)->activeSelf()) << image;
    // Starting with the middle star shows that a call touches its own image alone. No frame runs
    // before the state is read, so the animation is set at once.
    stars().PlayStar2();
    EXPECT_FALSE(at(images[0])->activeSelf());
    EXPECT_TRUE(at(images[1])->activeSelf());
    EXPECT_FALSE(at(images[2])->activeSelf());
    EXPECT_EQ(component<Animator>(images[1]).currentState(), "StarAnim");
    stars().PlayStar1();
    stars().PlayStar3();
    for (const char* image : images)
        EXPECT_TRUE(at(image)->activeSelf()) << image;
    EXPECT_EQ(component<Animator>(images[2]).currentState(), "StarAnim");
}

TEST_F(TimerTest, TheFillFollowsTheSliderShareOfItsMaximum) {
    play(1);
    auto& slider = component<Slider>("Canvas/HUD/PlayerUI/SpeedSlider");
    auto& fill = component<Image>("Canvas/HUD/PlayerUI/SpeedSlider/Fill");
    slider.setValue(12);
    EXPECT_FLOAT_EQ(fill.fillAmount(), 0.4f);
    slider.setValue(30);
    EXPECT_FLOAT_EQ(fill.fillAmount(), 1.0f);
    slider.setMinValue(10);  // the minimum is not taken into account
    slider.setValue(15);
    EXPECT_FLOAT_EQ(fill.fillAmount(), 0.5f);
}

}  // namespace
}  // namespace cb::test
