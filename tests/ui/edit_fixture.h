// A main frame with the sample contract, optionally connected to the simulated
// controller, for the edit commands and their dialogs: real mouse and key events
// on the grid and the dialogs, a script of dialog answers, the debug log and the
// writes the controller received.
#pragma once

#include "tests/ui/ui_fixture.h"
#include "tests/ui/sim_controller.h"

#include "app/canvas/graphic_wnd.h"
#include "app/link/comms.h"
#include "app/link/protocol.h"
#include "app/model/debug_log.h"
#include "app/model/parameter.h"
#include "app/model/parameter_set.h"
#include "app/ui/grid_frame.h"
#include "app/ui/menu_tree.h"
#include "app/ui/mode_toolbar.h"
#include "app/ui/parameter_grid.h"
#include "app/ui_base/ui_mode.h"
#include "platform/gui/grid_drag.h"
#include "tests/sim/simulator.h"

#include "platform/gui/codec.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QTest>

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace ui_test {

using namespace std::chrono_literals;

inline constexpr int kExchangeDialogId = 143;

// Writes what a dialog shows into the build folder for review.
inline void SavePicture(QWidget* w, const std::string& name) {
    w->adjustSize();
    w->grab().save(QString::fromStdString(std::string(KW_UI_PICTURES) + "/" + name + ".png"));
}

struct MenuItemSeen {
    unsigned id;
    std::string text;
    bool enabled;
    bool operator==(const MenuItemSeen&) const = default;
};

// A popup menu as the operator saw it; empty when none opened.
struct PopupSeen {
    bool opened = false;
    std::vector<MenuItemSeen> items;
};

class EditFixture : public FrameFixture {
protected:
    using Answer = std::function<std::optional<int>(QDialog*)>;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        ASSERT_TRUE(CDebugLog::Create(0xFFFF));
        DebugLog()->SetEnabled(true);
        Settings().m_currentLevel = 0;
        std::fill(std::begin(Settings().g_taskLevels), std::end(Settings().g_taskLevels), 0);
        previousDrag = kw::SetTextDragRunner([](QWidget*, const std::string&) { return Qt::IgnoreAction; });
        previousResponder = kw::SetDialogResponder([this](int id, QDialog* dlg) -> std::optional<int> {
            dialogs.push_back(id);
            if (id == kExchangeDialogId) return std::nullopt;  // runs against the simulator
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected dialog " << id;
                return kw::IDCANCEL;
            }
            Answer answer = std::move(answers.front());
            answers.pop_front();
            return answer(dlg);
        });
    }
    void TearDown() override {
        kw::SetDialogResponder(previousResponder);
        kw::SetTextDragRunner(previousDrag);
        app.m_comms.Close();
        sim.Stop();
        CDebugLog::Destroy();
        Settings().m_soundEnabled = 0;
        std::fill(std::begin(Settings().g_taskLevels), std::end(Settings().g_taskLevels), 0);
        FrameFixture::TearDown();
        EXPECT_TRUE(answers.empty()) << answers.size() << " scripted answers left";
    }

    // The controller holds the contract's Edit values; connects through the real command.
    void Connect(const std::function<void(kwsim::SimState&)>& change = {}) {
        kwsim::SimState s = ContractSimState(app, 0);
        s.taskLevels.assign(13, 0);
        if (change) change(s);
        ASSERT_TRUE(ServeAndOpen(sim, app, s));
        frame->RouteCommand(ID_EMBEDDED_CONNECT);
        ASSERT_EQ(LinkFlags(), LINK_CONNECTED | LINK_ONLINE);
        dialogs.clear();
        sim.ClearTranscript();
    }
    // Online without a controller, for paths that send nothing; every record's
    // level 0 as a controller would report it.
    void FakeOnline(bool online) {
        if (online)
            for (CParameter& r : app.m_config.m_parameters[LIST_EDIT]) r.m_accessLevel = 0;
        CLinkLock lock(app.m_comms.QueueMutex(), 2s);
        ASSERT_TRUE(lock);
        if (online) app.m_comms.SetFlags(LINK_CONNECTED | LINK_ONLINE);
        else app.m_comms.ClearFlags(LINK_CONNECTED | LINK_ONLINE);
    }
    std::uint32_t LinkFlags() {
        CLinkLock lock(app.m_comms.QueueMutex(), 2s);
        return app.m_comms.GetFlags() & (LINK_CONNECTED | LINK_ONLINE);
    }

    void SetMode(int mode) {
        frame->SetMode(mode);
    }
    void SelectBranch(int mode, int top, int child = -1) {
        CMenuTree* t = frame->Tree();
        HTREEITEM item = t->GetRootItem(mode);
        for (int i = 0; i < top; ++i) item = t->GetNextSiblingItem(item);
        if (child >= 0) {
            item = t->GetChildItem(item);
            for (int i = 0; i < child; ++i) item = t->GetNextSiblingItem(item);
        }
        ASSERT_TRUE(t->SelectItem(mode, item));
    }
    CGridFrame& GridFrame() { return *frame->GridFrame(); }
    CParameterGrid& Grid() { return GridFrame().Grid(); }
    CParameter& EditRecord(std::uint32_t number) {
        for (CParameter& r : app.m_config.m_parameters[LIST_EDIT])
            if (r.m_number == number) return r;
        ADD_FAILURE() << "no Edit record " << number;
        return app.m_config.m_parameters[LIST_EDIT][0];
    }
    int RowOf(std::uint32_t number) { return GridFrame().FindRow(&EditRecord(number)); }
    int IndexOf(std::uint32_t number) {
        const CParameterList& list = app.m_config.m_parameters[LIST_EDIT];
        for (int k = 0; k < list.GetSize(); ++k)
            if (list[k].m_number == number) return k;
        ADD_FAILURE() << "no Edit record " << number;
        return 0;
    }

    // Parameter sets made by hand: the image File > Save would write of the Edit list
    // as it stands, one 32-bit field of a record in it changed (`offset` within the
    // record: 12 e, 12 e + 4 and 12 e + 8 are element e's unsigned raw, signed raw and
    // no-value flag; 84 the unsigned step; 92 the access level), written beside the contract.
    std::vector<std::uint8_t> ParameterSetImage() {
        return BuildParameterSet(app.m_config.m_contractVersion, app.m_config.m_contractIssue,
                                 app.m_config.m_parameters[LIST_EDIT]);
    }
    void PatchSet(std::vector<std::uint8_t>& image, std::uint32_t number, std::size_t offset, std::uint32_t v) {
        const std::size_t at = kParameterSetHeader + kParameterSetRecord * std::size_t(IndexOf(number)) + offset;
        for (int i = 0; i < 4; ++i) image[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    }
    fs::path WriteSet(const std::vector<std::uint8_t>& image, const std::string& name) {
        const fs::path file = tree.contract().parent_path() / name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                    std::streamsize(image.size()));
        return file;
    }

    // A copy, as graphic type `id`, of the sample's horizontal voltage bar whose
    // scale runs from `min` to `max`.
    void AddBarType(int id, const std::string& min, const std::string& max) {
        CGraphicDef def = *app.m_config.m_graphicTable.Find(45);
        std::vector<std::string> fields;
        std::string field;
        for (char c : def.m_definition) {
            if (c == '\xFF') fields.push_back(field), field.clear();
            else field += c;
        }
        fields.push_back(field);
        fields[4] = min;
        fields[5] = max;
        def.m_definition.clear();
        for (size_t i = 0; i < fields.size(); ++i) def.m_definition += (i ? "\xFF" : "") + fields[i];
        app.m_config.m_graphicTable.SetAt(id, def);
    }
    // Where such a bar's fill meets its empty part, as the operator sees it; (-1, -1) when nowhere.
    static QPoint BarEdge(CGraphicWnd* bar) {
        static const QColor fill(0, 255, 0), empty(90, 96, 110);
        bar->RefreshSurface();
        const QImage& image = bar->GetSurface().Image();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 1; x < image.width(); ++x)
                if (image.pixelColor(x - 1, y) == fill && image.pixelColor(x, y) == empty) return QPoint(x, y);
        return QPoint(-1, -1);
    }
    // The operator drags the bar's fill edge `dx` pixels to the right.
    static void DragBar(CGraphicWnd* bar, int dx) {
        const QPoint edge = BarEdge(bar);
        ASSERT_GE(edge.x(), 0) << "no fill edge on the bar";
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(bar, &e);
        };
        send(QEvent::MouseButtonPress, edge, Qt::LeftButton);
        for (int step = 1; step <= 3; ++step)
            send(QEvent::MouseMove, edge + QPoint(dx * step / 3, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, edge + QPoint(dx, 0), Qt::NoButton);
    }

    // A left click on a cell as the operator makes it.
    void Click(int row, int col, Qt::MouseButton button = Qt::LeftButton) {
        Pump();  // a table switch lays the grid out again
        Grid().ScrollCellInView(row, col);
        const QRect cell = Grid().CellRect(row, col);
        ASSERT_FALSE(cell.isEmpty()) << "cell " << row << "," << col << " not shown";
        QTest::mouseClick(Grid().viewport(), button, {}, cell.center());
        Pump();
    }
    // A right click on a cell; when a popup opens, its items are read and the item
    // `choose` is clicked (0: the menu is closed with Escape).
    PopupSeen RightClick(int row, int col, unsigned choose = 0) {
        PopupSeen seen;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QMenu* menu = OpenPopup();
            if (!menu) return;
            poll.stop();
            seen.opened = true;
            QAction* target = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator()) continue;
                seen.items.push_back({a->data().toUInt(), kw::FromQString(a->text()), a->isEnabled()});
                if (choose && a->data().toUInt() == choose) target = a;
            }
            SavePicture(menu, "grid_context_menu");
            if (target && target->isEnabled()) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(target).center());
            } else {
                if (choose) ADD_FAILURE() << "item " << choose << " cannot be chosen";
                menu->close();
            }
        });
        poll.start();
        Click(row, col, Qt::RightButton);
        poll.stop();
        return seen;
    }
    // The command as the operator chooses it: a click on the pull-down's title in
    // the menu bar, Down and Right to the sub-menu when `subMenu` names one, then a
    // click on the item. A greyed item does nothing when clicked.
    void MenuCommand(int pullDown, unsigned id, int subMenu = -1) {
        if (!frame->isVisible()) {
            frame->show();
            Pump();
        }
        QMenuBar* bar = frame->menuBar();
        QMenu* menu = frame->Commands().PullDown(pullDown);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        Pump();
        ASSERT_TRUE(menu->isVisible()) << "pull-down " << pullDown << " did not open";
        if (subMenu >= 0) {
            QMenu* sub = frame->Commands().SubMenu(pullDown, subMenu);
            ASSERT_NE(sub, nullptr);
            // Down to the sub-menu's item, then Right opens it.
            for (int i = 0; i < menu->actions().size() && menu->activeAction() != sub->menuAction(); ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            ASSERT_EQ(menu->activeAction(), sub->menuAction());
            QTest::keyClick(menu, Qt::Key_Right);
            ASSERT_TRUE(QTest::qWaitFor([sub] { return sub->isVisible(); }, 2000))
                << "sub-menu " << subMenu << " did not open";
            menu = sub;
        }
        QAction* item = frame->Commands().Action(id);
        ASSERT_TRUE(menu->actions().contains(item)) << id << " is not in that menu";
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        Pump();
        // A click on a greyed item leaves the menu open.
        for (QMenu* open : {frame->Commands().PullDown(pullDown), menu}) open->close();
        Pump();
    }
    void Answer_(Answer a) { answers.push_back(std::move(a)); }
    // Scripted answers by button of the dialog's own widgets.
    static Answer Press(const char* button, std::function<void(QDialog*)> before = {}) {
        return [button, before](QDialog* dlg) -> std::optional<int> {
            if (before) before(dlg);
            auto* b = dlg->findChild<QAbstractButton*>(button);
            if (!b) {
                ADD_FAILURE() << "no button " << button;
                return kw::IDCANCEL;
            }
            QTest::mouseClick(b, Qt::LeftButton);
            return dlg->result();
        };
    }
    static Answer Type(const char* edit, const std::string& text, const char* button = "ctl_1") {
        return Press(button, [edit, text](QDialog* dlg) {
            auto* e = dlg->findChild<QWidget*>(edit);
            ASSERT_NE(e, nullptr) << edit;
            e->setFocus();
            QTest::keySequence(e, QKeySequence::SelectAll);
            QTest::keyClick(e, Qt::Key_Delete);
            QTest::keyClicks(e, QString::fromStdString(text));
        });
    }

    std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& b : services.messageBox.shown) out.push_back(b.text);
        return out;
    }
    std::string Log() {
        std::ifstream in(DebugLog()->FilePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Numbers of the parameter writes the controller received, in order.
    std::vector<int> Writes() {
        std::vector<int> out;
        for (const auto& e : sim.Transcript())
            if (e.direction == kwsim::Direction::HostToSim && e.kind == kwsim::EntryKind::Frame &&
                e.bytes.size() > 2 && e.bytes[0] == REQ_WRITE_PARAMETER)
                out.push_back(e.bytes[1] << 8 | e.bytes[2]);
        return out;
    }
    std::vector<std::vector<std::uint8_t>> Frames(std::uint8_t code) {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& e : sim.Transcript())
            if (e.direction == kwsim::Direction::HostToSim && e.kind == kwsim::EntryKind::Frame &&
                !e.bytes.empty() && e.bytes[0] == code)
                out.push_back(e.bytes);
        return out;
    }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }

    kwsim::Simulator sim;
    kw::DialogResponder previousResponder;
    kw::TextDragRunner previousDrag;
    std::deque<Answer> answers;
    std::vector<int> dialogs;
};

} // namespace ui_test
