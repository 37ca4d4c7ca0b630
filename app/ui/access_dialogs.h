// The operator's access level and the controller's level passwords: the Access
// Levels dialog (level and bootstrap enable), Enter Password, Change Password and
// Set Password Levels, with the procedures that run them.
#pragma once

#include "app/link/ui/link_ui_context.h"
#include "app/model/parameter_set.h"  // kMaxAccessLevel

#include <QDialog>

#include <functional>
#include <string>

class CSettings;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

inline constexpr int kMaxPasswordLength = 20;

// The six level radios None, 1 .. 5 (controls 1026, 1027, 1028, 1029, 1073, 1030).
class CLevelRadios {
public:
    void Build(QWidget* parent, class QBoxLayout* layout);
    // Texts first .. first + 5 for None, 1 .. 5.
    void SetTexts(int firstText);
    int Level() const;
    void SetLevel(int level);
    QRadioButton* Radio(int level) const { return m_radios[level]; }

private:
    QButtonGroup* m_group = nullptr;
    QRadioButton* m_radios[kMaxAccessLevel + 1] = {};
};

// Dialog resource numbers.
inline constexpr int kAccessLevelsDialogId = 141;
inline constexpr int kEnterPasswordDialogId = 142;
inline constexpr int kChangePasswordDialogId = 144;
inline constexpr int kSetPasswordLevelsDialogId = 178;

class CAccessLevelsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = kAccessLevelsDialogId;

    explicit CAccessLevelsDlg(QWidget* parent);
    int DoModal();
    // Offline only the bootstrap box can change.
    void OnInitDialog(bool online);

    int m_bootstrapEnabled = 0;
    int m_level = 0;

private:
    QLabel* m_levelLabel = nullptr;
    QCheckBox* m_bootstrap = nullptr;
    CLevelRadios m_radios;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// A masked password box: nothing typed can be copied or dragged out of it.
QLineEdit* MakePasswordEdit(QWidget* parent);

// The two password dialogs: a prompt, a label and a masked box over OK/Cancel;
// OK takes the typed text into m_password.
class CPasswordBoxDlg : public QDialog {
    Q_OBJECT
public:
    std::string m_password;

protected:
    CPasswordBoxDlg(QWidget* parent, int helpId, int promptId, int labelId);

    QLabel* m_prompt = nullptr;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

class CEnterPasswordDlg : public CPasswordBoxDlg {
    Q_OBJECT
public:
    static constexpr int kDialogId = kEnterPasswordDialogId;
    static constexpr int kBootstrapPrompt = 5;

    explicit CEnterPasswordDlg(QWidget* parent);
    int DoModal();
    void OnInitDialog();

    int m_promptIndex = 0;  // 0 .. 4 for levels 1 .. 5, 5 for the bootstrap loader
};

class CChangePasswordDlg : public CPasswordBoxDlg {
    Q_OBJECT
public:
    static constexpr int kDialogId = kChangePasswordDialogId;

    explicit CChangePasswordDlg(QWidget* parent);
    int DoModal();
    void OnInitDialog();

    int m_levelIndex = 0;  // level - 1
};

class CSetPasswordLevelsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = kSetPasswordLevelsDialogId;

    explicit CSetPasswordLevelsDlg(QWidget* parent);
    // IDOK with m_level the chosen level, or IDCANCEL.
    int DoModal(int currentLevel);
    void OnInitDialog(int currentLevel);

    int m_level = -1;

private:
    QLabel* m_label = nullptr;
    CLevelRadios m_radios;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Access Levels with its OK rules: passwords for the bootstrap tick and for any
// level but None; the result stored in the settings. False when cancelled.
// `online` says whether the link is online; it is asked when the dialog opens and
// again after each dialog closes: the link may fail while one is open, and its
// disconnect resets the level.
bool RunAccessLevels(QWidget* parent, CSettings& settings, const std::function<bool()>& online);

// Password/Change: new passwords for the current level down to 1, sent together
// when one changed. A send that does not complete puts the old passwords back.
void ChangePasswords(const LinkUiContext& context);

// Set Password Levels: the chosen level, or -1 when cancelled.
int ChooseBranchLevel(QWidget* parent, int currentLevel);
