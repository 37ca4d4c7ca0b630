/*
 * Checks the program's time seam and its headless user-interface services. The clock tests read
 * month names, the real tick counter and the local date. They then swap in a FixedClock through
 * ScopedClock or SetClock and confirm that the real clock comes back. The services tests first
 * check what the default headless services answer. They then install test doubles with
 * ScopedServices, script their answers, read back what the doubles recorded, and confirm that the
 * earlier services return when the scope ends.
 */
#include "platform/core/clock.h"
#include "tests/support/test_doubles.h"
#include "platform/core/ui_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Clock, MonthNamesAreEnglishAndOutOfRangeIsEmpty) {
    // Months 0 and 13 are out of range, so the table pads both ends with empty strings and the
    // loop can index it directly by month number.
    const char* expected[] = {"", "January", "February", "March", "April", "May", "June", "July",
                              "August", "September", "October", "November", "December", ""};
    for (int m = 0; m <= 13; ++m) EXPECT_STREQ(kw::MonthName(m), expected[m]) << m;
    EXPECT_STREQ(kw::MonthName(-1), "");
}

TEST(Clock, RealClockTicksForwardAndGivesAPlausibleDate) {
    const std::uint32_t t0 = kw::TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Unsigned 32-bit subtraction stays correct if the counter wraps between the two reads:
    // 0x00000005 minus 0xFFFFFFFB gives 10. The bounds treat ticks as milliseconds, with slack for
    // a slow scheduler.
    const std::uint32_t elapsed = kw::TickCount() - t0;  // modular, like the callers
    EXPECT_GE(elapsed, 15u);
    EXPECT_LT(elapsed, 60'000u);

    const kw::DateTime now = kw::LocalNow();
    EXPECT_GE(now.year, 2020);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
    EXPECT_TRUE(now.second >= 0 && now.second <= 59);
    EXPECT_TRUE(now.millisecond >= 0 && now.millisecond <= 999);
    EXPECT_TRUE(now.weekday >= 0 && now.weekday <= 6);
}

TEST(Clock, FixedClockIsInstalledForTheScopeAndWrapsLikeTheRealTick) {
    kw::DateTime fixed;
    fixed.year = 2009;
    fixed.month = 3;
    fixed.day = 14;
    fixed.hour = 15;
    // The start tick sits 16 below the 32-bit limit, so a single Advance crosses the wrap.
    kw::FixedClock clock(fixed, 0xFFFFFFF0u);
    kw::Clock* const real = &kw::GetClock();
    {
        kw::ScopedClock scoped(clock);
        EXPECT_EQ(kw::TickCount(), 0xFFFFFFF0u);
        // 0xFFFFFFF0 plus 0x20 is 0x100000010, which modulo 2^32 leaves 0x10, the same wrap the
        // real counter has.
        clock.Advance(0x20);
        EXPECT_EQ(kw::TickCount(), 0x10u);
        EXPECT_EQ(kw::LocalNow().year, 2009);
        EXPECT_EQ(kw::LocalNow().hour, 15);
    }
    // Leaving the scope puts the real clock back, and the check compares addresses.
    EXPECT_EQ(&kw::GetClock(), real);
    kw::SetClock(&clock);
    // SetClock returns the clock it replaces, and installing null makes GetClock hand out the real
    // clock again.
    EXPECT_EQ(kw::SetClock(nullptr), &clock);
    EXPECT_EQ(&kw::GetClock(), real);
}

// The other seams: headless defaults and the doubles tests install.
TEST(Services, HeadlessMessageBoxGivesTheSafeDefaultButton) {
    struct Case { unsigned type; int answer; };
    const Case cases[] = {
        {kw::MB_OK, kw::IDOK},
        {kw::MB_OK | kw::MB_ICONSTOP, kw::IDOK},
        {kw::MB_OKCANCEL | kw::MB_ICONQUESTION, kw::IDCANCEL},
        {kw::MB_YESNO | kw::MB_ICONEXCLAMATION, kw::IDNO},
    };
    // Each call prints its text to standard error, captured here, and returns the answer for the
    // button type. A lone OK gives IDOK, and a Cancel or No button gives IDCANCEL or IDNO. The
    // icon bits do not change the answer.
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(kw::AfxMessageBox("Disk full", c.type, "Kestrel"), c.answer) << c.type;
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find("Disk full"), std::string::npos);
    }
    // The default file dialog answers with no path, and the default screen reports 1024 by 768
    // with 96 as its vertical pixel density.
    EXPECT_FALSE(kw::FileDialogs().Ask({}).has_value());
    EXPECT_EQ(kw::Screen().Width(), 1024);
    EXPECT_EQ(kw::Screen().Height(), 768);
    EXPECT_EQ(kw::Screen().LogPixelsY(), 96);
}

TEST(Services, ScopedServicesScriptsAnswersRecordsAndRestores) {
    kw::MessageBoxService* before = &kw::MessageBoxes();
    {
        kw::ScopedServices doubles;
        // A scripted answer is used once, and every box shown is recorded with its text, caption
        // and type.
        doubles.messageBox.Script(kw::IDYES);
        EXPECT_EQ(kw::AfxMessageBox("Save changes?", kw::MB_YESNO, "Edit"), kw::IDYES);
        EXPECT_EQ(kw::AfxMessageBox("Really?", kw::MB_YESNO), kw::IDNO);  // script used up
        ASSERT_EQ(doubles.messageBox.shown.size(), 2u);
        EXPECT_EQ(doubles.messageBox.shown[0].text, "Save changes?");
        EXPECT_EQ(doubles.messageBox.shown[0].caption, "Edit");
        EXPECT_EQ(doubles.messageBox.shown[0].type, kw::MB_YESNO);

        // The file dialog works the same way: one scripted path, then no value, with each request
        // recorded.
        doubles.fileDialog.Script(std::filesystem::path("/data/a.par"));
        kw::FileDialogRequest request;
        request.defaultExtension = "par";
        EXPECT_EQ(kw::FileDialogs().Ask(request), std::filesystem::path("/data/a.par"));
        EXPECT_FALSE(kw::FileDialogs().Ask(request).has_value());
        EXPECT_EQ(doubles.fileDialog.requests.size(), 2u);

        EXPECT_TRUE(kw::Launcher().Launch("/opt/viewer", {"12.pdf"}));
        ASSERT_EQ(doubles.launcher.launched.size(), 1u);
        EXPECT_EQ(doubles.launcher.launched[0].args, std::vector<std::string>{"12.pdf"});

        // Play and Purge each add an entry to the recorded calls, so the two calls leave two
        // entries, and Purge clears what is playing.
        kw::Sound().Play("alarm1.wav", true);
        EXPECT_EQ(doubles.sound.playing, std::filesystem::path("alarm1.wav"));
        EXPECT_TRUE(doubles.sound.looping);
        kw::Sound().Purge();
        EXPECT_FALSE(doubles.sound.playing.has_value());
        EXPECT_EQ(doubles.sound.calls.size(), 2u);

        doubles.screen.width = 800;
        EXPECT_EQ(kw::Screen().Width(), 800);
        kw::ScreenSaver().Inhibit();
        EXPECT_TRUE(doubles.screenSaver.inhibited);
    }
    EXPECT_EQ(&kw::MessageBoxes(), before);
    // Outside the scope no sound service is installed, so the doubles did not leave theirs behind.
    EXPECT_EQ(kw::Services().sound, nullptr);
}

} // namespace
