// Every modal dialog of the program runs through RunModal, so a headless test can
// answer it instead of an operator.
#pragma once

#include <functional>
#include <optional>

class QDialog;

namespace kw {

// Resource numbers for the toolkit's own dialogs, which have none of their own.
constexpr int kMessageBoxResourceId = 0;
constexpr int kFileDialogResourceId = -1;

// Gets the dialog's resource number and the built dialog; returns the result
// exec() would have given (for a message box the clicked QMessageBox::StandardButton),
// or nullopt to run the dialog normally.
using DialogResponder = std::function<std::optional<int>(int resourceId, QDialog* dialog)>;

// Installs the responder (an empty one: dialogs run normally); returns the previous one.
// GUI thread only.
DialogResponder SetDialogResponder(DialogResponder responder);

// Runs the dialog modally (exec()) unless the responder answers for it.
int RunModal(QDialog& dlg, int resourceId);

} // namespace kw
