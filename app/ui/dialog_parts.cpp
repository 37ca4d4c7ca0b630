/*
 * Small helpers for building dialogs: text-table strings as QString, buttons and labels named
 * "ctl_<id>", and an OK/Cancel row.
 */
#include "app/ui/dialog_parts.h"

#include "app/model/text_table.h"
#include "platform/gui/codec.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace dialog_parts {

QString Text(int n) { return kw::ToQString(TextTable().GetText(n)); }

QPushButton* Button(QWidget* parent, int id) {
    auto* b = new QPushButton(parent);
    // The numeric id becomes part of the object name, so button 1038 is found as "ctl_1038".
    b->setObjectName(QStringLiteral("ctl_%1").arg(id));
    return b;
}

QLabel* Static(QWidget* parent, int id) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("ctl_%1").arg(id));
    return l;
}

void AddOkCancel(QWidget* dlg, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel) {
    // Ids 1 and 2 give the names "ctl_1" and "ctl_2".
    ok = Button(dlg, 1);
    ok->setDefault(true);
    cancel = Button(dlg, 2);
    auto* row = new QHBoxLayout;
    // The stretch ahead of both buttons pushes them to the right edge of the row.
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
}

} // namespace dialog_parts
