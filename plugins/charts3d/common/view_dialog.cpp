/*
 * Runs the View dialog: four sliders hold the camera values, and every slider move repaints a
 * preview. The preview draws a cube through a CPointScene built from the current slider positions.
 * accept copies the slider positions back into the public members. OnInitDialog must run before
 * the dialog shows, because it sets the ranges, the starting positions and the preview's centre;
 * DoModal calls it, and EditCamera wraps the whole round trip for a graphic's camera.
 */
#include "plugins/charts3d/common/view_dialog.h"

#include "platform/gui/modal.h"

#include <QPainter>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

using namespace kw;

namespace {

// Dialog units of the dialog's 8-point font to pixels.
QRect Units(int x, int y, int w, int h) { return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8); }

// A slider position from a camera value: truncated, then moved into the range
// (a value beyond any int goes to the nearer end, never through an undefined cast).
int SliderPosition(double value, int low, int high) {
    // A value that is not a number fails the first test and goes to low. With high 5000, a value
    // of 5000.7 gives 5000, and 123.9 gives 123.
    if (!(value >= low)) return low;
    if (value > high) return high;
    return static_cast<int>(value);
}

QSlider* MakeSlider(QWidget* parent, Qt::Orientation orientation, int id, QRect geometry) {
    auto* slider = new QSlider(orientation, parent);
    // The object name is the control id written as text.
    slider->setObjectName(QString::number(id));
    slider->setTickPosition(QSlider::NoTicks);
    // A vertical trackbar has its minimum at the top.
    if (orientation == Qt::Vertical) slider->setInvertedAppearance(true);
    slider->setGeometry(geometry);
    return slider;
}

} // namespace

CViewPreview::CViewPreview(CViewDialog* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
    setObjectName(QString::number(CViewDialog::IDC_PREVIEW));
}

QImage CViewPreview::Render() const {
    // The image is at least one pixel each way, so a preview with no size still gets an image.
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc(&image);
    // Drawing goes through the owner's PaintPreview, with the widget's own rectangle as the client
    // area.
    m_owner->PaintPreview(&dc, CRect(0, 0, width(), height()));
    return image;
}

void CViewPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Render());
}

CViewDialog::CViewDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("View");
    // Dialog units are scaled by 3/2 across and 13/8 down, so 250 x 185 units give a fixed 375 x
    // 300 pixels.
    setFixedSize(Units(0, 0, 250, 185).size());
    m_ok = new QPushButton("OK", this);
    m_ok->setGeometry(Units(88, 160, 50, 14));
    // OK is the default button, so Enter accepts.
    m_ok->setDefault(true);
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setGeometry(Units(160, 160, 50, 14));
    m_preview = new CViewPreview(this, this);
    m_preview->setGeometry(Units(8, 8, 160, 120));
    m_rotationSlider = MakeSlider(this, Qt::Horizontal, IDC_ROTATION, Units(8, 136, 152, 15));
    m_elevationSlider = MakeSlider(this, Qt::Vertical, IDC_ELEVATION, Units(176, 8, 16, 128));
    m_distanceSlider = MakeSlider(this, Qt::Vertical, IDC_DISTANCE, Units(208, 8, 16, 128));
    m_scaleSlider = MakeSlider(this, Qt::Vertical, IDC_SCALE, Units(224, 8, 16, 128));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Every slider change repaints the preview, which reads all four sliders afresh.
    for (QSlider* slider : {m_rotationSlider, m_elevationSlider, m_distanceSlider, m_scaleSlider})
        connect(slider, &QSlider::valueChanged, m_preview, qOverload<>(&QWidget::update));
}

QSlider* CViewDialog::Slider(int id) const {
    switch (id) {
    case IDC_ELEVATION: return m_elevationSlider;
    case IDC_ROTATION: return m_rotationSlider;
    case IDC_SCALE: return m_scaleSlider;
    case IDC_DISTANCE: return m_distanceSlider;
    // Unknown ids return null.
    default: return nullptr;
    }
}

