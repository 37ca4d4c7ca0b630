// CChangeToFactoryDlg (dialog 150): asks before a preset, low limit or high limit
// takes its factory value; shows the value that would replace it.
#pragma once

#include <QDialog>

#include <string>

class CParameter;
class QLabel;
class QPushButton;

class CChangeToFactoryDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 150;
    enum Kind : int { KIND_PRESET = 0, KIND_LOW_LIMIT = 1, KIND_HIGH_LIMIT = 2 };

    explicit CChangeToFactoryDlg(QWidget* parent);

    // IDOK or IDCANCEL; the texts come from m_valueText and m_kind.
    int DoModal();
    void OnInitDialog();

    std::string m_valueText;
    int m_kind = KIND_PRESET;

    QLabel* Prompt() const { return m_prompt; }
    QLabel* Value() const { return m_value; }

private:
    QLabel* m_prompt = nullptr;
    QLabel* m_value = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The grid's right click on a preset, low-limit or high-limit cell (columns 4 to 6):
// the dialog for the factory element of that column; on OK the factory value is
// copied over and marked changed. True when the value was changed.
bool ChangeToFactory(QWidget* parent, CParameter& record, int column);
