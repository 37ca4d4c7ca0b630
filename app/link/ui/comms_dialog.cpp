/*
 * Runs one exchange with the controller behind a small modal progress box and reports its outcome
 * once the box has closed. DoModal gives each run a fresh registered handle, makes it the link's
 * reply window through the context and starts the CCommsExchange. While the exchange runs,
 * HandleMessage feeds each message to it. The first state other than Running goes to EndExchange,
 * which gives back the reply window, records the outcome in m_result, m_cancelled and m_refused
 * and closes the box. m_operation must be set before DoModal, because the title, prompt and Cancel
 * button are filled from it on each run.
 */
#include "app/link/ui/comms_dialog.h"

#include "app/link/comms.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/numbers.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Looks a string up in the shared text table by id and converts it for Qt.
QString Text(int n) { return kw::ToQString(TextTable().GetText(n)); }

// What was not done when the operation's request was refused.
int RefusedText(int operation)
{
    // Operations without their own message fall back to the general refused-tasks text.
    switch (operation) {
    case COMMS_OP_CHANGE_PASSWORDS: return kTextPasswordsRefused;
    case COMMS_OP_SET_PARAMETERS: return kTextSaveRefused;
    case COMMS_OP_SET_ID: return kTextSetIdRefused;
    default: return kTextTasksRefused;
    }
}
} // namespace

// m_requests is built from the link before m_exchange, which receives it, so the header must keep
// m_requests declared ahead of m_exchange.
CCommsDialog::CCommsDialog(const LinkUiContext& context)
    : QDialog(context.parent), m_context(context), m_requests(context.comms),
      m_exchange(m_requests, context.config, context.settings)
{
    setProperty("kwHelpId", kExchangeHelpId);
    auto* layout = new QVBoxLayout(this);
    // The prompt and button are left without text here; OnInitDialog fills them on each run, once
    // m_operation is known.
    m_prompt = new QLabel(this);
    m_prompt->setObjectName("ctl_1035");
    m_prompt->setWordWrap(true);
    layout->addWidget(m_prompt);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName("ctl_2");
    // Cancel goes through reject, which may refuse to end the dialog.
    connect(m_cancel, &QPushButton::clicked, this, &CCommsDialog::reject);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
}

CCommsDialog::~CCommsDialog()
{
    // m_hwnd is zeroed at the end of every run, so this only acts on a dialog destroyed mid-run;
    // the reply window is cleared only if it is still this dialog's handle.
    if (m_hwnd) {
        if (m_context.comms.ReplyWindow() == m_hwnd) m_context.SetReplyWindow(0);
        kw::UnregisterWindow(m_hwnd);
    }
}

void CCommsDialog::OnInitDialog()
{
    const CommsOperationInfo& info = OperationInfo(m_operation);
    setWindowTitle(Text(info.titleText));
    m_prompt->setText(Text(info.promptText));
    // Hidden for a parameter save, which reject will not cancel anyway.
    m_cancel->setVisible(m_operation != COMMS_OP_SET_PARAMETERS);
    m_cancel->setText(Text(kTextCancel));
}

int CCommsDialog::DoModal()
{
    // A fresh handle per run: whatever was posted to an earlier run is dropped.
    if (m_hwnd) kw::UnregisterWindow(m_hwnd);
    // The reply window is set only after the fresh handle exists and the flags are reset, and
    // before Start, so replies to the first request reach this run.
    m_hwnd = kw::RegisterWindow(this);
    m_result = 0;
    m_cancelled = false;
    m_refused = false;
    m_exchange.SetOperation(m_operation);
    OnInitDialog();
    m_context.SetReplyWindow(m_hwnd);

    // Start can end the exchange at once (done, refused or failed); the box is then never shown
    // and EndExchange skips done().
    const ExchangeState started = m_exchange.Start();
    if (started != ExchangeState::Running) {
        EndExchange(started);
    } else {
        // Returns when EndExchange calls done().
        kw::RunModal(*this, kExchangeHelpId);
        // Answered without running (a test's responder): the exchange ends as a cancel.
        if (m_exchange.State() == ExchangeState::Running) {
            m_exchange.Cancel();
            EndExchange(ExchangeState::Cancelled);
        }
    }
    // Unregistered before Report, so messages arriving while the message boxes are up are dropped.
    kw::UnregisterWindow(m_hwnd);
    m_hwnd = 0;
    Report();
    return m_result;
}

void CCommsDialog::Report() const
{
    if (m_refused) kw::AfxMessageBox(TextTable().GetText(RefusedText(m_operation)));
    // Example: with three records held back the box reads the held-back text, a space and 3, plus
    // m_heldBackHow on a line of its own when set. Not shown after a link failure.
    if (m_operation == COMMS_OP_SET_PARAMETERS && m_exchange.HeldBack() > 0 &&
        m_exchange.State() != ExchangeState::Failed)
        kw::AfxMessageBox(kw::FormatC("%s %d", TextTable().GetText(kTextChangesHeldBack).c_str(),
                                      m_exchange.HeldBack()) +
                          (m_heldBackHow.empty() ? "" : "\n" + m_heldBackHow));
    if (m_exchange.ConfirmIdSet()) kw::AfxMessageBox(TextTable().GetText(kTextIdSetConfirmed));
}

void CCommsDialog::EndExchange(ExchangeState state)
{
    // Given back first, so no further replies are routed here while the outcome is recorded.
    m_context.SetReplyWindow(0);
    // A failure is passed on with the exchange's failure parameters to the main frame's handling.
    if (state == ExchangeState::Failed) {
        m_cancelled = false;
        m_context.CommsFailed(m_exchange.FailureWParam(), m_exchange.FailureLParam());
    } else if (state == ExchangeState::Refused) {
        m_cancelled = false;
        m_refused = true;
    } else {
        m_cancelled = state == ExchangeState::Cancelled;
    }
    // Only Done yields IDOK; cancel, refusal and failure all yield IDCANCEL, told apart by
    // m_cancelled and m_refused.
    m_result = state == ExchangeState::Done ? kw::IDOK : kw::IDCANCEL;
    if (isVisible()) done(m_result);
}

void CCommsDialog::reject()
{
    // A parameter save runs to its end or to a link failure.
    if (!m_exchange.Cancel()) return;
    // Not passing to QDialog::reject: the dialog closes only through EndExchange's done().
    EndExchange(ExchangeState::Cancelled);
}

kw::LRESULT CCommsDialog::HandleMessage(kw::Message& message)
{
    // Messages after the exchange has ended are ignored; the result is always 0.
    if (m_exchange.State() != ExchangeState::Running) return 0;
    const ExchangeState state = m_exchange.Handle(message);
    if (state != ExchangeState::Running) EndExchange(state);
    return 0;
}
