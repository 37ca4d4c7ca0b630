// The shown main frame in Display mode with a simulated controller on the link: the
// set-up of the canvas tests that run end to end. Exchange dialogs run against the
// simulator; any other dialog is answered OK.
#pragma once

#include "tests/ui/sim_controller.h"
#include "tests/ui/ui_fixture.h"

#include "app/ui_base/ui_mode.h"
#include "platform/gui/modal.h"
#include "tests/sim/simulator.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace canvas_live {

inline constexpr int kExchangeDialog = 143;

class LiveCanvasFixture : public ui_test::FrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BeforeLoad());
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        Settings().m_currentLevel = 0;
        Settings().m_bootstrapEnabled = 0;
        SetUiMode(UiMode::Display);
        frame->SetMode(UI_DISPLAY);
        // Shown, as the operator has it: graphics nobody can see draw nowhere.
        frame->show();
        previous = kw::SetDialogResponder([](int id, QDialog*) -> std::optional<int> {
            if (id == kExchangeDialog) return std::nullopt;  // runs against the simulator
            return kw::IDOK;
        });
    }
    void TearDown() override {
        kw::SetDialogResponder(previous);
        app.DestroyAlarmBanner();
        app.m_comms.Close();
        sim.Stop();
        FrameFixture::TearDown();
    }

    // What a test puts into the installed tree before the contract loads.
    virtual void BeforeLoad() {}

    // A controller holding the contract's Edit values; with `stillDisplay` its
    // Display values stand still too.
    void StartSimulator(bool stillDisplay) {
        kwsim::SimState s = ui_test::ContractSimState(app);
        if (stillDisplay)
            for (auto& p : s.parameters) p.moving = false;
        ASSERT_TRUE(ui_test::ServeAndOpen(sim, app, s));
    }

    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    kwsim::Simulator sim;
    kw::DialogResponder previous;
};

} // namespace canvas_live
