// The graphic dialogs: Select Graphic with its previews (and the context menu's
// Change Graphic through it), and the graphic edit dialog on a limit and on a
// run-time current value written to the simulated controller while dragging.
#include "canvas_fixture.h"

#include "app/canvas/canvas_dialogs.h"
#include "app/link/link_mutex.h"
#include "app/link/protocol.h"
#include "app/model/edit_info.h"
#include "app/model/settings.h"
#include "platform/gui/menu.h"
#include "platform/gui/modal.h"
#include "tests/sim/simulator.h"

#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using namespace canvas_test;
using namespace std::chrono_literals;
using kw::CRect;

namespace {

// Fixture that sends every dialog the code under test opens to a responder: each call logs the
// dialog's id in shownDialogs, and `respond` picks the result, or Cancel when no `respond` is set.
class GraphicDialogsTest : public CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        // The responder that was active before is kept in `previous`, so TearDown can put it back.
        previous = kw::SetDialogResponder([this](int id, QDialog* dlg) -> std::optional<int> {
            shownDialogs.push_back(id);
            return respond ? respond(id, dlg) : std::optional<int>(kw::IDCANCEL);
        });
    }
    void TearDown() override {
        // Put back before the base fixture tears down, so no dialog opened later reaches a lambda
        // that captures this fixture.
        kw::SetDialogResponder(previous);
        CanvasFixture::TearDown();
    }

    // A numeric record with values for its seven elements.
    static void Values(CParameter& r, std::initializer_list<uint32_t> raws) {
        r.m_typeFlags |= PARAM_NUMERIC;
        // Elements are filled in the order given, from 0. For {400, 400, 100, 1000, 400, 0,
        // 10000}, element 2 is 100. Each element is marked as having a value, and its real value
        // is derived from its raw value.
        int e = 0;
        for (uint32_t raw : raws) {
            r.SetRawValue(e, raw);
            r.m_noValue[e] = 0;
            r.UpdateRealValue(e);
            ++e;
        }
    }

    void Release(QWidget* w, QPoint at) {
        // Press and release are both sent with sendEvent, so the graphic has handled the whole
        // click before this returns. The release reports Qt::NoButton as the buttons still held.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }

    // Left empty, every dialog is cancelled.
    std::function<std::optional<int>(int, QDialog*)> respond;
    std::vector<int> shownDialogs;
    kw::DialogResponder previous;
};

// With one graphic type there is nothing to choose: DoModal returns OK with index 0 and never asks
// the responder.
TEST_F(GraphicDialogsTest, ARecordWithOneTypeSkipsTheSelectGraphicDialog) {
    CParameter& r = AddRecord(UI_DISPLAY, 1, {92});
    CSelectGraphicDlg dlg(context, &r);
    EXPECT_EQ(dlg.DoModal(), kw::IDOK);
    EXPECT_EQ(dlg.m_chosen, 0);
    EXPECT_TRUE(shownDialogs.empty());
}

TEST_F(GraphicDialogsTest, SelectGraphicShowsAPreviewPerTypeAndReturnsTheClickedOne) {
    AddType(93, "ProbeData.dll", ProbeDef(0));
    AddType(94, "Missing.dll", ProbeDef(0));
    // Type 999 has no table entry, and Missing.dll has no plug-in, so only type 93 can draw a real
    // preview.
    CParameter& r = AddRecord(UI_DISPLAY, 1, {93, 94, 999});
    QImage shot;
    respond = [&](int id, QDialog* dlg) -> std::optional<int> {
        auto* list = static_cast<CSelectGraphicDlg*>(dlg)->List();
        dlg->show();
        QApplication::processEvents();
        shot = list->viewport()->grab().toImage();
        // OK with no row current leaves m_chosen at -1.
        return kw::IDOK;  // OK with nothing selected
    };
    CSelectGraphicDlg dlg(context, &r);
    EXPECT_EQ(dlg.DoModal(), kw::IDOK);
    EXPECT_EQ(shownDialogs, std::vector<int>{CSelectGraphicDlg::kDialogId});
    EXPECT_EQ(dlg.m_chosen, -1);
    ASSERT_EQ(dlg.List()->count(), 3);
    EXPECT_EQ(dlg.List()->item(0)->text(), "93");
    shot.save(QString::fromStdString((fs::path(KW_BUILD_DIR) / "select_graphic.png").string()));
    // The probe's preview is green; the other two are text on white.
    EXPECT_EQ(shot.pixelColor(50, 50), QColor(0, 255, 0));
    // Looks for a pixel with grey below 100 in a 100 x 100 block starting at row `top`, so the
    // three rows tested are 0, 100 and 200.
    auto hasDark = [&](int top) {
        for (int y = top; y < top + 100 && y < shot.height(); ++y)
            for (int x = 0; x < 100 && x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 100) return true;
        return false;
    };
    EXPECT_TRUE(hasDark(100));  // text 303 and the file name
    EXPECT_TRUE(hasDark(200));  // "Error - graphic not found"

    // The operator clicks the second preview and OK.
    respond = [&](int, QDialog* dlg) -> std::optional<int> {
        auto* list = static_cast<CSelectGraphicDlg*>(dlg)->List();
        dlg->show();
        QApplication::processEvents();
        // Clicking the centre of the second item's rectangle makes it the current row, which
        // DoModal reports as index 1.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        return kw::IDOK;
    };
    CSelectGraphicDlg again(context, &r);
    EXPECT_EQ(again.DoModal(), kw::IDOK);
    EXPECT_EQ(again.m_chosen, 1);
}

