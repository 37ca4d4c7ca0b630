/*
 * Builds small modal option dialogs on one base class: COptionDialog gives each a vertical layout,
 * a title from the text table, and OK and Cancel buttons. OK calls the dialog's Validate first;
 * only if it passes does Exchange copy the controls into the public value members before the
 * dialog is accepted. Callers should read the members only after DoModal returns kw::IDOK, because
 * Cancel leaves them at the values passed in. Controls are named ctl_ plus a numeric id, and
 * dialogs dlg_ plus their resource id.
 */
#include "app/ui/options_dialogs.h"

#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/numbers.h"
#include "platform/core/port_map.h"
#include "platform/core/printer_port.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/modal.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>
#include <unistd.h>

namespace {

// Caption text for a text table id, as a QString.
QString Text(int n) { return kw::ToQString(TextTable().GetText(n)); }

template <typename W>
W* Named(W* widget, int id) {
    // Names the widget ctl_<id>, e.g. ctl_1004, and returns it so it can be built inline.
    widget->setObjectName(QStringLiteral("ctl_%1").arg(id));
    return widget;
}

// "COM1  (/dev/ttyS0)": the port and the device it opens on this machine.
QString WithDevice(const QString& caption, const std::string& device) {
    // An empty device leaves the caption unchanged.
    return device.empty() ? caption : caption + QStringLiteral("  (") + kw::ToQString(device) + QStringLiteral(")");
}

bool IsExecutableFile(const std::string& path) {
    std::error_code ec;
    // Needs both a regular file and execute permission for this process; a filesystem error counts
    // as false instead of throwing.
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

COptionDialog::COptionDialog(QWidget* parent, int resourceId, int titleText)
    : QDialog(parent), m_resourceId(resourceId) {
    setWindowTitle(Text(titleText));
    setObjectName(QStringLiteral("dlg_%1").arg(resourceId));
    // The layout is installed on the dialog; subclasses reach it through layout().
    new QVBoxLayout(this);
}

void COptionDialog::AddButtons() {
    auto* box = new QDialogButtonBox(this);
    QPushButton* ok = box->addButton(Text(kTextOk), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = box->addButton(Text(kTextCancel), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("ctl_ok"));
    cancel->setObjectName(QStringLiteral("ctl_cancel"));
    ok->setDefault(true);
    // When Validate fails, the dialog stays open and nothing is copied.
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        if (!Validate()) return;
        Exchange();
        accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Added last, so the buttons sit below the controls as long as each subclass calls AddButtons
    // at the end of its constructor.
    layout()->addWidget(box);
}

int COptionDialog::DoModal() {
    return kw::RunModal(*this, m_resourceId) == QDialog::Accepted ? kw::IDOK : kw::IDCANCEL;
}

// ---------------------------------------------------------------- debug

CDebugSettingsDlg::CDebugSettingsDlg(QWidget* parent, int enabled, unsigned level)
    : COptionDialog(parent, kId, kTextDebugCaption), m_enabled(enabled), m_level(level) {
    m_check = Named(new QCheckBox(Text(kTextDebugEnabled), this), 1002);
    m_check->setChecked(enabled != 0);
    layout()->addWidget(m_check);
    layout()->addWidget(Named(new QLabel(Text(kTextDebugLevel), this), 1003));
    m_edit = Named(new QLineEdit(QString::number(level), this), 1004);
    layout()->addWidget(m_edit);
    AddButtons();
}

bool CDebugSettingsDlg::Validate() {
    bool ok = false;
    // The level must parse as an unsigned number after trimming; " 7 " passes, while "-1" and an
    // empty field fail and put the focus back on the field.
    m_edit->text().trimmed().toUInt(&ok);
    if (!ok) m_edit->setFocus();
    return ok;
}

void CDebugSettingsDlg::Exchange() {
    m_enabled = m_check->isChecked() ? 1 : 0;
    // Parses the same text that Validate accepted.
    m_level = m_edit->text().trimmed().toUInt();
}

// ---------------------------------------------------------------- comm port

CCommPortDlg::CCommPortDlg(QWidget* parent, int port) : COptionDialog(parent, kId, kTextCommPortCaption), m_port(port) {
    auto* group = Named(new QGroupBox(Text(kTextSerialPortGroup), this), 1012);
    auto* groupLayout = new QVBoxLayout(group);
    static const int kIds[4] = {1010, 1011, 1013, 1014};
    static const int kTexts[4] = {kTextPortCom1, kTextPortCom2, kTextPortCom3, kTextPortCom4};
    for (int i = 0; i < 4; ++i) {
        // ResolveComPort takes the port number, 1 to 4. The radio ids skip 1012, which belongs to
        // the group box.
        m_buttons[i] = Named(new QRadioButton(WithDevice(Text(kTexts[i]), kw::ResolveComPort(i + 1)), group), kIds[i]);
        groupLayout->addWidget(m_buttons[i]);
    }
    // A port outside 1..4 leaves every button unchecked.
    if (port >= 1 && port <= 4) m_buttons[port - 1]->setChecked(true);
    layout()->addWidget(group);
    AddButtons();
}

void CCommPortDlg::Exchange() {
    // Only the first three buttons are tested, so port 4 comes from the fourth button or from none
    // at all.
    m_port = 4;
    for (int i = 0; i < 3; ++i)
        if (m_buttons[i]->isChecked()) m_port = i + 1;
}

// ---------------------------------------------------------------- sound

CSoundDlg::CSoundDlg(QWidget* parent, int enabled) : COptionDialog(parent, kId, kTextSoundCaption), m_enabled(enabled) {
    m_check = Named(new QCheckBox(Text(kTextSoundEnabled), this), 1023);
    m_check->setChecked(enabled != 0);
    layout()->addWidget(m_check);
    AddButtons();
}

void CSoundDlg::Exchange() { m_enabled = m_check->isChecked() ? 1 : 0; }

// ---------------------------------------------------------------- viewer path

CViewerPathDlg::CViewerPathDlg(QWidget* parent, const std::string& path)
    : COptionDialog(parent, kId, kTextViewerCaption), m_path(path) {
    layout()->addWidget(Named(new QLabel(Text(kTextViewerPrompt), this), 1045));
    auto* row = new QHBoxLayout;
    m_edit = Named(new QLineEdit(kw::ToQString(path), this), 1034);
    // Exchange also cuts the result to kMaxPath characters.
    m_edit->setMaxLength(kMaxPath);
    auto* browse = Named(new QPushButton(Text(kTextViewerBrowse), this), 1053);
    row->addWidget(m_edit);
    row->addWidget(browse);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    AddButtons();
}

void CViewerPathDlg::OnBrowse() {
    kw::FileDialogRequest request;
    request.open = true;
    request.title = TextTable().GetText(kTextViewerChooseTitle);
    request.defaultExtension = "EXE";
    const std::string current = kw::FromQString(m_edit->text());
    // The browser opens in the folder of the path typed so far, if any.
    if (!current.empty()) request.folder = std::filesystem::path(current).parent_path();
    // Cancelling the file dialog leaves the field as it was.
    if (auto chosen = kw::FileDialogs().Ask(request)) m_edit->setText(kw::ToQString(chosen->string()));
}

bool CViewerPathDlg::Validate() {
    // Empty means no viewer; anything else must be a program that can be started.
    const std::string path = kw::FromQString(m_edit->text());
    if (path.empty() || IsExecutableFile(path)) return true;
    // A non-empty path that is not an executable file brings up a message and keeps the dialog
    // open.
    kw::AfxMessageBox(TextTable().GetText(kTextNoViewer), kw::MB_OK);
    m_edit->setFocus();
    return false;
}

void CViewerPathDlg::Exchange() { m_path = kw::FromQString(m_edit->text()).substr(0, kMaxPath); }

// ---------------------------------------------------------------- alarm options

CAlarmOptionsDlg::CAlarmOptionsDlg(QWidget* parent, int printOnReceipt, int pageLength, int portIndex)
    : COptionDialog(parent, kId, kTextAlarmPrintCaption), m_printOnReceipt(printOnReceipt), m_pageLength(pageLength),
      m_portIndex(portIndex) {
    m_check = Named(new QCheckBox(Text(kTextAlarmPrintEnabled), this), 1054);
    m_check->setChecked(printOnReceipt != 0);
    layout()->addWidget(m_check);
    layout()->addWidget(Named(new QLabel(Text(kTextAlarmPrintPageLines), this), 1055));
    m_edit = Named(new QLineEdit(QString::number(pageLength), this), 1034);
    // A page holds at least one line: the form feed counts lines by it.
    m_edit->setValidator(new QIntValidator(1, 1000000, m_edit));
    layout()->addWidget(m_edit);
    layout()->addWidget(Named(new QLabel(Text(kTextAlarmPrintPort), this), 1056));
    for (int i = 0; i < 4; ++i) {
        // A null port name is resolved as an empty name.
        const char* name = kw::PrinterPort::PortName(i);
        const std::string device = kw::ResolvePortName(name ? name : "");
        // Port i uses text kTextPrinterPort + i and control id 1026 + i.
        m_buttons[i] = Named(new QRadioButton(WithDevice(Text(kTextPrinterPort + i), device), this), 1026 + i);
        layout()->addWidget(m_buttons[i]);
    }
    // portIndex outside 0..3 leaves all four unchecked; Exchange then gives -1 unless the user
    // checks one.
    if (portIndex >= 0 && portIndex < 4) m_buttons[portIndex]->setChecked(true);
    AddButtons();
}

bool CAlarmOptionsDlg::Validate() {
    if (m_edit->hasAcceptableInput()) return true;
    m_edit->setFocus();
    m_edit->selectAll();
    return false;
}

void CAlarmOptionsDlg::Exchange() {
    m_printOnReceipt = m_check->isChecked() ? 1 : 0;
    // The validator has already limited the text to an integer from 1 to 1000000.
    m_pageLength = m_edit->text().toInt();
    m_portIndex = -1;
    for (int i = 0; i < 4; ++i)
        if (m_buttons[i]->isChecked()) m_portIndex = i;
}

// ---------------------------------------------------------------- print choices

CPrintChoiceDlg::CPrintChoiceDlg(QWidget* parent, int mode, bool canvasPrintable)
    : COptionDialog(parent, kId, kTextPrintCaption) {
    // Each mode has three texts in a row; mode 1, for example, uses kTextPrintChoice + 3 to + 5. A
    // mode outside 0..2 uses mode 0's texts.
    const int first = kTextPrintChoice + 3 * (mode >= 0 && mode <= 2 ? mode : 0);
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = Named(new QRadioButton(Text(first + i), this), 1020 + i);
        layout()->addWidget(m_buttons[i]);
    }
    // The canvas prints once the canvas installs its printer.
    if (mode != 2 && !canvasPrintable) m_buttons[2]->setEnabled(false);
    m_buttons[0]->setChecked(true);
    AddButtons();
}

void CPrintChoiceDlg::Exchange() {
    // The first button starts checked and the buttons share a parent, so m_choice ends in 0..2; it
    // stays 0 if none is checked.
    m_choice = 0;
    for (int i = 0; i < 3; ++i)
        if (m_buttons[i]->isChecked()) m_choice = i;
}

CAlarmLogPrintDlg::CAlarmLogPrintDlg(QWidget* parent) : COptionDialog(parent, kId, kTextPrintAlarmLogCaption) {
    layout()->addWidget(Named(new QLabel(Text(kTextPrintAlarmLogPrompt), this), 1045));
    for (int i = 0; i < 2; ++i) {
        m_buttons[i] = Named(new QRadioButton(Text(kTextPrintAlarmLogChoice + i), this), 1026 + i);
        layout()->addWidget(m_buttons[i]);
    }
    m_buttons[0]->setChecked(true);
    AddButtons();
}

// 1 only when the second choice is checked.
void CAlarmLogPrintDlg::Exchange() { m_choice = m_buttons[1]->isChecked() ? 1 : 0; }
