/*
 * Builds and runs the always-on-top alarm window: a caption strip, two warning pictures stacked in
 * one rectangle and a red stop button, driven by a 500 ms timer. SetAlarmState picks the caption
 * text, starts or stops the alarm sound and resizes the window; FlashTick then inverts the caption
 * and swaps the pictures only while the state is nonzero. The link's acknowledgements arrive
 * through HandleMessage, and the stop button's handler and HandleMessage each hold a HandlerScope,
 * so a Destroy called inside one of them only marks the banner and the outermost scope deletes it
 * later. The window handle is registered with the link in the constructor, and Destroy and the
 * destructor unregister it only while it is still the registered one.
 */
#include "app/ui/alarm_banner.h"

#include "app/link/comms.h"
#include "app/link/link_messages.h"
#include "app/model/contract_config.h"
#include "app/model/debug_log.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QTimer>
#include <qdrawutil.h>

namespace {

// Pictures 180 and 181: a warning sign and the same sign in reversed colours.
QPixmap WarningPicture(bool reversed) {
    // Filled background with a black-outlined triangle, a bar and a dot; the reversed picture uses
    // a red background and a yellow sign, so showing the two in turn makes the sign blink.
    QPixmap pixmap(CAlarmBanner::kPictureWidth, CAlarmBanner::kPictureHeight);
    const QColor back = reversed ? QColor(255, 0, 0) : QColor(192, 192, 192);
    const QColor sign = reversed ? QColor(255, 255, 0) : QColor(255, 0, 0);
    pixmap.fill(back);
    QPainter p(&pixmap);
    const int w = pixmap.width(), h = pixmap.height();
    p.setPen(Qt::black);
    p.setBrush(sign);
    p.drawPolygon(QPolygon({QPoint(w / 2, 8), QPoint(w - 10, h - 10), QPoint(10, h - 10)}));
    p.setBrush(Qt::black);
    p.drawRect(w / 2 - 4, 34, 8, 32);
    p.drawRect(w / 2 - 4, 72, 8, 8);
    return pixmap;
}
} // namespace

// ---------------------------------------------------------------- stop button

CStopButton::CStopButton(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("StopButton"));
    setFocusPolicy(Qt::NoFocus);
}

void CStopButton::paintEvent(QPaintEvent*) {
    // Painted by hand: the bevel is drawn sunken while isDown, the red fill is inset 2 px so the
    // bevel stays visible, and the text is centred over it.
    QPainter p(this);
    const QRect r = rect();
    qDrawWinButton(&p, r, palette(), isDown());
    p.fillRect(r.adjusted(2, 2, -2, -2), QColor(255, 0, 0));
    p.setPen(Qt::black);
    p.setBackground(QColor(255, 0, 0));
    p.drawText(r, Qt::AlignCenter, text());
}

// ---------------------------------------------------------------- banner

CAlarmBanner::HandlerScope::HandlerScope(CAlarmBanner& b) : banner(b) { ++banner.m_handlerDepth; }

CAlarmBanner::HandlerScope::~HandlerScope() {
    // Only the outermost scope acts, because nested handlers each add one to the depth;
    // deleteLater keeps the object alive until control is back in the event loop, past the rest of
    // the caller's frame.
    if (--banner.m_handlerDepth == 0 && banner.m_deletePending) banner.deleteLater();
}

