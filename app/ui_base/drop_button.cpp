/*
 * Implements the owner-drawn toolbar button. paintEvent draws the bevel without text, then the
 * text in Arial sized from the toolbar height, on the highlight colour when the button's id
 * matches the current mode. Once RegisterDropTarget has stored a callback, the drag events offer
 * the copy effect and dropEvent passes the plain text to HandleDrop, which sets g_parameterDropped
 * and runs the callback only for the grid's marker text.
 */
#include "app/ui_base/drop_button.h"

#include "app/model/debug_log.h"
#include "app/model/contract_config.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui_base/ui_mode.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionButton>

#include <stdexcept>
#include <utility>

namespace {
constexpr int kFirstModeButton = 100;
constexpr int kMaxTextLength = 80;
} // namespace

CDropButton::CDropButton(int id, const QString& text, int buttonHeight, QWidget* parent)
    : QPushButton(text, parent), m_id(id), m_buttonHeight(buttonHeight) {
    setFocusPolicy(Qt::NoFocus);  // the keys belong to the main frame
}

void CDropButton::RegisterDropTarget(std::function<void()> onParameterDropped) {
    // Refusing an empty callback here lets HandleDrop call m_onParameterDropped without checking
    // it.
    if (!onParameterDropped) throw std::invalid_argument("drop target without its command");
    m_onParameterDropped = std::move(onParameterDropped);
    m_dropTarget = true;
    setAcceptDrops(true);
}

bool CDropButton::HandleDrop(const std::string& dropped) {
    if (!m_dropTarget) return false;
    std::string text = dropped;
    // The dragged text may end in a NUL with bytes after it; only the part before the first NUL is
    // compared with the marker.
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    if (text != TextTable().GetText(kTextReleaseName)) return false;
    kw::Log(DBG_COMMANDS, "Parameter dropped on button");
    // Set before the callback runs, so the click that ends the drag is swallowed.
    g_parameterDropped = true;
    m_onParameterDropped();
    return true;
}

// A registered target offers the copy effect to whatever is dragged over it and
// reports every drop accepted; only the grid's marker does anything.
void CDropButton::dragEnterEvent(QDragEnterEvent* event) {
    if (!m_dropTarget) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CDropButton::dragMoveEvent(QDragMoveEvent* event) {
    if (!m_dropTarget) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CDropButton::dropEvent(QDropEvent* event) {
    if (!m_dropTarget) {
        event->ignore();
        return;
    }
    const QMimeData* data = event->mimeData();
    if (data && data->hasFormat(QStringLiteral("text/plain"))) {
        const QByteArray bytes = data->data(QStringLiteral("text/plain"));
        // The result is not used: the drop is accepted as a copy whether or not the text was the
        // marker.
        HandleDrop(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CDropButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

    QFont font(QStringLiteral("Arial"));
    // The font is the button height less 4 pixels, at least 1: a 20-pixel button gives 16-pixel
    // text.
    font.setPixelSize(std::max(1, m_buttonHeight - 4));
    font.setStyleHint(QFont::SansSerif);
    painter.setFont(font);

    QRect r = rect().adjusted(2, 2, -2, -2);
    QColor textColour = isEnabled() ? palette().color(QPalette::ButtonText)
                                    : palette().color(QPalette::Disabled, QPalette::ButtonText);
    // Mode buttons have ids 100 plus the mode index, so in Display mode (index 1) button 101 is
    // filled and its text drawn in white.
    if (m_id == kFirstModeButton + CurrentModeIndex()) {
        painter.fillRect(r, palette().color(QPalette::Active, QPalette::Highlight));
        textColour = Qt::white;
    }
    painter.setPen(textColour);
    painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text().left(kMaxTextLength));
}
