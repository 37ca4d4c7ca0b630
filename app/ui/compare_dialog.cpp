/*
 * Shows a grid that sets the parameters being edited against the edit information, and lets the
 * operator keep the controller's values or send the file's values. The constructor builds the grid
 * and buttons and fills them at once through OnInitDialog, so both references must be ready when
 * the dialog is made and must outlive it. The buttons end the dialog with IDOK or kSendFileValues,
 * and DoModal narrows any other ending to IDOK. Escape and the window's close button do nothing,
 * so one of the two buttons has to be chosen.
 */
#include "app/ui/compare_dialog.h"

#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/commands.h"
#include "app/ui/compare_grid.h"
#include "app/ui/kwkestrel_app.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/modal.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
// This width is also handed to Fill, so the grid's column layout is worked out for this size.
constexpr int kGridWidth = 744;
constexpr int kGridHeight = 240;
} // namespace

CCompareDlg::CCompareDlg(QWidget* parent, CParameterList& editList, const CEditInfoMap& editInfo)
    : QDialog(parent), m_editList(editList), m_editInfo(editInfo) {
    setProperty("kwHelpId", kDialogId);
    auto* layout = new QVBoxLayout(this);
    m_grid = new CCompareGrid(this);
    m_grid->setMinimumSize(kGridWidth, kGridHeight);
    m_grid->resize(kGridWidth, kGridHeight);
    layout->addWidget(m_grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("ctl_1"));
    m_ok->setDefault(true);
    m_send = new QPushButton(this);
    m_send->setObjectName(QStringLiteral("ctl_1038"));
    // Keeps Enter on the default OK button, so a keypress never sends the file values.
    m_send->setAutoDefault(false);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_send);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { done(kw::IDOK); });
    connect(m_send, &QPushButton::clicked, this, &CCompareDlg::OnSendFileValues);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [] {
        if (CKWkestrelApp* app = TheApp()) app->WinHelp(kDialogId, ID_HELP);
    });
    // Called here, not in DoModal, so the texts and grid are filled once per dialog.
    OnInitDialog();
}

void CCompareDlg::OnInitDialog() {
    setWindowTitle(kw::ToQString(TextTable().GetText(kTextCompareCaption)));
    m_send->setText(kw::ToQString(TextTable().GetText(kTextSendFileValues)));
    m_ok->setText(kw::ToQString(TextTable().GetText(kTextUseControllerValues)));
    m_grid->Fill(m_editList, m_editInfo, kGridWidth);
}

int CCompareDlg::DoModal() {
    const int result = kw::RunModal(*this, kDialogId);
    // Only the two buttons choose; anything else (a responder's cancel) keeps the
    // program's values out of the controller.
    return result == kSendFileValues ? kSendFileValues : kw::IDOK;
}

void CCompareDlg::OnSendFileValues() { done(kSendFileValues); }

void CCompareDlg::reject() {
    // Escape and the close button: the operator must choose a side.
}
