// Help/About: the dialog shows the program's icon 128 and picture 184 (compiled in
// from the source tree's pictures) above its texts.
#include "ui_fixture.h"

#include "app/ui/commands.h"
#include "platform/gui/dib_image.h"
#include "tests/plugins/plugin_fixture.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QWidget>

#include <filesystem>
#include <optional>

using namespace ui_test;

namespace {

// A failed load is reported with the file name, but the test goes on and compares against whatever
// image the loader holds.
QImage SourcePicture(const char* file) {
    kw::plugin::CDibImage picture;
    EXPECT_TRUE(picture.LoadFromFile(std::filesystem::path(KW_SOURCE_DIR) / "resources/pictures" / file)) << file;
    return picture.Image();
}

// A scripted responder stands in for the operator: it grabs the about dialog's pictures and label
// texts, then answers Accepted.
TEST_F(FrameFixture, AboutShowsTheProgramsIconAndPicture) {
    QImage dialogImage, icon, picture;
    QStringList texts;
    std::vector<int> shown;
    ScopedResponder look([&](int id, QDialog* dlg) -> std::optional<int> {
        shown.push_back(id);
        // The dialog is shown and pending events are processed before grabbing, so the images are
        // of the laid-out, painted dialog.
        dlg->show();
        QCoreApplication::processEvents();
        dialogImage = dlg->grab().toImage();
        // A missing child leaves the image null, so the comparison below fails instead of
        // crashing.
        if (auto* w = dlg->findChild<QWidget*>("picture_128")) icon = w->grab().toImage();
        if (auto* w = dlg->findChild<QWidget*>("picture_184")) picture = w->grab().toImage();
        for (auto* label : dlg->findChildren<QLabel*>()) texts << label->text();
        return QDialog::Accepted;
    });
    app.MainFrame()->Commands().Action(ID_APP_ABOUT)->trigger();
    // Exactly one dialog, the about dialog, may have been opened by the command.
    ASSERT_EQ(shown, std::vector<int>{CKWkestrelApp::kAboutDialogId});

    // Pixel for pixel the pictures of the source tree.
    EXPECT_EQ(icon.convertToFormat(QImage::Format_RGB32), SourcePicture("icon_128.bmp"));
    // The grabbed image is converted to RGB32 before being compared with the picture loaded from
    // the source tree.
    EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), SourcePicture("bitmap_184_about.bmp"));
    EXPECT_TRUE(texts.contains(QString::fromStdString(TextTable().GetText(48))));
    // The whole dialog is also matched against a stored reference picture.
    EXPECT_TRUE(kw_test::MatchesReference(dialogImage, "ui", "about_dialog"));
}

} // namespace
