// The View dialog on its own: sliders start from the camera (clamped to their
// ranges), the preview follows them, OK hands the positions back and Cancel
// does not.
#include "platform/gui/modal.h"
#include "plugins/charts3d/common/view_dialog.h"
#include "tests/plugins/plugin_test_app.h"
#include "tests/plugins/plugin_fixture.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <functional>

namespace {

void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

// Runs the dialog with the camera given, letting `act` work on it before `button` is clicked.
int RunDialog(CViewDialog& dialog, const std::function<void(QDialog*)>& act, const char* button) {
    kw::SetDialogResponder([&](int id, QDialog* d) -> std::optional<int> {
        EXPECT_EQ(id, CViewDialog::kResourceId);
        act(d);
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == button) b->click();
        return d->result();
    });
    const int result = dialog.DoModal();
    kw::SetDialogResponder({});
    return result;
}

TEST(ViewDialog, SlidersStartClampedAndOkTakesThemBack) {
    kw_test::PluginApp();
    struct Case {
        int rotation, elevation;
        double scale, distance;
        int sliders[4];  // rotation, elevation, scale, distance
    };
    const Case cases[] = {
        {30, 60, 784, 400, {30, 60, 784, 400}},
        {400, -5, 9000.7, 20, {360, 0, 5000, 50}},
        {0, 180, 1e300, -1e300, {0, 180, 5000, 50}},
    };
    for (const Case& c : cases) {
        CViewDialog dialog;
        dialog.m_rotation = c.rotation;
        dialog.m_elevation = c.elevation;
        dialog.m_scale = c.scale;
        dialog.m_distance = c.distance;
        int seen[4] = {};
        EXPECT_EQ(RunDialog(dialog, [&](QDialog*) {
                      const int ids[] = {CViewDialog::IDC_ROTATION, CViewDialog::IDC_ELEVATION, CViewDialog::IDC_SCALE,
                                         CViewDialog::IDC_DISTANCE};
                      for (int i = 0; i < 4; ++i) seen[i] = dialog.Slider(ids[i])->value();
                  }, "OK"),
                  1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(seen[i], c.sliders[i]) << c.rotation << " slider " << i;
        EXPECT_EQ(dialog.m_rotation, c.sliders[0]);
        EXPECT_EQ(dialog.m_elevation, c.sliders[1]);
        EXPECT_EQ(dialog.m_scale, c.sliders[2]);
        EXPECT_EQ(dialog.m_distance, c.sliders[3]);
    }
}

TEST(ViewDialog, CancelKeepsTheCameraAndThePreviewFollowsTheSliders) {
    kw_test::PluginApp();
    CViewDialog dialog;
    dialog.m_rotation = 0;
    dialog.m_elevation = 60;
    dialog.m_scale = 300;
    dialog.m_distance = 250;
    QImage atZero, atFull, moved;
    EXPECT_EQ(RunDialog(dialog, [&](QDialog*) {
                  atZero = dialog.Preview()->Render();
                  Key(dialog.Slider(CViewDialog::IDC_ROTATION), Qt::Key_End);
                  atFull = dialog.Preview()->Render();
                  Key(dialog.Slider(CViewDialog::IDC_ELEVATION), Qt::Key_PageUp);
                  moved = dialog.Preview()->Render();
              }, "Cancel"),
              2);
    EXPECT_EQ(dialog.m_rotation, 0);
    EXPECT_EQ(dialog.m_elevation, 60);
    EXPECT_EQ(dialog.m_scale, 300);
    EXPECT_EQ(dialog.m_distance, 250);
    // A full turn draws the same preview; a tilt does not.
    // A full turn draws the same preview, up to the truncation of coordinates that
    // lie exactly on a pixel at 0 and a hair below it at 360: every drawn pixel of one
    // has a drawn pixel of the other next to it.
    auto near = [](const QImage& a, const QImage& b) {
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) == QColor(Qt::white).rgb()) continue;
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx)
                        found = b.valid(x + dx, y + dy) && b.pixel(x + dx, y + dy) == a.pixel(x, y);
                if (!found) return false;
            }
        return true;
    };
    EXPECT_TRUE(near(atZero, atFull));
    EXPECT_TRUE(near(atFull, atZero));
    EXPECT_FALSE(near(atZero, moved));
    EXPECT_TRUE(kw_test::MatchesReference(atZero, "charts3d", "view_preview"));
}

TEST(ViewDialog, SmallestDistanceDrawsWithinThePreview) {
    kw_test::PluginApp();
    CViewDialog dialog;
    dialog.m_rotation = 45;
    dialog.m_elevation = 90;
    dialog.m_scale = 5000;
    dialog.m_distance = 50;  // the cube's far corner lies behind the camera
    QImage preview;
    RunDialog(dialog, [&](QDialog*) { preview = dialog.Preview()->Render(); }, "Cancel");
    EXPECT_FALSE(preview.isNull());
}

} // namespace
