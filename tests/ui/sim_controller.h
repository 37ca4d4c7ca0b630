// A simulated controller that holds exactly the loaded contract's Edit values,
// and the link opened to it the way the connect tests need it.
#pragma once

#include "app/link/comms.h"
#include "app/model/parameter.h"
#include "app/ui/kwkestrel_app.h"
#include "tests/sim/simulator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace ui_test {

// The controller's state for the contract `app` has loaded: each Edit record's
// current, preset and limits, at rest, at the record's own access level unless
// `level` is given; the contract's version, issue and checksum.
inline kwsim::SimState ContractSimState(CKWkestrelApp& app, std::optional<std::uint8_t> level = std::nullopt) {
    kwsim::SimState s = kwsim::SimState::Defaults();
    for (CParameter& record : app.m_config.m_parameters[LIST_EDIT]) {
        const auto number = static_cast<std::uint16_t>(record.m_number);
        kwsim::SimParameter* p = s.Find(number);
        if (!p) {
            s.parameters.push_back(kwsim::SimParameter{});
            p = &s.parameters.back();
            p->number = number;
        }
        p->current = std::int32_t(record.GetRawValue(VE_CURRENT));
        p->preset = std::int32_t(record.GetRawValue(VE_PRESET));
        p->low = std::int32_t(record.GetRawValue(VE_LOW_LIMIT));
        p->high = std::int32_t(record.GetRawValue(VE_HIGH_LIMIT));
        p->level = level ? *level : std::uint8_t(record.m_accessLevel);
        p->moving = false;
    }
    s.version = app.m_config.m_contractVersion;
    s.issue = app.m_config.m_contractIssue;
    s.checksum = app.m_config.m_contractChecksum;
    return s;
}

// `sim` serves `state` on a new terminal and the app's link opens onto it.
inline ::testing::AssertionResult ServeAndOpen(kwsim::Simulator& sim, CKWkestrelApp& app,
                                               const kwsim::SimState& state) {
    sim.SetState(state);
    if (!sim.OpenPty()) return ::testing::AssertionFailure() << "no terminal for the simulator";
    if (!sim.Start()) return ::testing::AssertionFailure() << "simulator did not start";
    if (!app.m_comms.OpenPath(sim.SlavePath(), 19200, 1, 60))
        return ::testing::AssertionFailure() << "link did not open " << sim.SlavePath();
    return ::testing::AssertionSuccess();
}

} // namespace ui_test
