/*
 * Builds the dialogs around the controller's identity from a CContractConfig: Set ID with two
 * editable fields, Embedded Info as read-only labels, a version check setting controller values
 * beside the contract file's, and a modeless wait box. Each dialog is laid out in a grid by small
 * helpers that name every control after its number. Set ID copies its fields into public strings
 * only on accept, so callers read them after DoModal returns IDOK. The wait box is created and
 * shown by Show and deletes itself after Destroy.
 */
#include "app/link/ui/identity_dialogs.h"

#include "app/link/exchange_logic.h"
#include "app/model/contract_config.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/modal.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Fetches a string from the shared text table by id and converts it for Qt.
QString Text(int n) { return kw::ToQString(TextTable().GetText(n)); }

// The label is parented to owner, which deletes it, and is placed in the given grid cell.
QLabel* AddLabel(QWidget* owner, QGridLayout* grid, int id, const QString& text, int row, int column)
{
    auto* label = new QLabel(text, owner);
    label->setObjectName(QString("ctl_%1").arg(id));
    grid->addWidget(label, row, column);
    return label;
}

// Strips trailing spaces, tabs, CRs and LFs so padded identity text edits without its padding; for
// example, "AB" followed by two spaces becomes "AB".
QString RightTrimmed(const std::string& text)
{
    std::string s = text;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return kw::ToQString(s);
}

// The button box owns the button; owner is not used.
QPushButton* AddButton(QDialog* owner, QDialogButtonBox* box, int id, const QString& text,
                       QDialogButtonBox::ButtonRole role)
{
    auto* button = box->addButton(text, role);
    button->setObjectName(QString("ctl_%1").arg(id));
    Q_UNUSED(owner);
    return button;
}

} // namespace

// ---- Set ID

CSetIdDlg::CSetIdDlg(QWidget* parent, const CContractConfig& config) : QDialog(parent)
{
    setProperty("kwHelpId", kSetIdDialogId);
    setWindowTitle(Text(kTextSetIdCaption));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    AddLabel(this, grid, 1086, Text(kTextSetIdContract), 0, 0);
    // Starts from the reported contract, trimmed; the max length keeps typed text within the
    // identity length.
    m_contractEdit = new QLineEdit(RightTrimmed(config.m_identity[ID_REPORTED_CONTRACT]), this);
    m_contractEdit->setObjectName("ctl_1087");
    m_contractEdit->setMaxLength(kIdentityTextLength);
    grid->addWidget(m_contractEdit, 0, 1);
    AddLabel(this, grid, 1058, Text(kTextSetIdSerial), 1, 0);
    m_serialEdit = new QLineEdit(RightTrimmed(config.m_identity[ID_REPORTED_SERIAL]), this);
    m_serialEdit->setObjectName("ctl_1088");
    m_serialEdit->setMaxLength(kIdentityTextLength);
    grid->addWidget(m_serialEdit, 1, 1);
    AddLabel(this, grid, 1000, Text(kTextSetIdVersion), 2, 0);
    AddLabel(this, grid, 1089, QString::number(config.m_controllerVersion), 2, 1);
    AddLabel(this, grid, 1074, Text(kTextSetIdIssue), 3, 0);
    AddLabel(this, grid, 1090, QString::number(config.m_controllerIssue), 3, 1);
    AddLabel(this, grid, 1075, Text(kTextSetIdChecksum), 4, 0);
    // Shown as a 32-bit unsigned number.
    AddLabel(this, grid, 1091, QString::number(std::uint32_t(config.m_controllerChecksum)), 4, 1);
    layout->addLayout(grid);
    auto* box = new QDialogButtonBox(this);
    connect(AddButton(this, box, 1, Text(kTextSetIdSet), QDialogButtonBox::AcceptRole), &QPushButton::clicked, this,
            &CSetIdDlg::accept);
    connect(AddButton(this, box, 2, Text(kTextSetIdCancel), QDialogButtonBox::RejectRole), &QPushButton::clicked, this,
            &CSetIdDlg::reject);
    layout->addWidget(box);
}

void CSetIdDlg::accept()
{
    // The cut applies to the converted string, so each result holds at most kIdentityTextLength
    // characters whatever the conversion produced. Both are set only here, so after Cancel they
    // keep their earlier values.
    m_serialNumber = kw::FromQString(m_serialEdit->text()).substr(0, kIdentityTextLength);
    m_contractId = kw::FromQString(m_contractEdit->text()).substr(0, kIdentityTextLength);
    QDialog::accept();
}

// Returns what RunModal reports for the run, shown under the dialog's help id.
int CSetIdDlg::DoModal() { return kw::RunModal(*this, kSetIdDialogId); }

// ---- Embedded Info

