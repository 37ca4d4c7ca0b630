// The contract's TOOLTIPS setting, from the contract's bytes through the program's
// start-up to a hover over a mode-toolbar button.
#include "tests/ui/ui_fixture.h"

#include "app/canvas/canvas_bar.h"
#include "app/model/text_table.h"
#include "app/ui_base/drop_button.h"
#include "platform/gui/codec.h"

#include <QHelpEvent>
#include <QToolTip>

#include <fstream>
#include <regex>
#include <sstream>

using namespace ui_test;

namespace {

// The installed sample contract with its TOOLTIPS line set to `value`.
void SetToolTips(const InstalledTree& tree, int value) {
    // Binary mode keeps the contract's bytes, line endings included, so only the TOOLTIPS digits
    // change.
    std::stringstream text;
    text << std::ifstream(tree.contract(), std::ios::binary).rdbuf();
    const std::regex line("TOOLTIPS = [0-9]+");
    // Without this check a sample lacking the line would pass through unchanged, and every case
    // would test the sample's own setting.
    ASSERT_TRUE(std::regex_search(text.str(), line)) << "no TOOLTIPS line in the sample";
    const std::string changed = std::regex_replace(text.str(), line, "TOOLTIPS = " + std::to_string(value));
    std::ofstream(tree.contract(), std::ios::binary | std::ios::trunc) << changed;
}

TEST(ToolTips, TheContractsSettingDecidesWhetherAToolbarButtonShowsItsTip) {
    App();
    struct Case {
        int setting;
        bool shown;
    };
    // Each case builds its own tree and app, so one setting cannot carry into the next; any
    // non-zero setting is expected to show the tip.
    for (const Case& k : {Case{0, false}, Case{1, true}, Case{2, true}}) {
        SCOPED_TRACE(k.setting);
        InstalledTree tree;
        ASSERT_NO_FATAL_FAILURE(SetToolTips(tree, k.setting));
        // COM1 names a path that does not exist, so start-up opens no controller link.
        ScopedCom1 port((tree.root / "run" / "no-such-port").string());
        kw::ScopedServices services;
        services.fileDialog.Script(tree.contract());
        ScopedResponder answer(AnswerNoParameterFile);
        CKWkestrelApp app;
        ASSERT_TRUE(app.InitInstance(tree.Options()));
        CMainFrame* frame = app.MainFrame();
        ASSERT_NE(frame, nullptr);
        Pump();

        // The mouse rests on the Display button.
        CDropButton* button = frame->Toolbar()->Button(1);
        ASSERT_TRUE(button->isVisible());
        // Hides any tip left over, so isVisible below reflects only this hover.
        QToolTip::hideText();
        const QPoint at = button->rect().center();
        // A ToolTip help event at the button's centre, with local and global positions, as a
        // resting mouse would send.
        QHelpEvent hover(QEvent::ToolTip, at, button->mapToGlobal(at));
        QApplication::sendEvent(button, &hover);

        EXPECT_EQ(QToolTip::isVisible(), k.shown);
        EXPECT_EQ(kw::FromQString(QToolTip::text()), k.shown ? TextTable().GetText(62) : "");
        // With the setting off, the canvas bar's hint stays empty as well as the tip.
        EXPECT_EQ(frame->CanvasBar()->HintText(), k.shown ? TextTable().GetText(72) : "");
        QToolTip::hideText();
        // The app is shut down and its events drained before the next case starts another.
        app.ExitInstance();
        Pump();
    }
}

} // namespace
