/*
 * Builds the toolbar's eleven buttons from one table of text ids and log lines, indexed like the
 * buttons. A click logs that button's line and passes its index to the main frame; the Graphic
 * button also takes drops from the grid. ShowModeButtons chooses which command buttons a mode
 * shows, always alongside the three mode buttons. An event filter on every button supplies the
 * tool tip and the frame's hint, and clears the hint when the pointer leaves.
 */
#include "app/ui/mode_toolbar.h"

#include "app/model/debug_log.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/grid_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui_base/drop_button.h"
#include "app/ui_base/ui_mode.h"
#include "platform/gui/codec.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// One entry per button: text ids for its caption, tool tip and frame hint, and the line logged on
// a click.
struct ButtonDef {
    int label;
    int toolTip;
    int hint;
    const char* logLine;
};

// Entry i belongs to button index i and control id kFirstId + i; ShowModeButtons picks buttons by
// these indexes.
const ButtonDef kDefs[CModeToolbar::kButtons] = {
    {kTextEditButton, kTextEditButtonTip, kTextEditButtonHint, "Edit mode toolbar button pressed"},
    {kTextDisplayButton, kTextDisplayButtonTip, kTextDisplayButtonHint, "Display mode toolbar button pressed"},
    {kTextAlarmButton, kTextAlarmButtonTip, kTextAlarmButtonHint, "Alarm mode toolbar button pressed"},
    {kTextSaveButton, kTextSaveButtonTip, kTextSaveButtonHint, "Save toolbar button pressed"},
    {kTextRetrieveButton, kTextRetrieveButtonTip, kTextRetrieveButtonHint, "Retrieve toolbar button pressed"},
    {kTextPresetButton, kTextPresetButtonTip, kTextPresetButtonHint, "Preset toolbar button pressed"},
    {kTextSelectAllButton, kTextSelectAllButtonTip, kTextSelectAllButtonHint, "SelectAll toolbar button pressed"},
    {kTextUnselectAllButton, kTextUnselectAllButtonTip, kTextUnselectAllButtonHint, "UnSelectAll toolbar button pressed"},
    {kTextGraphicButton, kTextGraphicButtonTip, kTextGraphicButtonHint, "Graphic toolbar button pressed"},
    {kTextResetButton, kTextResetButtonTip, kTextResetButtonHint, "Reset toolbar button pressed"},
    {kTextResetListButton, kTextResetListButtonTip, kTextResetListButtonHint, "Reset list toolbar button pressed"},
};

} // namespace


CModeToolbar::CModeToolbar(QWidget* parent, CMainFrame& frame, int width, int height, int bw, int bh)
    : QWidget(parent), m_frame(frame) {
    setObjectName(QStringLiteral("Toolbar"));
    resize(width, height);
    const int w = width;
    // Buttons 0..2 form the left column, 3..5 sit two button widths from the right edge, and 6..10
    // sit at the right edge. Example: w 300 and bw 60 put 3..5 at x 180 and 6..10 at x 240.
    // Buttons 9 and 10 share the places of 8 and 7, and ShowModeButtons never shows them together
    // with those.
    const int left[kButtons] = {0, 0, 0, w - 2 * bw, w - 2 * bw, w - 2 * bw, w - bw, w - bw, w - bw, w - bw, w - bw};
    const int top[kButtons] = {0, bh, 2 * bh, 0, bh, 2 * bh, 0, bh, 2 * bh, 2 * bh, bh};
    for (int i = 0; i < kButtons; ++i) {
        auto* button = new CDropButton(kFirstId + i, kw::ToQString(TextTable().GetText(kDefs[i].label)), bh, this);
        button->setGeometry(left[i], top[i], bw, bh);
        // Only the mode buttons are visible at first; the ShowModeButtons call at the end sets the
        // real set.
        button->setVisible(i < 3);
        button->raise();
        // The filter is what delivers tool tips and hints for each button.
        button->installEventFilter(this);
        QObject::connect(button, &QPushButton::clicked, this, [this, i] { OnButton(i); });
        m_buttons[static_cast<size_t>(i)] = button;
    }
    // Only the Graphic button takes parameters dragged from the grid.
    m_buttons[8]->RegisterDropTarget([this] { m_frame.GridFrame()->OnEditGraphic(); });
    ShowModeButtons(CurrentModeIndex());
}

void CModeToolbar::ShowModeButtons(int mode) {
    // Everything is hidden first so the previous mode's buttons go away; an unknown mode shows
    // only the three mode buttons.
    for (CDropButton* b : m_buttons) b->hide();
    switch (mode) {
    case UI_EDIT:
        for (int i = 3; i <= 8; ++i) m_buttons[static_cast<size_t>(i)]->show();
        break;
    case UI_DISPLAY:
        m_buttons[8]->show();
        break;
    case UI_ALARM:
        m_buttons[9]->show();
        m_buttons[10]->show();
        break;
    default:
        break;
    }
    for (int i = 0; i < 3; ++i) m_buttons[static_cast<size_t>(i)]->show();
    for (CDropButton* b : m_buttons) b->update();
}

void CModeToolbar::OnButton(int index) {
    // Out-of-range indexes are dropped without logging.
    if (index < 0 || index >= kButtons) return;
    kw::Log(DBG_COMMANDS, kDefs[index].logLine);
    m_frame.OnToolbarButton(index);
}

std::string CModeToolbar::OnToolTipNeedText(int id) {
    const int index = id - kFirstId;
    if (index < 0 || index >= kButtons) return {};
    std::string tip = TextTable().GetText(kDefs[index].toolTip);
    // Tips longer than kToolTipMax (79) characters are cut to 79.
    if (tip.size() > static_cast<size_t>(kToolTipMax)) tip.resize(kToolTipMax);
    // Asking for the tip also shows the hint in the frame.
    m_frame.ShowHint(TextTable().GetText(kDefs[index].hint));
    return tip;
}

void CModeToolbar::OnToolTipPop() {
    m_frame.ShowHint(std::string());
}

bool CModeToolbar::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<CDropButton*>(watched);
    // Events of any other watched object go to the default filter.
    if (!button) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ToolTip) {
        // The contract's TOOLTIPS 0: no tip, and so no hint either.
        if (!m_frame.ToolTipsEnabled()) return true;
        const std::string tip = OnToolTipNeedText(button->Id());
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), kw::ToQString(tip), button);
        // Returning true keeps Qt from handling the tool tip event itself.
        return true;
    }
    if (event->type() == QEvent::Leave) {
        QToolTip::hideText();
        // The Leave event is not consumed; after the hint is cleared it still reaches the default
        // filter.
        OnToolTipPop();
    }
    return QWidget::eventFilter(watched, event);
}

void CModeToolbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(192, 192, 192));
}
