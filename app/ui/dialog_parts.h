// The pieces the small operator dialogs are built from: texts from the text
// table, controls named by their resource number, and the OK/Cancel row.
#pragma once

#include <QString>

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace dialog_parts {

QString Text(int n);
// Controls named "ctl_<id>", the name the tests and the help map find them by.
QPushButton* Button(QWidget* parent, int id);
QLabel* Static(QWidget* parent, int id);
// OK (control 1, the default button) and Cancel (control 2), right-aligned in a
// row at the bottom of `layout`. The caller connects them.
void AddOkCancel(QWidget* dlg, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel);

} // namespace dialog_parts