void CViewDialog::OnInitDialog() {
    // Ranges are set before positions because a slider clamps a value to its current range. Scale
    // and distance are doubles, so SliderPosition brings them into range before they are set.
    m_elevationSlider->setRange(0, 180);
    m_rotationSlider->setRange(0, 360);
    m_elevationSlider->setValue(m_elevation);
    m_rotationSlider->setValue(m_rotation);
    m_scaleSlider->setRange(10, 5000);
    m_distanceSlider->setRange(50, 1000);
    m_scaleSlider->setValue(SliderPosition(m_scale, 10, 5000));
    m_distanceSlider->setValue(SliderPosition(m_distance, 50, 1000));
    const QRect r = m_preview->rect();
    m_previewRect = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    // The preview's centre is the middle of its own rectangle. A zero offset leaves the world
    // origin there, so the cube's corner at (0, 0, 0) sits at the centre.
    m_scene.m_centreX = m_previewRect.left + (m_previewRect.right - m_previewRect.left) / 2;
    m_scene.m_centreY = m_previewRect.top + (m_previewRect.bottom - m_previewRect.top) / 2;
    m_scene.m_offset = CPoint3D(0, 0, 0);
}

void CViewDialog::EditCamera(int& rotation, int& elevation, double& scale, double& distance) {
    CViewDialog dialog;
    dialog.m_elevation = elevation;
    dialog.m_rotation = rotation;
    dialog.m_scale = scale;
    dialog.m_distance = distance;
    // Only result 1 writes the camera back; Cancel or closing leaves all four values untouched.
    if (dialog.DoModal() == 1) {
        elevation = dialog.m_elevation;
        rotation = dialog.m_rotation;
        scale = dialog.m_scale;
        distance = dialog.m_distance;
    }
}

int CViewDialog::DoModal() {
    OnInitDialog();
    // An accepted dialog maps to 1, and anything else maps to 2.
    return RunModal(*this, kResourceId) == QDialog::Accepted ? 1 : 2;
}

void CViewDialog::PaintPreview(CDC* dc, const CRect& client) {
    CRect area = client;
    dc->FillSolidRect(&area, RGB(255, 255, 255));
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&area);
    // The scale and distance sliders feed the scene directly, as whole numbers.
    m_scene.m_scale = m_scaleSlider->value();
    m_scene.m_ownerDistance = m_distanceSlider->value();
    m_scene.SetCamera(m_scene.m_ownerDistance, m_rotationSlider->value(), m_elevationSlider->value());

    // The lambda moves to the first point and draws lines through the rest.
    auto stroke = [&](std::initializer_list<CPoint3D> points) {
        bool first = true;
        for (const CPoint3D& p : points) {
            if (first) m_scene.MoveTo3D(dc, p);
            else m_scene.LineTo3D(dc, p);
            first = false;
        }
    };
    // The cube's edges of side 50 are drawn first, then the axes out to 100 with their letters at
    // the ends.
    stroke({{50, 0, 0}, {50, 50, 0}, {0, 50, 0}, {0, 50, 50}, {0, 0, 50}, {50, 0, 50}, {50, 0, 0}});
    stroke({{50, 50, 0}, {50, 50, 50}, {0, 50, 50}});
    stroke({{50, 50, 50}, {50, 0, 50}});
    stroke({{50, 0, 0}, {0, 0, 0}, {0, 50, 0}});
    stroke({{0, 0, 0}, {0, 0, 50}});
    const struct {
        CPoint3D end;
        const char* label;
    } axes[] = {{{100, 0, 0}, "X"}, {{0, 100, 0}, "Y"}, {{0, 0, 100}, "Z"}};
    for (const auto& axis : axes) {
        stroke({{0, 0, 0}, axis.end});
        m_scene.TextOut3D(dc, axis.end, axis.label);
    }
    // Restoring the saved state removes the clip set above.
    dc->RestoreDC(saved);
}

void CViewDialog::accept() {
    // Slider positions go into the members before QDialog::accept closes the dialog. As a result,
    // scale and distance come back as whole numbers within the slider ranges.
    m_elevation = m_elevationSlider->value();
    m_rotation = m_rotationSlider->value();
    m_scale = m_scaleSlider->value();
    m_distance = m_distanceSlider->value();
    QDialog::accept();
}