CAlarmBanner::CAlarmBanner(CKWkestrelApp& app, QWidget* frame)
    : QWidget(frame, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_app(app) {
    setObjectName(QStringLiteral("AlarmBanner"));
    // With WA_ShowWithoutActivating and NoFocus, showing the banner leaves the keyboard focus in
    // the main frame.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    m_captionStrip = new QLabel(this);
    m_captionStrip->setObjectName(QStringLiteral("Caption"));
    m_captionStrip->setAutoFillBackground(true);
    m_captionStrip->setIndent(4);
    m_captionStrip->setGeometry(0, 0, kClientWidth, kCaptionHeight);

    // Pictures A and B share one rectangle; at most one is visible at a time, and FlashTick swaps
    // them.
    m_pictureA = new QLabel(this);
    m_pictureA->setPixmap(WarningPicture(false));
    m_pictureA->setGeometry(0, kCaptionHeight, kPictureWidth, kPictureHeight);
    m_pictureA->setEnabled(false);
    m_pictureB = new QLabel(this);
    m_pictureB->setPixmap(WarningPicture(true));
    m_pictureB->setAlignment(Qt::AlignCenter);
    m_pictureB->setGeometry(0, kCaptionHeight, kPictureWidth, kPictureHeight);
    m_pictureB->setEnabled(false);

    m_stopButton = new CStopButton(this);
    m_stopButton->resize(kButtonSize, kButtonSize);
    connect(m_stopButton, &QPushButton::clicked, this, [this] {
        // The scope matters here: OnEngineStop can open a message box whose event loop may deliver
        // a disconnect that calls Destroy.
        HandlerScope scope(*this);
        OnEngineStop();
    });

    // Texts.
    m_alarmState = 0;
    // m_alarmState is zeroed before ApplySize below, so the banner starts at caption-only height
    // unless the stop button is on.
    SetCaption(TextTable().GetText(kTextAlarmsClear));
    m_stopButton->setText(kw::ToQString(TextTable().GetText(kTextEngineStop)));

    // The button or picture A, by STOPBUTTON.
    const bool stop = StopButtonOn();
    m_pictureA->setVisible(!stop);
    m_stopButton->setEnabled(stop);
    m_stopButton->setVisible(stop);
    m_pictureB->hide();

    // Under the frame's menu bar at its right edge, clear of a vertical scroll bar.
    ApplySize();
    // Placed only when the frame is a CMainFrame with a central widget. Example: client at global
    // (100, 50), width 800, scroll bar 17: x = 100 + 800 - 122 - 17 = 761, y = 50.
    if (auto* main = qobject_cast<CMainFrame*>(frame); main && main->centralWidget()) {
        QWidget* client = main->centralWidget();
        const QPoint origin = client->mapToGlobal(QPoint(0, 0));
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        move(origin.x() + client->width() - kClientWidth - scrollBar, origin.y());
    }

    // Running; the flasher is a GUI-thread timer, so only this thread touches the window.
    m_app.m_bannerRunning = true;
    // The running flag set just above is what makes closeEvent refuse every close.
    m_flasher = new QTimer(this);
    m_flasher->setInterval(kFlashMs);
    connect(m_flasher, &QTimer::timeout, this, [this] { FlashTick(); });
    m_flasher->start();

    // The handle is what the link addresses its acknowledgements to; they come back through
    // HandleMessage.
    m_hWnd = kw::RegisterWindow(this);
    m_app.m_comms.SetAlarmBanner(m_hWnd);
}

CAlarmBanner::~CAlarmBanner() {
    // Each step is guarded: a newer banner may already be registered with the link and the app,
    // and the old banner's teardown must not clear it.
    if (m_app.m_comms.AlarmBanner() == m_hWnd) m_app.m_comms.SetAlarmBanner(0);
    kw::UnregisterWindow(m_hWnd);
    if (m_app.m_alarmBanner == this) m_app.m_alarmBanner = nullptr;
}

bool CAlarmBanner::StopButtonOn() const { return m_app.m_config.m_stopButton != 0; }

bool CAlarmBanner::Flashing() const { return m_flasher && m_flasher->isActive(); }

void CAlarmBanner::ShowTopmost() {
    show();
    raise();
}

void CAlarmBanner::SetCaption(const std::string& text) {
    m_caption = text;
    setWindowTitle(kw::ToQString(text));
    m_captionStrip->setText(kw::ToQString(text));
    PaintCaption();
}

void CAlarmBanner::PaintCaption() {
    // The active title look, or its inverse while a flash is on.
    QPalette p = m_captionStrip->palette();
    const QColor active(0, 0, 128), text(255, 255, 255);
    p.setColor(QPalette::Window, m_inverted ? text : active);
    p.setColor(QPalette::WindowText, m_inverted ? active : text);
    m_captionStrip->setPalette(p);
}

void CAlarmBanner::ApplySize() {
    // Example: state 0 without a stop button gives 122 x 20, the caption strip alone; an active
    // state or the stop button gives 122 x 142, a square under the caption.
    const int cx = kClientWidth;
    const bool square = m_alarmState != 0 || StopButtonOn();
    setFixedSize(cx, square ? cx + kCaptionHeight : kCaptionHeight);
}

void CAlarmBanner::SetAlarmState(std::uint8_t s) {
    CContractConfig& config = m_app.m_config;
    // The sound starts only when the state changes to a different nonzero value; repeating the
    // same state refreshes the caption but leaves the sound alone.
    if (s != 0) {
        SetCaption(TextTable().GetText(kTextAlarmsActive));
        if (s != m_alarmState) config.PlaySoundSlot(SOUND_ALARM_BASE + s);
    } else {
        // Only the banner's own sound: another event's sound keeps playing.
        if (config.m_playingSound == SOUND_ALARM_BASE + m_alarmState) config.StopSound();
        SetCaption(TextTable().GetText(kTextAlarmsClear));
    }
    // Stored only after the clearing branch, which needs the old state to find the sound slot it
    // started.
    m_alarmState = s;
    ApplySize();
}

void CAlarmBanner::FlashTick() {
    const bool stop = StopButtonOn();
    // Active: each tick inverts the caption and, without a stop button, swaps the pictures, so one
    // blink takes 1 s. Clear: the caption is restored once and picture A stays steady.
    if (m_alarmState != 0) {
        m_inverted = !m_inverted;
        PaintCaption();
        if (!stop) {
            const bool aShown = !m_pictureA->isHidden();
            m_pictureA->setVisible(!aShown);
            m_pictureB->setVisible(aShown);
        }
    } else {
        if (m_inverted) {
            m_inverted = false;
            PaintCaption();
        }
        m_pictureA->setVisible(!stop);
        m_pictureB->hide();
    }
}

void CAlarmBanner::OnEngineStop() {
    kw::Log(DBG_EXCHANGE, "Engine stop");
    CComms& comms = m_app.m_comms;
    // The link drops a stop it cannot send; the operator must know it went nowhere.
    if (!(comms.GetFlags() & LINK_CONNECTED)) {
        kw::Log(DBG_EXCHANGE, "Engine stop - not sent as not connected");
        kw::AfxMessageBox(TextTable().GetText(kTextNotConnected), kw::MB_OK);
        return;
    }
    // The acknowledgement comes back later as WM_ENGINE_STOP_ACK and reaches OnEngineStopAck
    // through HandleMessage.
    comms.RequestEngineStop();
}

void CAlarmBanner::OnEngineStopAck() {
    kw::Log(DBG_EXCHANGE, "Engine stop acknowledge");
    kw::AfxMessageBox(TextTable().GetText(kTextStopAcknowledged), kw::MB_OK);
}

void CAlarmBanner::OnSignOffAck() {
    kw::Log(DBG_EXCHANGE, "Sign Off acknowledge");
    // The app's disconnect handling may Destroy this banner while HandleMessage's scope is still
    // held, which is why deletion can be deferred.
    m_app.OnDisconnected();
}

void CAlarmBanner::Destroy() {
    // The unhooking is done at once, so the link stops addressing the banner even when deletion
    // waits; the timer is stopped and the window hidden so nothing flashes meanwhile.
    if (m_app.m_comms.AlarmBanner() == m_hWnd) m_app.m_comms.SetAlarmBanner(0);
    kw::UnregisterWindow(m_hWnd);
    if (m_app.m_alarmBanner == this) m_app.m_alarmBanner = nullptr;
    m_flasher->stop();
    hide();
    // Inside a handler only the flag is set and the outermost HandlerScope deletes; otherwise the
    // banner is deleted here, and the caller must not touch it afterwards.
    if (m_handlerDepth > 0) m_deletePending = true;
    else delete this;
}

kw::LRESULT CAlarmBanner::HandleMessage(kw::Message& message) {
    HandlerScope scope(*this);
    // Nonzero for the two acknowledgements handled here, 0 for any other message.
    switch (message.msg) {
    case WM_ENGINE_STOP_ACK:
        OnEngineStopAck();
        return 1;
    case WM_SIGN_OFF_ACK:
        OnSignOffAck();
        return 1;
    default:
        return 0;
    }
}

void CAlarmBanner::closeEvent(QCloseEvent* event) {
    // Closes, such as the system close command, are refused while the running flag is set; the
    // banner goes through Destroy instead.
    if (m_app.m_bannerRunning) event->ignore();
    else event->accept();
}

void CAlarmBanner::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape never close the banner.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CAlarmBanner::moveEvent(QMoveEvent* event) {
    // Keeps the window inside the screen work area after any move, drags included. Example: work
    // bottom 1040, top 950, height 142: 1092 exceeds 1040, so y becomes max(work top, 898). The
    // corrective move re-enters here with a position that already fits.
    QWidget::moveEvent(event);
    const kw::ScreenRect work = kw::Screen().WorkArea();
    QRect r = frameGeometry();
    QPoint to = r.topLeft();
    if (r.top() < work.top) to.setY(work.top);
    else if (r.top() + r.height() > work.bottom) to.setY(std::max(work.top, work.bottom - r.height()));
    if (r.left() < work.left) to.setX(work.left);
    else if (r.left() + r.width() > work.right) to.setX(std::max(work.left, work.right - r.width()));
    if (to != r.topLeft()) move(to);
}

void CAlarmBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int cx = width();
    // The caption strip spans the width and the button is centred below it. Example at 122 x 142:
    // x = (122 - 72) / 2 = 25, y = 20 + (142 - 20 - 72) / 2 = 45.
    m_captionStrip->setGeometry(0, 0, cx, kCaptionHeight);
    m_stopButton->move((cx - m_stopButton->width()) / 2,
                       kCaptionHeight + (height() - kCaptionHeight - m_stopButton->height()) / 2);
}

void CAlarmBanner::mousePressEvent(QMouseEvent* event) {
    // The caption strip moves the window, as a title bar would.
    m_dragging = event->button() == Qt::LeftButton && event->position().y() < kCaptionHeight;
    if (m_dragging) m_dragOffset = event->globalPosition().toPoint() - pos();
    QWidget::mousePressEvent(event);
}

void CAlarmBanner::mouseMoveEvent(QMouseEvent* event) {
    // The button state is checked as well, so a move after the left button is released does not
    // drag.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}
