// CCommsDialog (dialog 143): the small modal progress box that runs one exchange
// with the controller. While it runs it is the link's reply window; its logic is
// CCommsExchange (exchange_logic.h). One object may run several operations one
// after another; each run gets a window handle of its own, so a message posted to
// an earlier run is never delivered to a later one.
#pragma once

#include "app/link/exchange_logic.h"
#include "app/link/ui/link_ui_context.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

class CCommsDialog : public QDialog, public kw::MessageTarget {
    Q_OBJECT
public:
    explicit CCommsDialog(const LinkUiContext& context);
    ~CCommsDialog() override;

    // Runs m_operation: IDOK when the exchange completed, IDCANCEL when it was
    // cancelled (m_cancelled TRUE) or failed (FALSE). A failure of the link goes
    // through the main frame's failure handling; a request of an operator's
    // exchange refused with an unknown status (m_refused TRUE) is reported here and
    // leaves the link connected. After a Save, the operator is told how many marked
    // records were held back as beyond his rights.
    int DoModal();

    kw::LRESULT HandleMessage(kw::Message& message) override;
    kw::HWND Handle() const { return m_hwnd; }

    int m_operation = COMMS_OP_FETCH_ID;
    bool m_cancelled = false;
    bool m_refused = false;
    // After a Save: a line added under the count of records held back, when not empty.
    std::string m_heldBackHow;

public slots:
    void reject() override;

private:
    void OnInitDialog();
    // The exchange ended: the reply window is given back and the dialog closes.
    void EndExchange(ExchangeState state);
    // What the operator is told once the dialog has closed.
    void Report() const;

    LinkUiContext m_context;
    CommsRequests m_requests;
    CCommsExchange m_exchange;
    QLabel* m_prompt = nullptr;
    QPushButton* m_cancel = nullptr;
    kw::HWND m_hwnd = 0;
    int m_result = 0;
};
