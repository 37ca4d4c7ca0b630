#include "app/canvas/canvas_dialogs.h"

#include "app/model/text_table.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kTitleNew = 299, kPromptNew = 300, kTitleRename = 319, kPromptRename = 320;
constexpr int kTextOk = 83, kTextCancel = 84;
QString Text(int n) { return kw::ToQString(TextTable().GetText(n)); }
} // namespace

CNewCanvasDlg::CNewCanvasDlg(int newForm, QWidget* parent) : QDialog(parent), m_newForm(newForm) {
    setWindowTitle(Text(newForm ? kTitleNew : kTitleRename));
    m_prompt = new QLabel(Text(newForm ? kPromptNew : kPromptRename), this);
    m_prompt->setObjectName(QStringLiteral("1045"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("1034"));
    m_edit->setMaxLength(kMaxNameLength);
    m_ok = new QPushButton(Text(kTextOk), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(Text(kTextCancel), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    connect(m_ok, &QPushButton::clicked, this, [this] { done(kw::IDOK); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(kw::IDCANCEL); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);
}

std::optional<std::string> CNewCanvasDlg::Ask() {
    const int result = kw::RunModal(*this, kDialogId);
    if (result != kw::IDOK) return std::nullopt;
    m_name = kw::FromQString(m_edit->text());
    return m_name;
}
