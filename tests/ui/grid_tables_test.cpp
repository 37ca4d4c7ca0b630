// The grid's table forms as the operator reaches them (the grid's right-click menu,
// Password > Parameter Levels, clicks on the menu tree and the mode toolbar): what
// columns 4 to 7 show, online and offline, after a branch change and after Save;
// and the canvas bar beside each table.
#include "tests/ui/edit_fixture.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_bar.h"
#include "app/model/parameter.h"
#include "app/ui_base/drop_button.h"
#include "platform/gui/tree_control.h"

#include <QImage>
#include <QPushButton>

using namespace ui_test;

namespace {

constexpr unsigned kBarButtons[] = {200, 201, 202, 203, 204, 205, 206};
constexpr int kSaveButton = 3;
// Top-level Edit branches with rows of their own, both visible without expanding.
const char* const kStartBranch = "Temperatures";
const char* const kOtherBranch = "Timers";

class GridTablesTest : public EditFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EditFixture::SetUp());
        frame->show();
        Pump();
    }

    // A click on the tree item with that caption in the tree shown now.
    void ClickBranch(const char* caption) {
        kw::TreeControl* tree = frame->Tree()->TreeOf(CurrentModeIndex());
        const auto found = tree->findItems(QString::fromLatin1(caption), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << caption;
        tree->scrollToItem(found[0]);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
        Pump();
    }
    void ClickToolbar(int index) {
        QTest::mouseClick(frame->Toolbar()->Button(index), Qt::LeftButton);
        Pump();
    }
    // A table command from the value cell's right-click menu.
    void TableCommand(unsigned id) {
        const PopupSeen seen = RightClick(1, 2, id);
        ASSERT_TRUE(seen.opened) << "no menu for " << id;
        Pump();
    }
    // Edit mode's plain table on the start branch, as the operator returns to it.
    void StartPlain() {
        ClickToolbar(UI_EDIT);
        ClickBranch(kStartBranch);
        ASSERT_EQ(Grid().GetColCount(), 3);
        ASSERT_GT(GridFrame().m_rows, 0u);
    }
};

// ---------------------------------------------------------------- the canvas bar

enum class Step { Table, Factory, Contract, Levels, Branch, EditMode, DisplayMode, AlarmMode };

