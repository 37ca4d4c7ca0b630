/*
 * Builds the modal value-edit dialogs: a numeric text entry, a state chooser, a warning
 * confirmation and a run-time stepping dialog. For each one, the caller sets its fields, then
 * DoModal fills the widgets through OnInitDialog, runs the dialog and maps any result other than
 * OK to cancel. The run-time dialog registers itself as the link's reply window for the length of
 * its run. It writes each step to the controller and refreshes its value from acknowledgements
 * that arrive through HandleMessage. A comms failure ends it as cancelled, and every way out hands
 * the reply window back.
 */
#include "app/ui/value_edit_dialogs.h"

#include "app/ui/dialog_parts.h"

#include "app/link/comms.h"
#include "app/link/link_messages.h"
#include "app/model/edit_info.h"
#include "app/model/parameter.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/modal.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using dialog_parts::Text;

// Only the dialog's own default button answers Enter.
QPushButton* Button(QWidget* parent, int id) {
    auto* b = dialog_parts::Button(parent, id);
    b->setAutoDefault(false);
    return b;
}

// Labels wrap long prompts rather than widening the dialog.
QLabel* Static(QWidget* parent, int id) {
    auto* l = dialog_parts::Static(parent, id);
    l->setWordWrap(true);
    return l;
}

// The shared helper's OK and Cancel buttons lose auto-default as well.
void AddOkCancel(QWidget* dlg, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel) {
    dialog_parts::AddOkCancel(dlg, layout, ok, cancel);
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
}

// The prompt text of an element: elements 0 to 3 have texts of their own.
int ElementText(int first, int markIndex) {
    // With first as the base, markIndex 2 gives first + 2, while -1 or 5 gives first.
    return first + (markIndex >= 0 && markIndex <= 3 ? markIndex : 0);
}
} // namespace

// ---------------------------------------------------------------- Edit Numeric

CEditNumericDlg::CEditNumericDlg(QWidget* parent) : QDialog(parent) {
    setProperty("kwHelpId", kEditNumericDialogId);
    auto* layout = new QVBoxLayout(this);
    m_prompt = Static(this, 1045);
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("ctl_1034"));
    m_value->setMaxLength(kMaxText);
    layout->addWidget(m_prompt);
    layout->addWidget(m_value);
    AddOkCancel(this, layout, m_ok, m_cancel);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // The text is kept only on OK; Cancel leaves m_valueText as it was set.
        m_valueText = kw::FromQString(m_value->text());
        done(kw::IDOK);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(kw::IDCANCEL); });
}

void CEditNumericDlg::OnInitDialog() {
    setWindowTitle(Text(kTextNumericCaption));
    // Mark index 4 has its own level prompt; every other index goes through ElementText.
    const int prompt = m_markIndex == 4 ? kTextLevelPrompt : ElementText(kTextNumericPrompt, m_markIndex);
    m_prompt->setText(Text(prompt) + QStringLiteral("\n") + kw::ToQString(m_itemText));
    m_value->setText(kw::ToQString(m_valueText));
    // Selecting the whole value lets typing replace it.
    m_value->selectAll();
    m_value->setFocus();
    m_ok->setText(Text(kTextOk));
    // Cancel shows the Select Only text, but it still returns IDCANCEL.
    m_cancel->setText(Text(kTextSelectOnly));
}

int CEditNumericDlg::DoModal() {
    OnInitDialog();
    // Any other result, such as closing the window, counts as cancel.
    return kw::RunModal(*this, kEditNumericDialogId) == kw::IDOK ? kw::IDOK : kw::IDCANCEL;
}

// ---------------------------------------------------------------- Edit state

CEditStateDlg::CEditStateDlg(QWidget* parent) : QDialog(parent) {
    setProperty("kwHelpId", kEditStateDialogId);
    auto* layout = new QVBoxLayout(this);
    m_prompt = Static(this, 1045);
    m_states = new QComboBox(this);
    m_states->setObjectName(QStringLiteral("ctl_1058"));
    m_states->setEditable(false);
    layout->addWidget(m_prompt);
    layout->addWidget(m_states);
    AddOkCancel(this, layout, m_ok, m_cancel);
    connect(m_ok, &QPushButton::clicked, this, &CEditStateDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(kw::IDCANCEL); });
}

