#include "platform/gui/modal.h"

#include <QDialog>

#include <utility>

namespace kw {

namespace {

DialogResponder& Responder() {
    static DialogResponder responder;
    return responder;
}

} // namespace

DialogResponder SetDialogResponder(DialogResponder responder) {
    return std::exchange(Responder(), std::move(responder));
}

int RunModal(QDialog& dlg, int resourceId) {
    // A copy, so a responder that replaces itself stays alive while it runs.
    if (DialogResponder responder = Responder()) {
        if (std::optional<int> answer = responder(resourceId, &dlg)) {
            dlg.setResult(*answer);
            return *answer;
        }
    }
    return dlg.exec();
}

} // namespace kw