struct BarState {
    bool buttons = false;   // the seven buttons shown
    bool fileNew = false;   // File/New enabled
    bool canvas = false;    // the canvas shown
    bool nameBox = false;   // the name box drawn (white)
    bool operator==(const BarState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const BarState& s) {
    return os << "buttons " << s.buttons << " File/New " << s.fileNew << " canvas " << s.canvas << " name box "
              << s.nameBox;
}

class CanvasBarBesideTablesTest : public GridTablesTest {
protected:
    void Do(Step step) {
        switch (step) {
        case Step::Table: return TableCommand(ID_EXPAND_TABLE);
        case Step::Factory: return TableCommand(ID_EXPAND_FACTORY);
        case Step::Contract: return TableCommand(ID_EXPAND_CONTRACT);
        case Step::Levels: return MenuCommand(MENU_PASSWORD, ID_PASSWORD_PARAMETER);
        case Step::Branch: return ClickBranch(kOtherBranch);
        case Step::EditMode: return ClickToolbar(UI_EDIT);
        case Step::DisplayMode: return ClickToolbar(UI_DISPLAY);
        case Step::AlarmMode: return ClickToolbar(UI_ALARM);
        }
    }
    BarState Seen() {
        CCanvasBar* bar = frame->CanvasBar();
        BarState s;
        s.buttons = true;
        bool anyShown = false;
        for (unsigned id : kBarButtons) {
            const bool shown = bar->Button(id)->isVisible();
            s.buttons = s.buttons && shown;
            anyShown = anyShown || shown;
        }
        // Half shown is neither state.
        if (anyShown != s.buttons) ADD_FAILURE() << "some of the bar's buttons shown, not all";
        s.fileNew = frame->Commands().Action(ID_FILE_NEW)->isEnabled();
        s.canvas = frame->Canvas()->isVisible();
        const QImage image = bar->grab().toImage();
        const QRect box = bar->NameBox();
        s.nameBox = image.pixelColor(box.right() - 4, box.center().y()) == QColor(Qt::white);
        return s;
    }
};

// Every way into and out of a table gives the bar the state of the table it shows:
// beside the plain table its buttons, File/New and the name box; beside an
// expanded, factory or access-level table none of them, and no canvas.
TEST_F(CanvasBarBesideTablesTest, EveryWayIntoAndOutOfATableSetsTheBar) {
    Connect();
    const BarState beside{true, true, true, true};
    const BarState hidden{false, false, false, false};
    struct Case {
        const char* name;
        std::vector<std::pair<Step, BarState>> steps;
    };
    const std::vector<Case> cases = {
        {"expand and contract", {{Step::Table, hidden}, {Step::Contract, beside}}},
        {"factory and contract", {{Step::Factory, hidden}, {Step::Contract, beside}}},
        {"parameter levels on, off, contract",
         {{Step::Levels, hidden}, {Step::Levels, hidden}, {Step::Contract, beside}}},
        {"parameter levels beside the preset table",
         {{Step::Table, hidden}, {Step::Levels, hidden}, {Step::Levels, hidden}, {Step::Contract, beside}}},
        {"parameter levels, contract", {{Step::Levels, hidden}, {Step::Contract, beside}}},
        {"branch change keeps the factory table", {{Step::Factory, hidden}, {Step::Branch, hidden}, {Step::Contract, beside}}},
        {"branch change beside parameter levels", {{Step::Levels, hidden}, {Step::Branch, hidden}, {Step::Contract, beside}}},
        {"a mode change ends the table",
         {{Step::Levels, hidden}, {Step::DisplayMode, beside}, {Step::EditMode, beside}}},
        {"alarm mode and back", {{Step::Factory, hidden}, {Step::AlarmMode, hidden}, {Step::EditMode, beside}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(StartPlain());
        ASSERT_EQ(Seen(), beside);
        int n = 0;
        for (const auto& [step, expected] : k.steps) {
            ASSERT_NO_FATAL_FAILURE(Do(step));
            EXPECT_EQ(Seen(), expected) << "after step " << n++;
        }
    }
}

TEST_F(CanvasBarBesideTablesTest, PictureOfTheBarBesideTheParameterLevels) {
    Connect();
    ASSERT_NO_FATAL_FAILURE(StartPlain());
    ASSERT_NO_FATAL_FAILURE(Do(Step::Levels));
    ASSERT_EQ(Grid().GetColCount(), 7);
    EXPECT_EQ(Seen(), (BarState{false, false, false, false}));
    const QString path = QStringLiteral(KW_UI_PICTURES "/canvas_bar_beside_parameter_levels.png");
    ASSERT_TRUE(frame->centralWidget()->grab().save(path)) << path.toStdString();
}

// ---------------------------------------------------------------- columns 4 to 7

// What a cell of columns 4 to 6, or of column 7, shows.
enum class Shows { Nothing, Preset, Factory, Level, Blank };

// The table as the operator builds it from the plain table.
struct Form {
    const char* name;
    std::vector<unsigned> commands;
    int columns;
    // Columns 4 to 6 (the same after a refill of the rows) and column 7, offline
    // and online, before and after a refill.
    Shows offline46, online46;
    Shows offline7, online7, offline7Refilled, online7Refilled;
};

const std::vector<Form>& Forms() {
    using S = Shows;
    static const std::vector<Form> forms = {
        {"plain", {}, 3, S::Nothing, S::Nothing, S::Nothing, S::Nothing, S::Nothing, S::Nothing},
        {"preset and limits", {ID_EXPAND_TABLE}, 6, S::Blank, S::Preset, S::Nothing, S::Nothing, S::Nothing, S::Nothing},
        {"factory", {ID_EXPAND_FACTORY}, 6, S::Factory, S::Factory, S::Nothing, S::Nothing, S::Nothing, S::Nothing},
        // The Password command writes the levels itself; a refill shows them only online.
        {"levels from plain", {ID_PASSWORD_PARAMETER}, 7, S::Factory, S::Factory, S::Level, S::Level, S::Blank,
         S::Level},
        {"levels beside preset and limits", {ID_EXPAND_TABLE, ID_PASSWORD_PARAMETER}, 7, S::Blank, S::Preset, S::Level,
         S::Level, S::Blank, S::Level},
        {"levels beside factory", {ID_EXPAND_FACTORY, ID_PASSWORD_PARAMETER}, 7, S::Factory, S::Factory, S::Level,
         S::Level, S::Blank, S::Level},
        // Password again builds the table shown before the column came.
        {"levels off after plain", {ID_PASSWORD_PARAMETER, ID_PASSWORD_PARAMETER}, 6, S::Factory, S::Factory,
         S::Nothing, S::Nothing, S::Nothing, S::Nothing},
        {"levels off after preset and limits", {ID_EXPAND_TABLE, ID_PASSWORD_PARAMETER, ID_PASSWORD_PARAMETER}, 6,
         S::Blank, S::Preset, S::Nothing, S::Nothing, S::Nothing, S::Nothing},
        {"levels off after factory", {ID_EXPAND_FACTORY, ID_PASSWORD_PARAMETER, ID_PASSWORD_PARAMETER}, 6,
         S::Factory, S::Factory, S::Nothing, S::Nothing, S::Nothing, S::Nothing},
        {"levels, contract", {ID_PASSWORD_PARAMETER, ID_EXPAND_CONTRACT}, 3, S::Nothing, S::Nothing, S::Nothing,
         S::Nothing, S::Nothing, S::Nothing},
    };
    return forms;
}

enum class BranchChange { None, ShownTree, HiddenTree };

class TableFormsTest : public GridTablesTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GridTablesTest::SetUp());
        // The controller's preset and limits differ from the contract's factory
        // values, so a cell tells which of them it shows.
        for (CParameter& r : app.m_config.m_parameters[LIST_EDIT]) {
            if (!r.IsNumeric()) continue;
            r.SetRawValue(VE_PRESET, r.GetRawValue(VE_FACTORY_DEFAULT) + 1);
            r.SetRawValue(VE_LOW_LIMIT, r.GetRawValue(VE_FACTORY_MIN) + 2);
            r.SetRawValue(VE_HIGH_LIMIT, r.GetRawValue(VE_FACTORY_MAX) - 3);
            for (int i = 0; i < 3; ++i)
                ASSERT_NE(r.FormatValue(VE_PRESET + i), r.FormatValue(VE_FACTORY_DEFAULT + i)) << r.m_name;
        }
    }

