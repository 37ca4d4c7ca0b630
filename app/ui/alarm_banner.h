// CAlarmBanner: the small always-on-top window that exists while a controller is
// connected. It shows whether any alarm is active (caption, flashing, size), offers
// the engine-stop button when the contract asks for it, and receives the link's
// engine-stop and sign-off acknowledgements.
//
// Life: CKWkestrelApp::CreateAlarmBanner at connect (tearing down any earlier
// banner), CKWkestrelApp::ShowAlarmBanner once the link is online,
// CKWkestrelApp::DestroyAlarmBanner at disconnect. The window flashes on a
// GUI-thread timer; no other thread touches it.
#pragma once

#include "platform/core/messages.h"

#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <string>

class CKWkestrelApp;
class QLabel;
class QTimer;

// Button 1018: red, with its text centred, drawn pushed while held.
class CStopButton : public QPushButton {
    Q_OBJECT
public:
    explicit CStopButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CAlarmBanner : public QWidget, public kw::MessageTarget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 138;
    static constexpr int kStopButtonId = 1018;
    static constexpr int kPictureAId = 1082;
    static constexpr int kPictureBId = 1084;
    static constexpr int kFlashMs = 500;
    // Dialog 138 is 81 dialog units wide; its own caption strip stands in for the title bar.
    static constexpr int kClientWidth = 122;
    static constexpr int kCaptionHeight = 20;
    static constexpr int kButtonSize = 72;
    static constexpr int kPictureWidth = 106;
    static constexpr int kPictureHeight = 100;

    // Runs the dialog's initialisation: texts, controls for STOPBUTTON, place under
    // the frame's menu bar at its right edge, banner running set, flashing started.
    // Not shown yet. Registers with the link as the receiver of its acknowledgements.
    CAlarmBanner(CKWkestrelApp& app, QWidget* frame);
    ~CAlarmBanner() override;

    kw::HWND Handle() const { return m_hWnd; }

    // Shown and topmost, without moving, sizing or taking the focus.
    void ShowTopmost();
    void SetAlarmState(std::uint8_t state);
    std::uint8_t AlarmState() const { return m_alarmState; }

    void OnEngineStop();
    void OnEngineStopAck();
    void OnSignOffAck();
    // One step of the flasher (the timer runs it every 500 ms).
    void FlashTick();

    // Unhooks from the link, stops flashing and goes: at once, or when the
    // banner's own handler that is running returns.
    void Destroy();

    std::string Caption() const { return m_caption; }
    bool CaptionInverted() const { return m_inverted; }
    bool Flashing() const;
    CStopButton* StopButton() const { return m_stopButton; }
    QLabel* PictureA() const { return m_pictureA; }
    QLabel* PictureB() const { return m_pictureB; }

    kw::LRESULT HandleMessage(kw::Message& message) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override {}
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Marks a handler of ours on the stack, so the banner is not deleted under it.
    struct HandlerScope {
        explicit HandlerScope(CAlarmBanner& b);
        ~HandlerScope();
        CAlarmBanner& banner;
    };
    void SetCaption(const std::string& text);
    void PaintCaption();
    void ApplySize();
    bool StopButtonOn() const;

    CKWkestrelApp& m_app;
    kw::HWND m_hWnd = 0;
    std::uint8_t m_alarmState = 0;
    std::string m_caption;
    bool m_inverted = false;
    int m_handlerDepth = 0;
    bool m_deletePending = false;
    QLabel* m_captionStrip = nullptr;
    CStopButton* m_stopButton = nullptr;
    QLabel* m_pictureA = nullptr;
    QLabel* m_pictureB = nullptr;
    QTimer* m_flasher = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
