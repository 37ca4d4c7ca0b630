/*
 * Implements the two firmware-load dialogs. CBootTypeDlg reads BOOTINFO.TXT from the work folder
 * and returns the chosen hardware-type name. CBootstrapDlg builds a CBootLoader from the link
 * settings and hooks into the UI context, registers itself as a message target so the link's posts
 * reach HandleMessage, and forwards each message to the loader. It shows every outcome's notices
 * as message boxes and closes once the loader reports the load ended.
 */
#include "app/link/ui/boot_dialogs.h"

#include "app/link/boot_files.h"
#include "app/link/comms.h"
#include "app/model/contract_config.h"
#include "app/model/debug_log.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/paths.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/modal.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString Text(int n) { return kw::ToQString(TextTable().GetText(n)); }
} // namespace

// ---- Hardware type

CBootTypeDlg::CBootTypeDlg(QWidget* parent, std::filesystem::path workFolder)
    : QDialog(parent), m_workFolder(std::move(workFolder))
{
    setProperty("kwHelpId", kBootTypeDialogId);
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(Text(kTextBootTypePrompt), this);
    prompt->setObjectName("ctl_1005");
    layout->addWidget(prompt);
    m_list = new QListWidget(this);
    m_list->setObjectName("ctl_1007");
    // The list is sorted, so names show alphabetically whatever their order in the file.
    m_list->setSortingEnabled(true);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A double-click goes through the overridden accept, so m_typeName is set just as with OK.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    layout->addWidget(m_list);
    auto* box = new QDialogButtonBox(this);
    auto* ok = box->addButton(Text(kTextBootTypeOk), QDialogButtonBox::AcceptRole);
    ok->setObjectName("ctl_1");
    auto* cancel = box->addButton(Text(kTextBootTypeCancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName("ctl_2");
    connect(ok, &QPushButton::clicked, this, &CBootTypeDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CBootTypeDlg::reject);
    layout->addWidget(box);
    setWindowTitle(Text(kTextBootTypeCaption));
}

bool CBootTypeDlg::OnInitDialog()
{
    // When the file cannot be read, the dialog is never shown and DoModal returns IDCANCEL.
    const auto text = ReadBoundedFile(m_workFolder / kBootInfoFileName, kMaxBootFileSize);
    if (!text) {
        kw::Log(DBG_START_STOP, "Unable to open  BOOTINFO.TXT");
        kw::AfxMessageBox(TextTable().GetText(kTextBootInfoMissing));
        return false;
    }
    // Clearing first keeps a second DoModal from listing each name twice.
    m_list->clear();
    for (const std::string& name : BootTypeNames(*text)) m_list->addItem(kw::ToQString(name));
    return true;
}

int CBootTypeDlg::DoModal()
{
    if (!OnInitDialog()) return kw::IDCANCEL;
    return kw::RunModal(*this, kBootTypeDialogId);
}

void CBootTypeDlg::accept()
{
    QListWidgetItem* item = m_list->currentItem();
    // With no current item the dialog still accepts, with an empty name.
    m_typeName = item ? kw::FromQString(item->text()) : std::string();
    QDialog::accept();
}

// ---- Bootstrap

CBootstrapDlg::CBootstrapDlg(const LinkUiContext& context, int hardwareId, std::string bootInfoLine,
                             std::filesystem::path programFile)
    : QDialog(context.parent), m_context(context)
{
    setProperty("kwHelpId", kBootstrapDialogId);
    setWindowTitle("Bootstrap loader");
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_status->setObjectName("ctl_1008");
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("ctl_1009");
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    auto* box = new QDialogButtonBox(this);
    auto* cancel = box->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("ctl_2");
    connect(cancel, &QPushButton::clicked, this, &CBootstrapDlg::reject);
    layout->addWidget(box);

    // These lambdas capture this. m_loader is declared after m_context, so it is destroyed first
    // and cannot call into a context that is already gone.
    BootHooks hooks;
    hooks.setReplyWindow = [this](kw::HWND h) { m_context.SetReplyWindow(h); };
    hooks.commsFailed = [this](kw::WPARAM w, kw::LPARAM l) { m_context.CommsFailed(w, l); };
    hooks.showConnected = [this](bool connected) { m_context.ShowConnected(connected); };
    hooks.signOff = [this] { m_context.ConnectCommand(); };
    BootSetup setup;
    setup.port = context.settings.m_port;
    setup.baud = int(context.settings.m_baud);
    setup.paramPollSeconds = context.config.m_displayRate;
    setup.alarmPollSeconds = context.config.m_alarmRate;
    setup.hardwareId = hardwareId;
    setup.bootInfoLine = std::move(bootInfoLine);
    setup.programFile = std::move(programFile);
    setup.workFolder = context.WorkFolder();
    // The dialog itself is the BootView through which the loader sets status and progress. The
    // base is private, so the cast is done here.
    m_loader = std::make_unique<CBootLoader>(context.comms, static_cast<BootView&>(*this), std::move(hooks),
                                             std::move(setup));
}

CBootstrapDlg::~CBootstrapDlg()
{
    // This unregisters only when DoModal was left without reaching its own unregister.
    if (m_hwnd) kw::UnregisterWindow(m_hwnd);
}

int CBootstrapDlg::DoModal()
{
    if (m_hwnd) kw::UnregisterWindow(m_hwnd);
    // Registering gives the handle that the loader's messages are posted to. Start is given that
    // handle, so it must come after.
    m_hwnd = kw::RegisterWindow(this);
    Show(m_loader->Start(m_hwnd));
    // If Start already ended the load, no modal loop runs.
    if (!m_loader->Ended()) kw::RunModal(*this, kBootstrapDialogId);
    // However the dialog was left, the load ends with the port reopened.
    if (!m_loader->Ended()) Show(m_loader->Cancel());
    // After this, messages still posted to the old handle no longer reach HandleMessage.
    kw::UnregisterWindow(m_hwnd);
    m_hwnd = 0;
    return kw::IDCANCEL;
}

kw::LRESULT CBootstrapDlg::HandleMessage(kw::Message& message)
{
    Show(m_loader->HandleMessage(message));
    return 0;
}

void CBootstrapDlg::reject()
{
    // While the load runs, Cancel asks the loader to stop, and Show closes the window only once
    // the outcome says it ended. A Cancel click after the end closes the dialog directly.
    if (!m_loader->Ended())
        Show(m_loader->Cancel());
    else
        QDialog::done(QDialog::Rejected);
}

void CBootstrapDlg::Show(const BootOutcome& outcome)
{
    for (const BootNotice& notice : outcome.notices) kw::AfxMessageBox(BootNoticeText(notice));
    // The isVisible check means an outcome that arrives before the modal loop runs, as from Start,
    // closes nothing.
    if (outcome.ended && isVisible()) QDialog::done(QDialog::Rejected);
}


void CBootstrapDlg::SetStatus(const std::string& text) { m_status->setText(kw::ToQString(text)); }

void CBootstrapDlg::SetProgressRange(std::uint32_t range)
{
    // The range is capped at INT_MAX because QProgressBar takes an int.
    m_progress->setRange(0, int(std::min<std::uint32_t>(range, 0x7FFFFFFF)));
}

void CBootstrapDlg::SetProgress(std::uint32_t position)
{
    // The position is capped at the current maximum so it never overruns the range.
    m_progress->setValue(int(std::min<std::uint32_t>(position, std::uint32_t(m_progress->maximum()))));
}

void CBootstrapDlg::Pump()
{
    // Repaint and take the link's messages (the loader holds them back), but no clicks.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