    std::string Expected(CParameter& r, Shows shows, int i) {
        switch (shows) {
        case Shows::Preset: return r.FormatValue(VE_PRESET + i);
        case Shows::Factory: return r.FormatValue(VE_FACTORY_DEFAULT + i);
        case Shows::Level: return kw::FormatC("%d", r.m_accessLevel);
        default: return "";
        }
    }

    // The Edit records of the branch with that caption, in contract order.
    std::vector<CParameter*> BranchRecords(const char* caption) {
        kw::TreeControl* tree = frame->Tree()->TreeOf(UI_EDIT);
        const auto found = tree->findItems(QString::fromLatin1(caption), Qt::MatchExactly | Qt::MatchRecursive);
        std::vector<CParameter*> out;
        if (found.size() != 1) return out;
        for (HTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextVisibleItem(item)) {
            if (tree->GetItemText(item) != caption) continue;
            for (CParameter& r : app.m_config.m_parameters[LIST_EDIT])
                if (r.IsInBranch(item)) out.push_back(&r);
        }
        return out;
    }

    void Check(const Form& f, bool online, BranchChange change, bool save) {
        ASSERT_NO_FATAL_FAILURE(StartPlain());
        for (unsigned command : f.commands) ASSERT_NO_FATAL_FAILURE(TableCommand(command));
        const bool refilled = change == BranchChange::ShownTree;
        if (change == BranchChange::ShownTree) ASSERT_NO_FATAL_FAILURE(ClickBranch(kOtherBranch));
        if (change == BranchChange::HiddenTree) {
            // The Display tree cannot be clicked in Edit mode; its selection may still change.
            CMenuTree* t = frame->Tree();
            HTREEITEM other = t->GetRootItem(UI_DISPLAY);
            if (t->GetSelectedItem(UI_DISPLAY) == other) other = t->GetNextSiblingItem(other);
            ASSERT_TRUE(t->SelectItem(UI_DISPLAY, other));
            Pump();
        }
        if (save) ClickToolbar(kSaveButton);

        const Shows c46 = online ? f.online46 : f.offline46;
        const Shows c7 = refilled ? (online ? f.online7Refilled : f.offline7Refilled) : (online ? f.online7 : f.offline7);

        const auto records = BranchRecords(refilled ? kOtherBranch : kStartBranch);
        ASSERT_FALSE(records.empty());
        ASSERT_EQ(Grid().GetColCount(), f.columns);
        ASSERT_EQ(GridFrame().m_rows, records.size());
        for (size_t k = 0; k < records.size(); ++k) {
            CParameter& r = *records[k];
            const int row = static_cast<int>(k + 1);
            SCOPED_TRACE(r.m_name);
            EXPECT_EQ(Grid().GetValue(row, 1), r.m_name);
            if (f.columns >= 6)
                for (int i = 0; i < 3; ++i) EXPECT_EQ(Grid().GetValue(row, 4 + i), Expected(r, c46, i)) << "column " << 4 + i;
            if (f.columns == 7) EXPECT_EQ(Grid().GetValue(row, 7), Expected(r, c7, 0)) << "column 7";
        }
    }

    void AllCases(bool online) {
        for (const Form& f : Forms())
            for (BranchChange change : {BranchChange::None, BranchChange::ShownTree, BranchChange::HiddenTree})
                for (bool save : {false, true}) {
                    static const char* const kChanges[] = {"", ", other branch", ", hidden tree's branch"};
                    SCOPED_TRACE(::testing::Message() << f.name << (online ? ", online" : ", offline")
                                                      << kChanges[static_cast<int>(change)] << (save ? ", Save" : ""));
                    ASSERT_NO_FATAL_FAILURE(Check(f, online, change, save));
                }
    }
};

TEST_F(TableFormsTest, ColumnsFourToSevenOfEveryTableOfflineAndOnline) {
    AllCases(false);
    Connect();
    AllCases(true);
}

} // namespace
