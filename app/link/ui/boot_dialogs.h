// The firmware load's two dialogs: the hardware-type choice (134) and the bootstrap
// dialog (136), which shows the load's progress and the message boxes of its outcomes
// while CBootLoader (boot_loader.h) runs the steps on the messages the link posts to it.
#pragma once

#include "app/link/boot_loader.h"
#include "app/link/ui/link_ui_context.h"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QListWidget;
class QProgressBar;

inline constexpr int kBootTypeDialogId = 134;
inline constexpr int kBootstrapDialogId = 136;
inline constexpr const char* kBootInfoFileName = "BOOTINFO.TXT";

class CBootTypeDlg : public QDialog {
    Q_OBJECT
public:
    // Lists the hardware types of BOOTINFO.TXT in `workFolder`.
    CBootTypeDlg(QWidget* parent, std::filesystem::path workFolder);
    // IDOK with m_typeName set; IDCANCEL, also when BOOTINFO.TXT cannot be read.
    int DoModal();

    std::string m_typeName;

public slots:
    void accept() override;

private:
    bool OnInitDialog();

    std::filesystem::path m_workFolder;
    QListWidget* m_list = nullptr;
};

class CBootstrapDlg : public QDialog, public kw::MessageTarget, private BootView {
    Q_OBJECT
public:
    CBootstrapDlg(const LinkUiContext& context, int hardwareId, std::string bootInfoLine,
                  std::filesystem::path programFile);
    ~CBootstrapDlg() override;

    // Runs the load; always IDCANCEL, after the port has been reopened.
    int DoModal();

    kw::LRESULT HandleMessage(kw::Message& message) override;
    kw::HWND Handle() const { return m_hwnd; }
    const CBootLoader& Loader() const { return *m_loader; }

public slots:
    void reject() override;

private:
    void SetStatus(const std::string& text) override;
    void SetProgressRange(std::uint32_t range) override;
    void SetProgress(std::uint32_t position) override;
    void Pump() override;
    // Shows the outcome's message boxes; closes the window when the load is over.
    void Show(const BootOutcome& outcome);

    LinkUiContext m_context;
    std::unique_ptr<CBootLoader> m_loader;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    kw::HWND m_hwnd = 0;
};
