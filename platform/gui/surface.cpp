#include "platform/gui/surface.h"

#include "platform/gui/gdi_data.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace kw {

Surface::Surface(CWnd* window)
    : target_(std::make_shared<detail::PaintTarget>()), window_(window) {
    Resize(0, 0);
}

Surface::~Surface() {
    // Contexts a plug-in still holds keep the image alive but no longer reach the window.
    target_->onDraw = nullptr;
}

void Surface::Resize(int width, int height) {
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
    image.fill(0xFFFFFFFF);
    target_->SetImage(std::move(image));
    valid_ = false;
}

CRect Surface::ClientRect() const {
    return CRect(0, 0, target_->ownedImage.width(), target_->ownedImage.height());
}

const QImage& Surface::Image() const { return target_->ownedImage; }

std::unique_ptr<CDC> Surface::CreateDC() const {
    // Capabilities of the screen: on the screen the printer scale is 1.
    return std::make_unique<CDC>(target_, window_, ScreenCaps());
}

void Surface::SetOnDraw(std::function<void()> onDraw) { target_->onDraw = std::move(onDraw); }
void Surface::ResetDrawn() { target_->drawNotified = false; }

namespace {
SurfaceWindow* g_capture = nullptr;
}

SurfaceWindow::SurfaceWindow(QWidget* parent) : QWidget(parent), surface_(this) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    surface_.SetOnDraw([this] { update(); });
    surface_.Resize(width(), height());
}

SurfaceWindow::~SurfaceWindow() {
    if (g_capture == this) g_capture = nullptr;
}

void SurfaceWindow::GetClientRect(LPRECT rect) const {
    if (rect) *rect = surface_.ClientRect();
}

CDC* SurfaceWindow::GetDC() {
    lent_.push_back(surface_.CreateDC());
    return lent_.back().get();
}

int SurfaceWindow::ReleaseDC(CDC* dc) {
    const auto it = std::find_if(lent_.begin(), lent_.end(), [dc](const auto& d) { return d.get() == dc; });
    if (it == lent_.end()) return 0;
    lent_.erase(it);
    return 1;
}

CWnd* SurfaceWindow::SetCapture() {
    SurfaceWindow* previous = g_capture;
    if (previous && previous != this) previous->releaseMouse();
    g_capture = this;
    grabMouse();
    return previous;
}

bool SurfaceWindow::ReleaseCapture() {
    if (!g_capture) return false;
    g_capture->releaseMouse();
    g_capture = nullptr;
    return true;
}

SurfaceWindow* SurfaceWindow::Capture() { return g_capture; }

void SurfaceWindow::Invalidate(bool erase) {
    (void)erase;
    surface_.Invalidate();
    update();
}

LRESULT SurfaceWindow::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return WindowProc(msg, wParam, lParam);
}

LRESULT SurfaceWindow::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    (void)msg;
    (void)wParam;
    (void)lParam;
    return 0;
}

void SurfaceWindow::RefreshSurface() {
    if (surface_.IsValid()) return;
    // Valid before painting, so an invalidate from inside the paint asks for one more.
    surface_.Validate();
    const std::unique_ptr<CDC> dc = surface_.CreateDC();
    // Erased to white first, as the platform's paint with erase does.
    dc->FillSolidRect(0, 0, width(), height(), RGB(255, 255, 255));
    OnPaintSurface(*dc);
}

void SurfaceWindow::paintEvent(QPaintEvent* event) {
    RefreshSurface();
    surface_.ResetDrawn();
    QPainter painter(this);
    const QRect r = event->rect();
    painter.drawImage(r, surface_.Image(), r);
}

void SurfaceWindow::resizeEvent(QResizeEvent* event) {
    // Only a real change of size invalidates the picture.
    const CRect r = surface_.ClientRect();
    if (r.Width() != event->size().width() || r.Height() != event->size().height())
        surface_.Resize(event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}

} // namespace kw
