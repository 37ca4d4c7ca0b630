// The modal View dialog of the 3-D kinds: rotation, elevation, camera distance and
// projection scale on four sliders, with a preview cube that follows them while
// they move. The graphic takes the four values back only after OK.
#pragma once

#include "plugins/charts3d/common/scene3d.h"

#include <QDialog>
#include <QWidget>

class QPushButton;
class QSlider;

// The preview: a cube of side 50 with its three labelled axes, seen through the
// sliders' camera, drawn through a device context on white.
class CViewPreview : public QWidget {
public:
    explicit CViewPreview(class CViewDialog* owner, QWidget* parent);
    // The preview as it stands, drawn into an image of the control's size.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class CViewDialog* m_owner;
};

class CViewDialog : public QDialog {
public:
    static constexpr int kResourceId = 132;
    enum : int {
        IDC_ELEVATION = 1002, IDC_ROTATION = 1003, IDC_SCALE = 1004, IDC_DISTANCE = 1005, IDC_PREVIEW = 1006,
    };

    explicit CViewDialog(QWidget* parent = nullptr);

    // Shows the dialog modally with the members as the sliders' starting positions;
    // IDOK (1) when the operator accepted, the members then hold the new camera.
    int DoModal();
    // Runs the dialog on a graphic's camera; the four change only when OK is chosen.
    static void EditCamera(int& rotation, int& elevation, double& scale, double& distance);

    // Reads the sliders into the preview scene and draws the preview on `dc`.
    void PaintPreview(kw::CDC* dc, const kw::CRect& client);

    QSlider* Slider(int id) const;
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    CViewPreview* Preview() const { return m_preview; }

    int m_rotation = 0;
    int m_elevation = 0;
    double m_scale = 0;
    double m_distance = 0;

protected:
    void accept() override;

private:
    void OnInitDialog();

    kw::CRect m_previewRect;
    CPointScene m_scene;
    CViewPreview* m_preview = nullptr;
    QSlider* m_distanceSlider = nullptr;
    QSlider* m_scaleSlider = nullptr;
    QSlider* m_rotationSlider = nullptr;
    QSlider* m_elevationSlider = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
