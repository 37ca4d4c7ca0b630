// Dragging a parameter out of a grid: a text/plain drag of the grid's marker
// block, and the drop side's test of it. The block may be zero-padded (the
// marker travels in a fixed-size block), so both sides compare only up to the
// first NUL.
#pragma once

#include <Qt>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QMimeData;
class QWidget;

namespace kw {

// Runs a copy-only drag of `bytes` as plain text from `source` and returns
// when it has ended (the drop's action, Qt::IgnoreAction when nothing took it).
// The mouse release that ends the drag goes to the drag, not to the source.
Qt::DropAction StartTextDrag(QWidget* source, const std::string& bytes);

// Number of drags started so far; the grid uses it to see that a hook's drag
// has taken the button release.
std::uint64_t TextDragsStarted();

// Replaces the drag loop (tests: the offscreen platform has none).
// Null restores Qt's. Returns the previous runner.
using TextDragRunner = std::function<Qt::DropAction(QWidget* source, const std::string& bytes)>;
TextDragRunner SetTextDragRunner(TextDragRunner runner);

// True when the data offers plain text that equals `marker`, each taken up to
// its first NUL.
bool DropTextMatches(const QMimeData* mime, std::string_view marker);

} // namespace kw
