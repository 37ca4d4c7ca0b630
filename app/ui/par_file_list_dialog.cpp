#include "app/ui/par_file_list_dialog.h"

#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/modal.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Text(int n) { return kw::ToQString(TextTable().GetText(n)); }
} // namespace

CParFileListDlg::CParFileListDlg(QWidget* parent, std::string folder, const std::vector<std::string>& names)
    : QDialog(parent), m_folder(std::move(folder)) {
    setProperty("kwHelpId", kParFileListDialogId);
    setWindowTitle(Text(kTextParameterFilesCaption));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(Text(kTextParameterFilesPrompt), this);
    prompt->setObjectName("ctl_1045");
    layout->addWidget(prompt);
    m_list = new QListWidget(this);
    m_list->setObjectName("ctl_1007");
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const std::string& name : names) m_list->addItem(kw::ToQString(name));
    m_list->addItem(Text(kTextNoParameterFile));
    // Nothing is chosen until the operator picks an entry, and nothing looks chosen:
    // a list without a current entry set this way makes its first entry current when
    // it takes the focus, framed in the highlight's colour but not selected.
    m_list->setCurrentIndex(QModelIndex());
    // An entry unselected again (Ctrl and a click) stops looking chosen as well.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_list->selectedItems().isEmpty() && m_list->currentIndex().isValid())
            m_list->setCurrentIndex(QModelIndex());
    });
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

    auto* box = new QDialogButtonBox(this);
    QPushButton* ok = box->addButton(Text(kTextOk), QDialogButtonBox::AcceptRole);
    ok->setObjectName("ctl_1");
    ok->setDefault(true);
    QPushButton* cancel = box->addButton(Text(kTextCancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName("ctl_2");
    connect(ok, &QPushButton::clicked, this, &CParFileListDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CParFileListDlg::reject);
    layout->addWidget(box);
}

int CParFileListDlg::DoModal() { return kw::RunModal(*this, kParFileListDialogId); }

void CParFileListDlg::accept() {
    const QList<QListWidgetItem*> chosen = m_list->selectedItems();
    if (chosen.isEmpty()) {
        kw::AfxMessageBox(TextTable().GetText(kTextChooseEntry), kw::MB_OK);
        return;
    }
    m_chosenIndex = m_list->row(chosen.front());
    m_chosenName = kw::FromQString(chosen.front()->text());
    QDialog::accept();
}

void CParFileListDlg::reject() {
    // The load needs an answer: only a chosen entry ends the dialog.
}
