// CModeToolbar: the eleven drop buttons at the top of the frame's left column.
// Three switch the mode; the others repeat commands of the current mode.
#pragma once

#include <QWidget>

#include <array>
#include <string>

class CDropButton;
class CMainFrame;

class CModeToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtons = 11;
    static constexpr int kFirstId = 100;
    static constexpr int kToolTipMax = 79;

    // `width` is the toolbar's client width; BW x BH the button size. The buttons'
    // commands and the hints go to `frame`.
    CModeToolbar(QWidget* parent, CMainFrame& frame, int width, int height, int buttonWidth, int buttonHeight);

    // Hides every button, shows those of `mode` and the three mode buttons (the
    // main frame's SetMode calls it with the mode it sets).
    void ShowModeButtons(int mode);
    CDropButton* Button(int index) const { return m_buttons.at(static_cast<size_t>(index)); }

    // A button's command (index 0..10): logs its line and hands the button to the frame.
    void OnButton(int index);
    // Tool tip of a control id (100..110): its text, and the frame shows its hint.
    // Empty for other ids.
    std::string OnToolTipNeedText(int id);
    // The tool tip is gone: the frame's hint is cleared.
    void OnToolTipPop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CMainFrame& m_frame;
    std::array<CDropButton*, kButtons> m_buttons{};
};

