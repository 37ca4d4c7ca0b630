// CModeToolbar: the eleven drop buttons at the top of the frame's left column.
// Three switch the mode; the others repeat commands of the current mode.
#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <string>

class CDropButton;

class CModeToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtons = 11;
    static constexpr int kFirstId = 100;
    static constexpr int kToolTipMax = 79;

    // `width` is the toolbar's client width; BW x BH the button size.
    CModeToolbar(QWidget* parent, int width, int height, int buttonWidth, int buttonHeight);

    // Hides every button, shows those of `mode`, sets the program's mode, shows the
    // three mode buttons.
    void ShowModeButtons(int mode);
    CDropButton* Button(int index) const { return m_buttons.at(static_cast<size_t>(index)); }

    // A button's command (index 0..10): logs its line and runs onButton.
    void OnButton(int index);
    // Tool tip of a control id (100..110): its text, and the hint goes to onHint.
    // Empty for other ids.
    std::string OnToolTipNeedText(int id);
    void OnToolTipPop();

    // What a button does (index 0..10), and where hints go.
    std::function<void(int index)> onButton;
    std::function<void(const std::string& hint)> onHint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<CDropButton*, kButtons> m_buttons{};
};

