#include "platform/gui/modal.h"

#include <QDialog>
#include <QKeyEvent>

#include <utility>

namespace kw {

namespace {

DialogResponder& Responder() {
    static DialogResponder responder;
    return responder;
}

DialogHelpHandler& HelpHandler() {
    static DialogHelpHandler handler;
    return handler;
}

// Catches F1 on the dialog and on any of its controls (unhandled keys travel up);
// the toolkit's own boxes (no resource number of their own) have no help.
class HelpKeyFilter : public QObject {
public:
    explicit HelpKeyFilter(int resourceId) : m_resourceId(resourceId) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_resourceId > 0 && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
            if (DialogHelpHandler handler = HelpHandler()) handler(m_resourceId);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_resourceId;
};

} // namespace

DialogHelpHandler SetDialogHelpHandler(DialogHelpHandler handler) {
    return std::exchange(HelpHandler(), std::move(handler));
}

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
    // Every dialog answers F1 with its own help document.
    HelpKeyFilter help(resourceId);
    dlg.installEventFilter(&help);
    const int result = dlg.exec();
    dlg.removeEventFilter(&help);
    return result;
}

} // namespace kw
