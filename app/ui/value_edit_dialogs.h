// The four small dialogs through which the grid changes one value of one record:
// Edit Numeric (numbers and access levels), Edit state (state records), Warning
// (confirms a change to a critical or run-time record) and Run time edit (steps a
// run-time record's current value, each step written to the controller at once).
// None of them validates: the grid hands their text to CParameter::SetValueFromText.
#pragma once

#include "app/link/exchange_logic.h"
#include "app/link/ui/link_ui_context.h"
#include "platform/core/messages.h"

#include <QDialog>

#include <string>

class CParameter;
class CStateMap;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Dialog resource numbers.
inline constexpr int kEditNumericDialogId = 151;
inline constexpr int kEditStateDialogId = 152;
inline constexpr int kWarningDialogId = 153;
inline constexpr int kRunTimeEditDialogId = 154;

class CEditNumericDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = kEditNumericDialogId;
    static constexpr int kMaxText = 15;

    explicit CEditNumericDlg(QWidget* parent);
    // IDOK (m_valueText holds the typed text) or IDCANCEL.
    int DoModal();
    void OnInitDialog();

    int m_markIndex = 0;  // the element edited, or 4 for the access level
    std::string m_itemText;
    std::string m_valueText;

private:
    QLabel* m_prompt = nullptr;
    QLineEdit* m_value = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

class CEditStateDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = kEditStateDialogId;

    explicit CEditStateDlg(QWidget* parent);
    // IDOK (m_valueText the chosen state text, empty when none was chosen) or IDCANCEL.
    int DoModal();
    void OnInitDialog();

    std::string m_valueText;
    std::string m_itemText;
    int m_markIndex = 0;
    const CStateMap* m_stateMap = nullptr;
    int m_selected = -1;

private:
    void OnOK();

    QLabel* m_prompt = nullptr;
    QComboBox* m_states = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

class CWarningDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = kWarningDialogId;
    static constexpr int kMaxMessage = 256;

    explicit CWarningDlg(QWidget* parent);
    // IDOK: go on; IDCANCEL: leave the value alone.
    int DoModal();
    void OnInitDialog();

    std::string m_itemText;
    std::string m_message;

private:
    QLabel* m_item = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// While open it is the link's reply window: each step queues one write of the
// whole record, and the value box follows only the controller's acknowledgements.
// A step whose write Save would hold back is not taken and sends nothing.
// A link failure goes to the main frame's failure handling and closes the dialog.
class CRunTimeEditDlg : public QDialog, public kw::MessageTarget {
    Q_OBJECT
public:
    static constexpr int kDialogId = kRunTimeEditDialogId;

    CRunTimeEditDlg(const LinkUiContext& context, CParameter& record);
    ~CRunTimeEditDlg() override;

    // IDOK after Done, IDCANCEL after a link failure or any other way of closing.
    int DoModal();
    void OnInitDialog();
    kw::HWND Handle() const { return m_hwnd; }
    kw::LRESULT HandleMessage(kw::Message& message) override;

    CParameter* m_record;
    std::string m_name;

public slots:
    void reject() override;

private:
    void OnStep(int kind);
    void OnParamSetAck();
    void OnCommsFailed(kw::WPARAM wParam, kw::LPARAM lParam);
    void GiveBackReplyWindow();

    LinkUiContext m_context;
    QLabel* m_prompt = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_value = nullptr;
    QPushButton* m_done = nullptr;
    QPushButton* m_steps[6] = {};
    kw::HWND m_hwnd = 0;
    bool m_failed = false;
    CHeldBackNotice m_heldBack{"Run time edit"};
};
