// The option dialogs (debug, comm port, sound, viewer path, alarm printing) and the
// two print-choice dialogs. Each takes its captions from the text table and starts
// from the values its caller puts in; the caller applies and saves them on OK.
#pragma once

#include <QDialog>

#include <string>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QRadioButton;

// Runs modally through the program's dialog seam; kw::IDOK or kw::IDCANCEL.
class COptionDialog : public QDialog {
    Q_OBJECT
public:
    COptionDialog(QWidget* parent, int resourceId, int titleText);
    int DoModal();
    int ResourceId() const { return m_resourceId; }

protected:
    // Adds the OK and Cancel buttons (texts 83 and 84) below what the dialog holds.
    void AddButtons();
    // Called by OK: false keeps the dialog open.
    virtual bool Validate() { return true; }
    // Called once OK is accepted: copies the controls into the values.
    virtual void Exchange() {}

private:
    int m_resourceId;
};

class CDebugSettingsDlg : public COptionDialog {
    Q_OBJECT
public:
    static constexpr int kId = 133;
    explicit CDebugSettingsDlg(QWidget* parent, int enabled, unsigned level);
    int m_enabled;
    unsigned m_level;

protected:
    bool Validate() override;
    void Exchange() override;

private:
    QCheckBox* m_check;
    QLineEdit* m_edit;
};

// The four serial ports; each button names the device that port opens here.
class CCommPortDlg : public COptionDialog {
    Q_OBJECT
public:
    static constexpr int kId = 137;
    CCommPortDlg(QWidget* parent, int port);
    // 1 to 4 after OK: the checked button, 4 when none is checked.
    int m_port;

protected:
    void Exchange() override;

private:
    QRadioButton* m_buttons[4];
};

class CSoundDlg : public COptionDialog {
    Q_OBJECT
public:
    static constexpr int kId = 140;
    CSoundDlg(QWidget* parent, int enabled);
    int m_enabled;

protected:
    void Exchange() override;

private:
    QCheckBox* m_check;
};

// The help viewer: empty (no viewer) or a path naming an executable file.
class CViewerPathDlg : public COptionDialog {
    Q_OBJECT
public:
    static constexpr int kId = 147;
    static constexpr int kMaxPath = 255;
    CViewerPathDlg(QWidget* parent, const std::string& path);
    std::string m_path;
    void OnBrowse();

protected:
    bool Validate() override;
    void Exchange() override;

private:
    QLineEdit* m_edit;
};

class CAlarmOptionsDlg : public COptionDialog {
    Q_OBJECT
public:
    static constexpr int kId = 148;
    CAlarmOptionsDlg(QWidget* parent, int printOnReceipt, int pageLength, int portIndex);
    int m_printOnReceipt;
    int m_pageLength;
    int m_portIndex;

protected:
    bool Validate() override;
    void Exchange() override;

private:
    QCheckBox* m_check;
    QLineEdit* m_edit;
    QRadioButton* m_buttons[4];
};

class CPrintChoiceDlg : public COptionDialog {
    Q_OBJECT
public:
    static constexpr int kId = 139;
    // `canvasPrintable`: whether the third choice (the canvas, outside Alarm mode) can print.
    CPrintChoiceDlg(QWidget* parent, int mode, bool canvasPrintable);
    int m_choice = -1;
    QRadioButton* Button(int i) const { return m_buttons[i]; }

protected:
    void Exchange() override;

private:
    QRadioButton* m_buttons[3];
};

class CAlarmLogPrintDlg : public COptionDialog {
    Q_OBJECT
public:
    static constexpr int kId = 157;
    explicit CAlarmLogPrintDlg(QWidget* parent);
    int m_choice = 0;

protected:
    void Exchange() override;

private:
    QRadioButton* m_buttons[2];
};
