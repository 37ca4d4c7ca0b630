// CDropButton: the owner-drawn push button of the mode toolbar and the canvas bar.
// Draws its text in Arial, highlights the button of the current mode and, when its
// owner registers the drop target, takes a parameter dragged from the grid.
#pragma once

#include <QPushButton>

#include <functional>
#include <string>

class CDropButton : public QPushButton {
    Q_OBJECT
public:
    // `id` is the control id (100 + index on the mode toolbar); `buttonHeight` the
    // frame's toolbar button height, which sizes the font.
    CDropButton(int id, const QString& text, int buttonHeight, QWidget* parent);

    int Id() const { return m_id; }
    // Makes the button a parameter drop target; `onParameterDropped` (required,
    // std::invalid_argument otherwise) runs for each parameter dropped on it.
    void RegisterDropTarget(std::function<void()> onParameterDropped);
    bool AcceptsDrops() const { return m_dropTarget; }
    // A drop of `text`: taken (true) when the button is a drop target and the text,
    // up to its first NUL, is the grid's marker (text 49).
    bool HandleDrop(const std::string& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int m_id;
    int m_buttonHeight;
    bool m_dropTarget = false;
    std::function<void()> m_onParameterDropped;
};