TEST_F(GraphicDialogsTest, ChangeGraphicReplacesTheWindowInPlaceOrLeavesItOnCancel) {
    AddType(95, "ProbeData.dll", ProbeDef(0));
    AddType(96, "ProbePlain.dll", ProbeDef(0));
    CParameter& r = AddRecord(UI_DISPLAY, 1, {95, 96});
    canvas->NewCanvas("Change");
    canvas->AddGraphic(95, Global(120, 80), &r);
    ASSERT_EQ(canvas->Graphics().size(), 1u);
    CGraphicWnd* w = canvas->Graphics()[0];
    // The popup hook answers Change Graphic without showing a menu.
    GraphicPopupMenus() = [](const kw::CMenu&, QPoint, QWidget*, unsigned) { return unsigned(ID_GRAPHIC_CHANGE); };
    auto rightClick = [&](CGraphicWnd* g) {
        // A right-button release at (5, 5) is what opens the graphic's context menu here.
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(g->mapToGlobal(QPoint(5, 5))),
                      Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(g, &e);
    };
    respond = [](int, QDialog*) -> std::optional<int> { return kw::IDCANCEL; };
    rightClick(w);
    ASSERT_EQ(canvas->Graphics().size(), 1u);
    // After Cancel, the canvas still holds the same window object.
    EXPECT_EQ(canvas->Graphics()[0], w);

    respond = [](int, QDialog* dlg) -> std::optional<int> {
        // Row 1 is type 96, the ProbePlain plug-in.
        static_cast<CSelectGraphicDlg*>(dlg)->List()->setCurrentRow(1);
        return kw::IDOK;
    };
    rightClick(w);
    // Queued events are handled before the canvas is checked, so the swap is complete by then.
    ProcessEvents();
    ASSERT_EQ(canvas->Graphics().size(), 1u);
    CGraphicWnd* now = canvas->Graphics()[0];
    EXPECT_NE(now, w);
    EXPECT_EQ(now->m_def.m_pluginFile, "ProbePlain.dll");
    // The new window takes the old one's top-left corner, Global(120, 80), and stays bound to the
    // same record.
    EXPECT_EQ(now->WindowRect().left, 120);
    EXPECT_EQ(now->WindowRect().top, 80);
    EXPECT_EQ(now->BoundRecords(), std::vector<CParameter*>{&r});
}

TEST_F(GraphicDialogsTest, CancelRestoresALimitAndOkTakesItOver) {
    AddType(97, "ProbeData.dll", ProbeDef(0));
    CParameter& r = AddRecord(UI_EDIT, 1, {97});
    // Element 2, the limit being edited, starts at 100.
    Values(r, {400, 400, 100, 1000, 400, 0, 10000});
    for (int answer : {kw::IDCANCEL, kw::IDOK}) {
        SCOPED_TRACE(answer);
        respond = [&](int, QDialog* dlg) -> std::optional<int> {
            auto* edit = static_cast<CGraphicEditDlg*>(dlg);
            // Button "2" is shown when a limit is edited. The run-time case below expects it
            // hidden.
            EXPECT_TRUE(edit->findChild<QPushButton*>(QStringLiteral("2"))->isVisibleTo(dlg));
            CGraphicWnd* g = edit->GraphicWindow();
            EXPECT_EQ(g->GetWindowText(), "EDITMODE");
            Release(g, QPoint(20, 20));  // the operator drags the limit twice
            Release(g, QPoint(30, 20));
            // The test expects the two releases to move the limit from 100 to 102 while the dialog
            // is still open.
            EXPECT_EQ(r.m_value[2], 102);
            return answer;
        };
        CGraphicEditDlg dlg(context);
        dlg.m_elementIndex = 2;
        dlg.m_graphicTypeIndex = 0;
        dlg.m_editedRecords = {&r};
        EXPECT_EQ(dlg.DoModal(), answer);
        // Once DoModal returns, the dialog no longer holds a graphic window.
        EXPECT_EQ(dlg.GraphicWindow(), nullptr);
        // Cancel must restore both the real and the raw value to 100. OK keeps 102.
        EXPECT_EQ(r.m_value[2], answer == kw::IDOK ? 102 : 100);
        EXPECT_EQ(r.GetRawValue(2), answer == kw::IDOK ? 102u : 100u);
    }
    // Queued events are handled before the fixture tears down.
    ProcessEvents();
}

