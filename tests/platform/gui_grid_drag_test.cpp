/*
 * Tests the text drag helpers. DropTextMatches compares a drop's text with a marker up to the
 * first NUL on each side. StartTextDrag passes the bytes to a drag runner that SetTextDragRunner
 * can swap out and restore. TextDragsStarted counts the drags that were really run.
 */
#include "platform/gui/grid_drag.h"

#include "tests/platform/gui_app.h"

#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

class GridDragTest : public testing::Test {
protected:
    void SetUp() override { kw_test::App(); }
};

// The grid drags its marker in a zero-padded block of 180 bytes.
std::string Block(const std::string& marker) {
    std::string block(180, '\0');
    block.replace(0, marker.size(), marker);
    return block;
}

// Each case is checked against the bare marker and against its padded block. Both must give the
// same answer, so the NUL padding is ignored on both sides while prefixes, longer text and other
// letter case do not match.
TEST_F(GridDragTest, DropMatchesTheMarkerUpToTheFirstNul) {
    struct Case {
        const char* name;
        std::string dropped;
        bool matches;
    } const cases[] = {
        {"padded block", Block("KWPARAMETER"), true},
        {"bare text", "KWPARAMETER", true},
        {"longer text", "KWPARAMETER2", false},
        {"prefix", "KWPARAM", false},
        {"other case", "kwparameter", false},
        {"empty", "", false},
        {"text after the padding is ignored", std::string("KWPARAMETER\0junk", 16), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        // fromLatin1 with an explicit length keeps embedded NULs, one character per byte.
        mime.setText(QString::fromLatin1(c.dropped.data(), static_cast<qsizetype>(c.dropped.size())));
        EXPECT_EQ(kw::DropTextMatches(&mime, "KWPARAMETER"), c.matches);
        EXPECT_EQ(kw::DropTextMatches(&mime, Block("KWPARAMETER")), c.matches);
    }
}

// Mime data without a text format, and a null pointer, both give false.
TEST_F(GridDragTest, DataWithoutTextNeverMatches) {
    QMimeData mime;
    mime.setData("application/octet-stream", "KWPARAMETER");
    EXPECT_FALSE(kw::DropTextMatches(&mime, "KWPARAMETER"));
    EXPECT_FALSE(kw::DropTextMatches(nullptr, "KWPARAMETER"));
}

// The marker is single-byte text while the dropped text is built from UTF-8; the test expects the
// two to match. The stub runner shows the drag passes the block bytes unchanged.
TEST_F(GridDragTest, NonAsciiMarkerMatchesItsOwnDrag) {
    const std::string marker = "Param\xE8tre";  // Windows-1252
    QMimeData mime;
    std::string seen;
    const kw::TextDragRunner old = kw::SetTextDragRunner([&](QWidget*, const std::string& bytes) {
        seen = bytes;
        return Qt::CopyAction;
    });
    QWidget source;
    EXPECT_EQ(kw::StartTextDrag(&source, Block(marker)), Qt::CopyAction);
    kw::SetTextDragRunner(old);
    EXPECT_EQ(seen, Block(marker));
    mime.setText(QString::fromUtf8("Param\xC3\xA8tre"));
    EXPECT_TRUE(kw::DropTextMatches(&mime, marker));
}

TEST_F(GridDragTest, RealDragReturnsOnceItEnds) {
    // The offscreen platform ends a drag at once with nothing dropped.
    QWidget source;
    source.show();
    const auto started = kw::TextDragsStarted();
    // The real runner counts one started drag. A null source also returns IgnoreAction.
    EXPECT_EQ(kw::StartTextDrag(&source, Block("KWPARAMETER")), Qt::IgnoreAction);
    EXPECT_EQ(kw::TextDragsStarted(), started + 1);
    EXPECT_EQ(kw::StartTextDrag(nullptr, "x"), Qt::IgnoreAction);
}

} // namespace
