// The interface's program-wide state a test changes, put back when the scope ends:
// the mode, the parameter-dropped flag and the dialog, help and drag seams, besides
// the model's (program_state.h).
#pragma once

#include "app/ui_base/ui_mode.h"
#include "platform/gui/grid_drag.h"
#include "platform/gui/modal.h"
#include "tests/support/program_state.h"

#include <utility>

namespace kwtest {

// What a seam's setter holds, read by setting it back at once.
template <typename Holder>
Holder PeekSeam(Holder (*set)(Holder)) {
    Holder held = set({});
    set(held);
    return held;
}

class RestoreUiState {
public:
    RestoreUiState()
        : mode_(CurrentUiMode()),
          dropped_(g_parameterDropped),
          responder_(PeekSeam(kw::SetDialogResponder)),
          help_(PeekSeam(kw::SetDialogHelpHandler)),
          drag_(PeekSeam(kw::SetTextDragRunner)) {}
    ~RestoreUiState() {
        kw::SetTextDragRunner(std::move(drag_));
        kw::SetDialogHelpHandler(std::move(help_));
        kw::SetDialogResponder(std::move(responder_));
        g_parameterDropped = dropped_;
        SetUiMode(mode_);
    }

private:
    RestoreProgramState program_;   // not copyable, and so neither is this
    UiMode mode_;
    bool dropped_;
    kw::DialogResponder responder_;
    kw::DialogHelpHandler help_;
    kw::TextDragRunner drag_;
};

} // namespace kwtest