CEmbeddedInfoDlg::CEmbeddedInfoDlg(QWidget* parent, const CContractConfig& config) : QDialog(parent)
{
    setProperty("kwHelpId", kEmbeddedInfoDialogId);
    setWindowTitle(Text(kTextInfoCaption));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    AddLabel(this, grid, 1039, Text(kTextInfoContract), 0, 0);
    // Shown as stored, without the trimming Set ID applies.
    AddLabel(this, grid, 1041, kw::ToQString(config.m_identity[ID_REPORTED_CONTRACT]), 0, 1);
    AddLabel(this, grid, 1040, Text(kTextInfoSerial), 1, 0);
    AddLabel(this, grid, 1050, kw::ToQString(config.m_identity[ID_REPORTED_SERIAL]), 1, 1);
    AddLabel(this, grid, 1046, Text(kTextInfoVersion), 2, 0);
    AddLabel(this, grid, 1051, QString::number(config.m_controllerVersion), 2, 1);
    AddLabel(this, grid, 1047, Text(kTextInfoIssue), 3, 0);
    AddLabel(this, grid, 1052, QString::number(config.m_controllerIssue), 3, 1);
    AddLabel(this, grid, 1048, Text(kTextInfoChecksum), 4, 0);
    // The check sum is 16 bits unsigned: 65535, never -1.
    AddLabel(this, grid, 1049, QString::number(std::uint32_t(config.m_controllerChecksum) & 0xFFFFu), 4, 1);
    layout->addLayout(grid);
    auto* box = new QDialogButtonBox(this);
    // Only OK is offered; Escape still ends the dialog through QDialog's reject.
    connect(AddButton(this, box, 1, Text(kTextOk), QDialogButtonBox::AcceptRole), &QPushButton::clicked, this,
            &CEmbeddedInfoDlg::accept);
    layout->addWidget(box);
}

int CEmbeddedInfoDlg::DoModal() { return kw::RunModal(*this, kEmbeddedInfoDialogId); }

// ---- Version check

CVersionCheckDlg::CVersionCheckDlg(QWidget* parent, const CContractConfig& config) : QDialog(parent)
{
    setProperty("kwHelpId", kVersionCheckDialogId);
    setWindowTitle(Text(kTextVersionCheckCaption));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(Text(kTextVersionCheckPrompt), this);
    prompt->setObjectName("ctl_1045");
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    auto* grid = new QGridLayout;
    AddLabel(this, grid, 1037, Text(kTextControllerColumn), 0, 1);
    AddLabel(this, grid, 1038, Text(kTextContractFileColumn), 0, 2);
    // Casting to unsigned makes a negative stored value show as a large unsigned number rather
    // than with a minus sign.
    const auto number = [](std::int32_t v) { return QString::number(std::uint32_t(v)); };
    AddLabel(this, grid, 1000, Text(kTextVersionCheckVersion), 1, 0);
    AddLabel(this, grid, 1076, number(config.m_controllerVersion), 1, 1);
    AddLabel(this, grid, 1077, number(config.m_contractVersion), 1, 2);
    AddLabel(this, grid, 1074, Text(kTextVersionCheckIssue), 2, 0);
    AddLabel(this, grid, 1078, number(config.m_controllerIssue), 2, 1);
    AddLabel(this, grid, 1079, number(config.m_contractIssue), 2, 2);
    AddLabel(this, grid, 1075, Text(kTextVersionCheckChecksum), 3, 0);
    AddLabel(this, grid, 1046, number(config.m_controllerChecksum), 3, 1);
    AddLabel(this, grid, 1047, number(config.m_contractChecksum), 3, 2);
    layout->addLayout(grid);
    auto* box = new QDialogButtonBox(this);
    // The single button accepts, and with reject overridden it is the only way out.
    connect(AddButton(this, box, 1, Text(kTextVersionCheckBootstrap), QDialogButtonBox::AcceptRole),
            &QPushButton::clicked, this, &CVersionCheckDlg::accept);
    layout->addWidget(box);
}

void CVersionCheckDlg::reject()
{
    // Only OK ends this dialog.
}

int CVersionCheckDlg::DoModal() { return kw::RunModal(*this, kVersionCheckDialogId); }

// ---- Wait box

CWaitDlg::CWaitDlg(QWidget* parent) : QDialog(parent)
{
    setProperty("kwHelpId", kWaitDialogId);
    // Closing deletes the object, so the pointer returned by Show must not be used after Destroy.
    setAttribute(Qt::WA_DeleteOnClose);
    // Modeless, so the caller keeps running while the box is up.
    setModal(false);
    setWindowTitle(Text(kTextWaitCaption));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(Text(kTextLoadingContract), this);
    prompt->setObjectName("ctl_1045");
    layout->addWidget(prompt);
}

CWaitDlg* CWaitDlg::Show(QWidget* parent)
{
    auto* dlg = new CWaitDlg(parent);
    // Sized to its contents first, so the centring below uses the real width and height.
    dlg->adjustSize();
    const kw::ScreenRect area = kw::Screen().WorkArea();
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // Example: a work area from 0 to 1920 wide and a box 300 wide gives x = (1920 - 300) / 2 =
    // 810.
    dlg->move(area.left + (width - dlg->width()) / 2, area.top + (height - dlg->height()) / 2);
    dlg->show();
    return dlg;
}

// Deletion follows from the close through WA_DeleteOnClose.
void CWaitDlg::Destroy() { close(); }
