// Panes whose pieces come later (canvas, alarm grid, canvas bar): each holds its
// place in the main frame's layout and shows only what it is.
#pragma once

#include <QFrame>

#include <string>

class QLabel;

class CPlaceholderPane : public QFrame {
    Q_OBJECT
public:
    // `name` is the window name of the pane ("Canvas"); `caption` what it shows.
    CPlaceholderPane(const QString& name, const QString& caption, QWidget* parent);
};

// The strip at the bottom of the frame; for now it carries the tool bar's hints.
class CCanvasBarPane : public QFrame {
    Q_OBJECT
public:
    explicit CCanvasBarPane(QWidget* parent);
    void SetHintText(const std::string& text);
    std::string HintText() const { return m_hint; }

private:
    QLabel* m_label;
    std::string m_hint;
};