void CEditStateDlg::OnInitDialog() {
    setWindowTitle(Text(kTextStateCaption));
    m_prompt->setText(Text(ElementText(kTextStatePrompt, m_markIndex)) + QStringLiteral("\n") +
                      kw::ToQString(m_itemText));
    m_ok->setText(Text(kTextOk));
    m_cancel->setText(Text(kTextSelectOnly));
    // Items keep the map's order. The first whose text equals the current value is selected; if
    // none matches, the index stays -1 and nothing is shown as chosen.
    m_states->clear();
    m_selected = -1;
    if (m_stateMap) {
        for (const auto& [value, text] : *m_stateMap) {
            if (m_selected < 0 && text == m_valueText) m_selected = m_states->count();
            m_states->addItem(kw::ToQString(text));
        }
    }
    m_states->setCurrentIndex(m_selected);
}

void CEditStateDlg::OnOK() {
    m_selected = m_states->currentIndex();
    // Nothing chosen gives an empty text, which SetValueFromText refuses.
    m_valueText = m_selected >= 0 ? kw::FromQString(m_states->itemText(m_selected)) : std::string();
    done(kw::IDOK);
}

int CEditStateDlg::DoModal() {
    OnInitDialog();
    return kw::RunModal(*this, kEditStateDialogId) == kw::IDOK ? kw::IDOK : kw::IDCANCEL;
}

// ---------------------------------------------------------------- Warning

CWarningDlg::CWarningDlg(QWidget* parent) : QDialog(parent) {
    setProperty("kwHelpId", kWarningDialogId);
    auto* layout = new QVBoxLayout(this);
    m_item = Static(this, 1067);
    m_text = Static(this, 1045);
    layout->addWidget(m_item);
    layout->addWidget(m_text);
    AddOkCancel(this, layout, m_ok, m_cancel);
    connect(m_ok, &QPushButton::clicked, this, [this] { done(kw::IDOK); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(kw::IDCANCEL); });
}

void CWarningDlg::OnInitDialog() {
    setWindowTitle(Text(kTextWarningCaption));
    m_item->setText(kw::ToQString(m_itemText));
    // Only the message's first kMaxMessage bytes are shown.
    m_text->setText(kw::ToQString(m_message.substr(0, kMaxMessage)));
    m_ok->setText(Text(kTextOk));
    m_cancel->setText(Text(kTextCancel));
}

int CWarningDlg::DoModal() {
    OnInitDialog();
    return kw::RunModal(*this, kWarningDialogId) == kw::IDOK ? kw::IDOK : kw::IDCANCEL;
}

// ---------------------------------------------------------------- Run time edit

namespace {
// Each button's kind goes to StepValue, from -3 to +3: the sign gives the direction.
struct StepButtonDef { int id; const char* label; int kind; };
constexpr StepButtonDef kStepButtons[6] = {
    {1064, "<<<", -3}, {1065, "<<", -2}, {1066, "<", -1}, {1061, ">", +1}, {1062, ">>", +2}, {1063, ">>>", +3},
};
} // namespace

CRunTimeEditDlg::CRunTimeEditDlg(const LinkUiContext& context, CParameter& record)
    : QDialog(context.parent), m_record(&record), m_context(context) {
    setProperty("kwHelpId", kRunTimeEditDialogId);
    auto* layout = new QVBoxLayout(this);
    m_nameLabel = Static(this, 1067);
    m_prompt = Static(this, 1045);
    layout->addWidget(m_nameLabel);
    layout->addWidget(m_prompt);
    auto* row = new QHBoxLayout;
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("ctl_1034"));
    m_value->setReadOnly(true);
    m_value->setAlignment(Qt::AlignCenter);
    // Wide enough for about fourteen digits.
    m_value->setMinimumWidth(m_value->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 14);
    for (int i = 0; i < 6; ++i) {
        m_steps[i] = Button(this, kStepButtons[i].id);
        m_steps[i]->setText(QString::fromLatin1(kStepButtons[i].label));
        const int kind = kStepButtons[i].kind;
        connect(m_steps[i], &QPushButton::clicked, this, [this, kind] { OnStep(kind); });
        // Puts the value field between the three down buttons and the three up buttons.
        if (i == 3) row->addWidget(m_value);
        row->addWidget(m_steps[i]);
    }
    layout->addLayout(row);
    m_done = Button(this, 1);
    // Unlike the other buttons, Done answers Enter.
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_done);
    layout->addLayout(bottom);
    connect(m_done, &QPushButton::clicked, this, [this] {
        GiveBackReplyWindow();
        done(kw::IDOK);
    });
}

