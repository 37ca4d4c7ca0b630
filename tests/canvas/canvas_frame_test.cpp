// The canvas bar and the drop button inside the real main frame: the bar's buttons
// through Expand Table and Contract, and what the mode toolbar's Graphic button
// offers and answers to anything dragged onto it.
#ifndef KW_UI_PICTURES
#define KW_UI_PICTURES KW_BUILD_DIR
#endif
#include "tests/ui/edit_fixture.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_bar.h"
#include "app/ui_base/drop_button.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>

#include <stdexcept>

using namespace ui_test;

namespace {

constexpr unsigned kBarButtons[] = {200, 201, 202, 203, 204, 205, 206};

class CanvasFrameTest : public EditFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EditFixture::SetUp());
        frame->show();
        Pump();
    }
    void Command(unsigned id) {
        frame->Commands().Action(id)->trigger();
        Pump();
    }
    // The seven buttons shown (or hidden) and File/New enabled (or greyed) together.
    ::testing::AssertionResult BarAllows(bool allowed) {
        for (unsigned id : kBarButtons) {
            if (frame->CanvasBar()->Button(id)->isVisible() != allowed)
                return ::testing::AssertionFailure() << "button " << id << " visible " << !allowed;
        }
        if (frame->Commands().Action(ID_FILE_NEW)->isEnabled() != allowed)
            return ::testing::AssertionFailure() << "File/New enabled " << !allowed;
        return ::testing::AssertionSuccess();
    }
};

TEST_F(CanvasFrameTest, TheBarFollowsExpandTableAndContractBothWays) {
    Connect();
    SetMode(UI_EDIT);
    SelectBranch(UI_EDIT, 0, 0);
    Pump();
    ASSERT_TRUE(frame->Canvas()->isVisible());
    EXPECT_TRUE(BarAllows(true));
    for (unsigned expand : {ID_EXPAND_TABLE, ID_EXPAND_FACTORY}) {
        SCOPED_TRACE(expand);
        Command(expand);
        EXPECT_FALSE(frame->Canvas()->isVisible());
        EXPECT_TRUE(BarAllows(false));
        Command(ID_EXPAND_CONTRACT);
        EXPECT_TRUE(frame->Canvas()->isVisible());
        EXPECT_TRUE(BarAllows(true));
    }
}

// A drag of `text` entering, moving over and dropping on a widget, as the platform sends it.
struct DragResult {
    bool enterAccepted = false;
    Qt::DropAction enterAction = Qt::IgnoreAction;
    bool moveAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

DragResult DragOnto(QWidget* target, const QByteArray& text) {
    QMimeData data;
    data.setData(QStringLiteral("text/plain"), text);
    const QPoint at = target->rect().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    DragResult r;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    r.enterAccepted = enter.isAccepted();
    r.enterAction = enter.dropAction();
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    r.moveAccepted = move.isAccepted();
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    r.dropAccepted = drop.isAccepted();
    r.dropAction = drop.dropAction();
    return r;
}

TEST_F(CanvasFrameTest, TheGraphicButtonOffersCopyAndTakesEveryDrop) {
    CDropButton* graphic = frame->Toolbar()->Button(8);
    ASSERT_TRUE(graphic->AcceptsDrops());
    // The Graphic command the drop runs is the grid's (tested with the grid); here it is counted.
    EXPECT_THROW(graphic->RegisterDropTarget({}), std::invalid_argument);
    int commands = 0;
    graphic->RegisterDropTarget([&] { ++commands; });
    const std::string marker = TextTable().GetText(49);
    struct Case {
        const char* what;
        QByteArray text;
        bool dropsAParameter;
    };
    const Case cases[] = {
        {"the grid's marker", QByteArray(marker.c_str()), true},
        {"the marker and a NUL", QByteArray(marker.c_str(), static_cast<int>(marker.size()) + 1), true},
        {"other text", QByteArray("Engine speed"), false},
        {"nothing", QByteArray(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_parameterDropped = false;
        commands = 0;
        const DragResult r = DragOnto(graphic, c.text);
        EXPECT_TRUE(r.enterAccepted);
        EXPECT_EQ(r.enterAction, Qt::CopyAction);
        EXPECT_TRUE(r.moveAccepted);
        EXPECT_TRUE(r.dropAccepted);
        EXPECT_EQ(r.dropAction, Qt::CopyAction);
        EXPECT_EQ(g_parameterDropped, c.dropsAParameter);
        EXPECT_EQ(commands, c.dropsAParameter ? 1 : 0);
        Pump();
    }
    graphic->RegisterDropTarget([this] { frame->GridFrame()->OnEditGraphic(); });
    g_parameterDropped = false;
    // A button whose target is not registered takes nothing.
    CDropButton* other = frame->Toolbar()->Button(3);
    ASSERT_FALSE(other->AcceptsDrops());
    const DragResult r = DragOnto(other, QByteArray(marker.c_str()));
    EXPECT_FALSE(r.dropAccepted);
    EXPECT_FALSE(g_parameterDropped);
}

} // namespace
