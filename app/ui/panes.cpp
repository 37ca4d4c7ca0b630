/*
 * Two plain frames for the main frame's layout: CPlaceholderPane shows a centred caption on a gray
 * panel, and CCanvasBarPane shows a one-line label that SetHintText fills.
 */
#include "app/ui/panes.h"

#include "platform/gui/codec.h"

#include <QHBoxLayout>
#include <QLabel>

CPlaceholderPane::CPlaceholderPane(const QString& name, const QString& caption, QWidget* parent)
    : QFrame(parent) {
    setObjectName(name);
    setWindowTitle(name);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // The palette colours only appear because auto-fill is on.
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));
    p.setColor(QPalette::WindowText, QColor(224, 224, 224));
    setPalette(p);
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label);
}

CCanvasBarPane::CCanvasBarPane(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("StatusBar"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(p);
    m_label = new QLabel(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(m_label);
}

void CCanvasBarPane::SetHintText(const std::string& text) {
    // The text is kept as given, so HintText returns it without conversion.
    m_hint = text;
    m_label->setText(kw::ToQString(text));
}