// Covers a dialog destroyed without going through DoModal's own clean-up.
CRunTimeEditDlg::~CRunTimeEditDlg() {
    GiveBackReplyWindow();
    if (m_hwnd) kw::UnregisterWindow(m_hwnd);
}

void CRunTimeEditDlg::OnInitDialog() {
    setWindowTitle(Text(kTextRunTimeCaption));
    m_prompt->setText(Text(kTextRunTimePrompt));
    m_nameLabel->setText(kw::ToQString(m_name));
    m_value->setText(kw::ToQString(m_record->FormatValue(VE_CURRENT)));
    m_done->setText(Text(kTextDone));
    adjustSize();
    // At the screen's left edge, at the height where the dialog would open: the
    // move comes before the first show, so that height must be worked out first.
    adjustPosition(parentWidget());
    move(0, y());
}

void CRunTimeEditDlg::GiveBackReplyWindow() {
    // Clears the reply window only while it is still this dialog's, so a later owner keeps it.
    if (m_hwnd && m_context.comms.ReplyWindow() == m_hwnd) m_context.SetReplyWindow(0);
}

int CRunTimeEditDlg::DoModal() {
    // Each run gets a fresh registration.
    if (m_hwnd) kw::UnregisterWindow(m_hwnd);
    m_hwnd = kw::RegisterWindow(this);
    // Cleared so that a new run can step again after an earlier failure.
    m_failed = false;
    m_context.SetReplyWindow(m_hwnd);
    OnInitDialog();
    const int result = kw::RunModal(*this, kRunTimeEditDialogId);
    GiveBackReplyWindow();
    // Replies still on their way find no window and are dropped.
    kw::UnregisterWindow(m_hwnd);
    m_hwnd = 0;
    // A failure during the run always gives cancel.
    return !m_failed && result == kw::IDOK ? kw::IDOK : kw::IDCANCEL;
}

void CRunTimeEditDlg::OnStep(int kind) {
    if (m_failed) return;
    // The step is checked on the record as it would be written; held back, the
    // record keeps its value and its marks, and Save holds it back the same way.
    CParameter stepped = *m_record;
    stepped.StepValue(VE_CURRENT, kind);
    // Check returns true to hold the step back; its message, if it has one, is shown once.
    if (m_heldBack.Check(stepped, g_editInfoMap, m_context.settings)) {
        if (const std::string message = m_heldBack.TakeMessage(); !message.empty())
            kw::AfxMessageBox(message, kw::MB_OK);
        return;
    }
    // Only a step that passes is applied to the record and written. A write that fails is handled
    // as a comms failure with zero arguments.
    m_record->StepValue(VE_CURRENT, kind);
    if (!m_context.comms.WriteParameter(*m_record)) OnCommsFailed(0, 0);
}

void CRunTimeEditDlg::OnParamSetAck() {
    m_value->setText(kw::ToQString(m_record->FormatValue(VE_CURRENT)));
    // The map keeps matching what the controller now holds.
    if (g_editInfoMap.Find(m_record->m_number)) g_editInfoMap.SetAt(m_record->m_number, m_record->GetEditInfo());
}

void CRunTimeEditDlg::OnCommsFailed(kw::WPARAM wParam, kw::LPARAM lParam) {
    // Several queued writes may fail one after another: only the first counts.
    if (m_failed) return;
    m_failed = true;
    GiveBackReplyWindow();
    // A step the controller answered with an unknown status: the link is sound.
    if (lParam == COMMS_FAILED_UNKNOWN_STATUS) kw::AfxMessageBox(TextTable().GetText(kTextRunTimeRefused));
    else m_context.CommsFailed(wParam, lParam);
    done(kw::IDCANCEL);
}

kw::LRESULT CRunTimeEditDlg::HandleMessage(kw::Message& message) {
    // Once the link has failed, later messages are ignored.
    if (m_failed) return 0;
    if (message.msg == WM_PARAM_SET_ACK) OnParamSetAck();
    else if (message.msg == WM_COMMS_FAILED) OnCommsFailed(message.wParam, message.lParam);
    return 0;
}

// Escape or closing the window also hands back the reply window.
void CRunTimeEditDlg::reject() {
    GiveBackReplyWindow();
    QDialog::reject();
}
