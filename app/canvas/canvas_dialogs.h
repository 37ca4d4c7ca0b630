// The canvas name dialog: the name of a new canvas, or a canvas's new name.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;
class QLabel;
class QPushButton;

class CNewCanvasDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 173;
    static constexpr int kMaxNameLength = 32;

    // `newForm`: 1 a new canvas, 0 a new name for the open one.
    CNewCanvasDlg(int newForm, QWidget* parent = nullptr);

    // Runs the dialog; the name as typed on OK, nothing on Cancel.
    std::optional<std::string> Ask();

    int m_newForm;
    std::string m_name;

private:
    QLineEdit* m_edit;
    QLabel* m_prompt;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
