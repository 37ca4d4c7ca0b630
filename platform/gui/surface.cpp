#include "platform/gui/surface.h"

#include "platform/core/ui_services.h"
#include "platform/gui/gdi_data.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace kw {

Surface::Surface(CWnd* window)
    : target_(std::make_shared<detail::PaintTarget>()), window_(window) {
    Resize(0, 0);
}

namespace {
std::size_t g_surfaceBytes = 0;
}

std::size_t SurfaceBytesHeld() { return g_surfaceBytes; }

Surface::~Surface() {
    g_surfaceBytes -= static_cast<std::size_t>(target_->ownedImage.sizeInBytes());
    // Contexts a plug-in still holds keep the image alive but no longer reach the window.
    target_->onDraw = nullptr;
}

QSize MaxSurfaceSize() {
    int width = std::max(Screen().Width(), 0), height = std::max(Screen().Height(), 0);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const QScreen* screen : QGuiApplication::screens()) {
            width = std::max(width, screen->geometry().width());
            height = std::max(height, screen->geometry().height());
        }
    }
    return QSize(width, height);
}

void Surface::Resize(int width, int height) {
    const QSize max = MaxSurfaceSize();
    QImage image(std::clamp(width, 0, max.width()), std::clamp(height, 0, max.height()), QImage::Format_RGB32);
    image.fill(0xFFFFFFFF);
    g_surfaceBytes -= static_cast<std::size_t>(target_->ownedImage.sizeInBytes());
    g_surfaceBytes += static_cast<std::size_t>(image.sizeInBytes());
    target_->SetImage(std::move(image));
    target_->reported = QRect();
    valid_ = false;
}

CRect Surface::ClientRect() const {
    return CRect(0, 0, target_->ownedImage.width(), target_->ownedImage.height());
}

const QImage& Surface::Image() const { return target_->ownedImage; }

void Surface::SetOnDraw(std::function<void(const QRect&)> onDraw) { target_->onDraw = std::move(onDraw); }
void Surface::ResetDrawn(const QRect& shown) { target_->reported = shown; }

namespace {
SurfaceWindow* g_capture = nullptr;
}

SurfaceWindow::SurfaceWindow(QWidget* parent) : QWidget(parent), surface_(this) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    surface_.SetOnDraw([this](const QRect& area) { update(area); });
}

QSize SurfaceWindow::SurfaceSize() const {
    // Neither placed nor shown: the size is the toolkit's default, not the window's.
    if (!testAttribute(Qt::WA_Resized) && !isVisible()) {
        const CRect r = surface_.ClientRect();
        return QSize(r.Width(), r.Height());
    }
    const QSize max = MaxSurfaceSize();
    return QSize(std::clamp(width(), 0, max.width()), std::clamp(height(), 0, max.height()));
}

void SurfaceWindow::SyncSurfaceSize(bool make) {
    if (!made_ && !make) return;
    if (!testAttribute(Qt::WA_Resized) && !isVisible()) return;
    made_ = true;
    const QSize size = SurfaceSize();
    const CRect r = surface_.ClientRect();
    if (r.Width() != size.width() || r.Height() != size.height()) surface_.Resize(size.width(), size.height());
}

SurfaceWindow::~SurfaceWindow() {
    if (g_capture == this) g_capture = nullptr;
}

void SurfaceWindow::GetClientRect(LPRECT rect) const {
    const QSize size = SurfaceSize();
    if (rect) *rect = CRect(0, 0, size.width(), size.height());
}

CDC* SurfaceWindow::GetDC() {
    if (nowhere_ > 0) {
        // A target without a device: every drawing call leaves it as it was.
        lent_.push_back(std::make_unique<CDC>(std::make_shared<detail::PaintTarget>(), this, ScreenCaps()));
        return lent_.back().get();
    }
    SyncSurfaceSize(true);
    lent_.push_back(surface_.CreateDC());
    return lent_.back().get();
}

bool SurfaceWindow::IsShownNowhere() const { return visibleRegion().isEmpty(); }

void SurfaceWindow::ReleaseSurfaceImage() {
    if (!made_) return;
    made_ = false;
    surface_.Resize(0, 0);
}

SurfaceWindow::DrawingNowhere::DrawingNowhere(SurfaceWindow& window) : window_(window) {
    window_.ReleaseSurfaceImage();
    ++window_.nowhere_;
}

SurfaceWindow::DrawingNowhere::~DrawingNowhere() { --window_.nowhere_; }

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
    SyncSurfaceSize(true);
    if (surface_.IsValid()) return;
    // Valid before painting, so an invalidate from inside the paint asks for one more.
    surface_.Validate();
    const std::unique_ptr<CDC> dc = surface_.CreateDC();
    // Erased to white first, as the platform's paint with erase does.
    const CRect r = surface_.ClientRect();
    dc->FillSolidRect(0, 0, r.Width(), r.Height(), RGB(255, 255, 255));
    OnPaintSurface(*dc);
}

void SurfaceWindow::paintEvent(QPaintEvent* event) {
    // The graphic's own paint, if it runs now, is shown by this paint as far as it
    // lies in the area being painted.
    const QRect r = event->rect();
    // The image is made first: making it forgets what was shown.
    SyncSurfaceSize(true);
    surface_.ResetDrawn(r);
    RefreshSurface();
    surface_.ResetDrawn();
    QPainter painter(this);
    painter.drawImage(r, surface_.Image(), r);
}

void SurfaceWindow::resizeEvent(QResizeEvent* event) {
    // Only a real change of size invalidates the picture; a window not yet
    // painted makes its image at its first paint.
    SyncSurfaceSize(false);
    QWidget::resizeEvent(event);
}

} // namespace kw
