// The small dialogs around the controller's identity: Set ID (179), Embedded Info
// (146), the software-version check (176) and the modeless wait box (177). Each
// keeps its resource number as its help id (property "kwHelpId"); controls carry
// their numbers as object names ("ctl_<id>").
#pragma once

#include <QDialog>

#include <string>

class CContractConfig;
class QLabel;
class QLineEdit;

inline constexpr int kSetIdDialogId = 179;
inline constexpr int kEmbeddedInfoDialogId = 146;
inline constexpr int kVersionCheckDialogId = 176;
inline constexpr int kWaitDialogId = 177;
inline constexpr int kIdentityTextLength = 16;

class CSetIdDlg : public QDialog {
    Q_OBJECT
public:
    CSetIdDlg(QWidget* parent, const CContractConfig& config);
    // IDOK when the operator chose Set.
    int DoModal();

    std::string m_serialNumber;  // at most 16 characters after Set
    std::string m_contractId;

public slots:
    void accept() override;

private:
    QLineEdit* m_serialEdit = nullptr;
    QLineEdit* m_contractEdit = nullptr;
};

class CEmbeddedInfoDlg : public QDialog {
    Q_OBJECT
public:
    CEmbeddedInfoDlg(QWidget* parent, const CContractConfig& config);
    int DoModal();
};

// Ends only with its OK button (the choice of the bootstrap loader): Escape and the
// close command do nothing.
class CVersionCheckDlg : public QDialog {
    Q_OBJECT
public:
    CVersionCheckDlg(QWidget* parent, const CContractConfig& config);
    int DoModal();

public slots:
    void reject() override;
};

// Modeless: shown while the contract loads, then closed; it deletes itself once closed.
class CWaitDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWaitDlg(QWidget* parent);
    // Creates, centres on the full-screen work area and shows the box.
    static CWaitDlg* Show(QWidget* parent);
    // Closes the window; the object deletes itself afterwards.
    void Destroy();
};