TEST_F(GraphicDialogsTest, TheEditDialogOpensAtTheScreensLeftEdgeWhereItsTopWouldBeCentred) {
    AddType(96, "ProbePlain.dll", ProbeDef(0));
    CParameter& r = AddRecord(UI_EDIT, 1, {96});
    Values(r, {400, 400, 100, 1000, 400, 0, 10000});
    QWidget owner;
    // The owner's frame is placed so that its vertical centre is known. The dialog's top is
    // checked against that centre.
    owner.setGeometry(200, 150, 600, 500);
    owner.show();
    QRect shown;
    respond = [&](int, QDialog* dlg) -> std::optional<int> {
        dlg->show();
        ProcessEvents();
        shown = dlg->frameGeometry();
        dlg->grab().save(QString::fromStdString((fs::path(KW_BUILD_DIR) / "graphic_edit_dialog.png").string()));
        return kw::IDCANCEL;
    };
    CGraphicEditDlg dlg(context, &owner);
    dlg.m_editedRecords = {&r};
    dlg.DoModal();
    // Left edge pinned to the screen's left, not centred over the owner.
    EXPECT_EQ(shown.left(), 0);
    // Centred over its owner, give or take the dialog's own frame.
    EXPECT_NEAR(shown.top(), owner.frameGeometry().top() + (owner.frameGeometry().height() - shown.height()) / 2, 4);
    EXPECT_GT(shown.top(), 0);
    ProcessEvents();
}

TEST_F(GraphicDialogsTest, ARunTimeCurrentValueIsWrittenToTheControllerAtEachDrag) {
    AddType(98, "ProbeData.dll", ProbeDef(0));
    CParameter& r = AddRecord(UI_EDIT, 7, {98});
    // PARAM_RUN makes element 0, the current value, the one sent to the controller on each drag.
    r.m_typeFlags |= PARAM_RUN;
    Values(r, {40, 40, 0, 1000, 40, 0, 10000});
    // The controller reported the record as it holds it, at the operator's level:
    // each write passes Save's checks.
    r.m_accessLevel = 2;
    g_editInfoMap.SetAt(r.m_number, r.GetEditInfo());
    Settings().m_currentLevel = 2;
    kwsim::Simulator sim;
    ASSERT_TRUE(sim.OpenPty());
    ASSERT_TRUE(sim.Start());
    // Connects to the simulator's pty at 19200 baud.
    ASSERT_TRUE(comms.OpenPath(sim.SlavePath(), 19200, 60, 60));
    {
        // The link flags are set while holding the queue mutex, with a 2 s timeout. If the lock is
        // not taken, the test stops.
        CLinkLock lock(comms.QueueMutex(), 2000ms);
        ASSERT_TRUE(lock);
        comms.SetFlags(LINK_CONNECTED | LINK_ONLINE);
    }
    kw::HWND dialogHwnd = 0;
    respond = [&](int, QDialog* dlg) -> std::optional<int> {
        auto* edit = static_cast<CGraphicEditDlg*>(dlg);
        dialogHwnd = edit->Hwnd();
        // In the run-time case, button "2" is hidden and button "1" carries text 224.
        EXPECT_FALSE(edit->findChild<QPushButton*>(QStringLiteral("2"))->isVisibleTo(dlg));
        EXPECT_EQ(edit->findChild<QPushButton*>(QStringLiteral("1"))->text().toStdString(), T(224));
        // Three releases at x = 10, 11 and 12. The test expects the value to go from 40 to 43, one
        // write per drag.
        for (int i = 0; i < 3; ++i) Release(edit->GraphicWindow(), QPoint(10 + i, 10));
        return kw::IDOK;
    };
    CGraphicEditDlg dlg(context);
    dlg.m_elementIndex = 0;
    dlg.m_editedRecords = {&r};
    EXPECT_EQ(dlg.DoModal(), kw::IDOK);
    // Replies are expected to go first to the dialog's window, then to window 0.
    EXPECT_EQ(replyWindows, (std::vector<kw::HWND>{dialogHwnd, 0}));
    // Keeps only frames the host sent that are longer than 2 bytes and start with the
    // parameter-write request.
    auto writesIn = [](const std::vector<kwsim::TranscriptEntry>& transcript) {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& e : transcript)
            if (e.direction == kwsim::Direction::HostToSim && e.kind == kwsim::EntryKind::Frame && e.bytes.size() > 2 &&
                e.bytes[0] == REQ_WRITE_PARAMETER)
                out.push_back(e.bytes);
        return out;
    };
    // Waits up to 5 s for at least three writes, then requires exactly three.
    ASSERT_TRUE(sim.WaitFor([&](const std::vector<kwsim::TranscriptEntry>& t) { return writesIn(t).size() >= 3; }, 5s));
    EXPECT_EQ(writesIn(sim.Transcript()).size(), 3u);
    // The controller takes the value after the frame has reached it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Polls every 1 ms for up to 5 s, because the simulator applies a value only after its frame
    // arrives.
    while (sim.CurrentValue(7) != 43u && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(sim.CurrentValue(7), 43u);
    EXPECT_EQ(r.GetRawValue(0), 43u);
    // The link is closed before the simulator stops.
    comms.Close();
    sim.Stop();
}

} // namespace
