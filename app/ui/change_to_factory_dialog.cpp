/*
 * Asks the operator to confirm before a preset, low limit or high limit takes its factory value,
 * and shows the value that would replace it. ChangeToFactory turns the grid column into a kind
 * from 0 to 2, fills the dialog's m_kind and m_valueText, and copies the factory element over the
 * edited one only on OK. DoModal calls OnInitDialog first, so both fields must be set before
 * DoModal; the title and prompt are text numbers offset by the kind.
 */
#include "app/ui/change_to_factory_dialog.h"

#include "app/model/parameter.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/commands.h"
#include "app/ui/kwkestrel_app.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
// Grid columns 4, 5 and 6 map to kinds 0, 1 and 2, the same order as the preset, low-limit and
// high-limit texts and value elements.
constexpr int kFirstFactoryColumn = 4;
constexpr int kLastFactoryColumn = 6;

// Looks the number up in the shared text table and converts it for Qt.
QString Text(int n) { return kw::ToQString(TextTable().GetText(n)); }
} // namespace

CChangeToFactoryDlg::CChangeToFactoryDlg(QWidget* parent) : QDialog(parent) {
    // The same id is passed to RunModal and to the F1 handler below.
    setProperty("kwHelpId", kDialogId);
    auto* layout = new QVBoxLayout(this);
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("ctl_1045"));
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("ctl_1057"));
    layout->addWidget(m_prompt);
    layout->addWidget(m_value);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("ctl_1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("ctl_2"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // The buttons end the dialog with the same codes that DoModal reports.
    connect(m_ok, &QPushButton::clicked, this, [this] { done(kw::IDOK); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(kw::IDCANCEL); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [] {
        if (CKWkestrelApp* app = TheApp()) app->WinHelp(kDialogId, ID_HELP);
    });
}

void CChangeToFactoryDlg::OnInitDialog() {
    // A kind outside 0..2 would pick an unrelated text.
    const int kind = m_kind >= KIND_PRESET && m_kind <= KIND_HIGH_LIMIT ? m_kind : KIND_PRESET;
    // The caption, prompt and value texts are filled here rather than in the constructor, so they
    // always reflect the fields set after construction; e.g. kind 1 takes kTextFactoryCaption + 1.
    setWindowTitle(Text(kTextFactoryCaption + kind));
    m_prompt->setText(Text(kTextFactoryPrompt + kind));
    m_value->setText(kw::ToQString(m_valueText));
    m_ok->setText(Text(kTextFactoryChange));
    m_cancel->setText(Text(kTextFactoryCancel));
}

int CChangeToFactoryDlg::DoModal() {
    OnInitDialog();
    // Any ending other than IDOK, such as closing the window, is reported as IDCANCEL.
    return kw::RunModal(*this, kDialogId) == kw::IDOK ? kw::IDOK : kw::IDCANCEL;
}

bool ChangeToFactory(QWidget* parent, CParameter& record, int column) {
    // Worked case: column 5 gives kind 1, factory VE_FACTORY_DEFAULT + 1 and element VE_PRESET +
    // 1. A column outside 4..6 or a cancel leaves the record untouched and returns false.
    if (column < kFirstFactoryColumn || column > kLastFactoryColumn) return false;
    const int kind = column - kFirstFactoryColumn;
    const int factory = VE_FACTORY_DEFAULT + kind;
    const int element = VE_PRESET + kind;
    CChangeToFactoryDlg dlg(parent);
    dlg.m_kind = kind;
    dlg.m_valueText = record.FormatValue(factory);
    if (dlg.DoModal() != kw::IDOK) return false;
    record.CopyValue(element, factory);
    // The copied element is marked changed so it is treated like a value the operator typed.
    record.m_changeMark[element] = MARK_CHANGED;
    return true;
}
