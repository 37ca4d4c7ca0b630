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

// Runs the dialog modally (exec()) unless the responder answers for it. While it
// runs, F1 asks the help handler for the dialog's resource number.
int RunModal(QDialog& dlg, int resourceId);

// What F1 in a dialog run by RunModal does (the program opens the dialog's help
// document); returns the previous handler. GUI thread only.
using DialogHelpHandler = std::function<void(int resourceId)>;
DialogHelpHandler SetDialogHelpHandler(DialogHelpHandler handler);

} // namespace kw
