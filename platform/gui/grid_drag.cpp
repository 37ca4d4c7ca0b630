#include "platform/gui/grid_drag.h"

#include "platform/gui/codec.h"

#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <atomic>

namespace kw {

namespace {

std::atomic<std::uint64_t> g_dragsStarted{0};

TextDragRunner& Runner() {
    static TextDragRunner runner;
    return runner;
}

std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

Qt::DropAction QtDrag(QWidget* source, const std::string& bytes) {
    if (!source) return Qt::IgnoreAction;
    auto* mime = new QMimeData;
    mime->setText(ToQString(bytes));
    QPointer<QDrag> drag = new QDrag(source);
    drag->setMimeData(mime);  // the drag owns it
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    // Qt only schedules the deletion; free it now so nothing outlives the drag.
    delete drag.data();
    return action;
}

} // namespace

Qt::DropAction StartTextDrag(QWidget* source, const std::string& bytes) {
    ++g_dragsStarted;
    const TextDragRunner& runner = Runner();
    return runner ? runner(source, bytes) : QtDrag(source, bytes);
}

std::uint64_t TextDragsStarted() { return g_dragsStarted.load(); }

TextDragRunner SetTextDragRunner(TextDragRunner runner) {
    TextDragRunner old = std::move(Runner());
    Runner() = std::move(runner);
    return old;
}

bool DropTextMatches(const QMimeData* mime, std::string_view marker) {
    if (!mime || !mime->hasText()) return false;
    // Compared as text, so a marker of either encoding matches its own drag.
    QString text = mime->text();
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text.truncate(nul);
    return text == ToQString(UpToNul(marker));
}

} // namespace kw
