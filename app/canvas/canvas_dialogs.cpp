/*
 * Implements three dialogs, each run through kw::RunModal with its dialog id and ended by
 * done(IDOK or IDCANCEL): the canvas name dialog, Select Graphic with a delegate painting each
 * graphic type's preview, and the graphic edit dialog hosting a CGraphicWnd in edit mode for one
 * element of a parameter. The edit dialog's DoModal runs InitDialog, the modal loop, then applies
 * or reverts each bound record and tears down the graphic and the reply-window hook. For a
 * run-time parameter's element 0, link replies reach its registered window and HandleMessage.
 */
#include "app/canvas/canvas_dialogs.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_context.h"
#include "app/canvas/graphic_wnd.h"
#include "app/link/link_messages.h"
#include "app/model/contract_parser.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/gui/dc.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/modal.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QString Text(int n) { return kw::ToQString(TextTable().GetText(n)); }
QString ToQ(const std::string& s) { return kw::ToQString(s); }
} // namespace

CNewCanvasDlg::CNewCanvasDlg(int newForm, QWidget* parent) : QDialog(parent), m_newForm(newForm) {
    setWindowTitle(Text(newForm ? kTextNewCanvasCaption : kTextRenameCanvasCaption));
    m_prompt = new QLabel(Text(newForm ? kTextNewCanvasPrompt : kTextRenameCanvasPrompt), this);
    m_prompt->setObjectName(QStringLiteral("1045"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("1034"));
    // Limits typing to kMaxNameLength (32) characters; nothing else is checked, so an empty name
    // comes back from Ask as an empty string.
    m_edit->setMaxLength(kMaxNameLength);
    m_ok = new QPushButton(Text(kTextOk), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(Text(kTextCancel), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    // Ask compares the loop's result against IDOK, so these two codes are the only ones it
    // distinguishes.
    connect(m_ok, &QPushButton::clicked, this, [this] { done(kw::IDOK); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(kw::IDCANCEL); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);
}

std::optional<std::string> CNewCanvasDlg::Ask() {
    const int result = kw::RunModal(*this, kNewCanvasDialogId);
    // On Cancel m_name keeps whatever it held before; only OK overwrites it.
    if (result != kw::IDOK) return std::nullopt;
    m_name = kw::FromQString(m_edit->text());
    return m_name;
}

// ---------------------------------------------------------------- Select Graphic

namespace {

// Draws each item as the plug-in's preview of its graphic type.
class PreviewDelegate : public QStyledItemDelegate {
public:
    PreviewDelegate(CanvasContext& context, QObject* parent) : QStyledItemDelegate(parent), m_context(context) {}

    // Every item is a fixed kItemSize square (100 by 100) whatever its graphic.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(CSelectGraphicDlg::kItemSize, CSelectGraphicDlg::kItemSize);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The item text is the type id as DoModal added it with QString::number; text that is not
        // a number gives id 0.
        const int id = index.data().toString().toInt();
        const QRect r = option.rect;
        QImage image(r.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        const CGraphicDef* def = m_context.contract.m_graphicTable.Find(id);
        {
            kw::CDC dc(&image);
            kw::CRect item(0, 0, r.width(), r.height());
            if (def) {
                // Loaded for this one drawing, released with the window object.
                CGraphicWnd preview(m_context);
                preview.m_def = *def;
                preview.DrawListImage(&dc, item);
            } else {
                dc.DrawText("Error - graphic not found", &item, kw::DT_CENTER | kw::DT_TOP | kw::DT_SINGLELINE);
            }
        }
        // A selected item shows as its whole preview inverted, not the style's highlight.
        if (option.state & QStyle::State_Selected) image.invertPixels();
        painter->drawImage(r.topLeft(), image);
    }

private:
    CanvasContext& m_context;
};

} // namespace

CSelectGraphicDlg::CSelectGraphicDlg(CanvasContext& context, CParameter* record, QWidget* parent)
    : QDialog(parent), m_record(record), m_context(context) {
    setWindowTitle(Text(kTextSelectGraphicCaption));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1007"));
    // Parented to the list, so the delegate is deleted with it.
    m_list->setItemDelegate(new PreviewDelegate(m_context, m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* ok = new QPushButton(Text(kTextOk), this);
    ok->setObjectName(QStringLiteral("1"));
    auto* cancel = new QPushButton(Text(kTextCancel), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, [this] { done(kw::IDOK); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(kw::IDCANCEL); });
    // A double-click accepts like OK, with the clicked item as the selection.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { done(kw::IDOK); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(260, 420);
}

int CSelectGraphicDlg::DoModal() {
    // A null record, or one without a type array, yields an empty list.
    const auto& types = m_record && m_record->m_graphicTypes ? *m_record->m_graphicTypes : CGraphicTypeArray{};
    m_chosen = 0;
    // With exactly one type the dialog is never shown and m_chosen stays 0, that type's index.
    // With none, the dialog shows an empty list.
    if (types.size() == 1) return kw::IDOK;
    for (int32_t id : types) m_list->addItem(QString::number(id));
    const int result = kw::RunModal(*this, kSelectGraphicDialogId);
    // Closing the dialog any other way counts as Cancel; m_chosen is left at 0.
    if (result != kw::IDOK) return kw::IDCANCEL;
    const auto selected = m_list->selectionModel()->selectedRows();
    // Rows follow the order of types, so the row is the type's index: for types {12, 40, 7},
    // picking the third gives 2. OK without a selection gives -1.
    m_chosen = selected.isEmpty() ? -1 : selected.front().row();
    return kw::IDOK;
}

// ---------------------------------------------------------------- graphic edit

CGraphicEditDlg::CGraphicEditDlg(CanvasContext& context, QWidget* parent) : QDialog(parent), m_context(context) {
    // The buttons stay unlabelled here; InitDialog labels them once it knows whether the record is
    // edited live.
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("1045"));
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("2"));
    connect(m_ok, &QPushButton::clicked, this, [this] { done(kw::IDOK); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(kw::IDCANCEL); });
    resize(400, 360);
}

CGraphicEditDlg::~CGraphicEditDlg() {
    EndGraphic();
    // Clears the frame's reply window only if this dialog still holds it; after DoModal the flag
    // is already reset, so this does nothing.
    if (m_replyWindow) m_context.setReplyWindow(0);
    if (m_hwnd) kw::UnregisterWindow(m_hwnd);
}

void CGraphicEditDlg::InitDialog() {
    setWindowTitle(Text(kTextGraphicEditCaption));
    m_hwnd = kw::RegisterWindow(this);
    // Reset on each run, so every run reports its own first link failure.
    m_failed = false;
    CParameter* first = m_editedRecords.empty() ? nullptr : m_editedRecords.front();
    // Live editing needs a run-time record and element 0: OK becomes Done and Cancel is hidden;
    // otherwise Cancel is labelled Select Only.
    if (first && (first->m_typeFlags & PARAM_RUN) && m_elementIndex == 0) {
        // The link's replies to the value writes come here while the dialog is open.
        m_context.setReplyWindow(m_hwnd);
        m_replyWindow = true;
        m_ok->setText(Text(kTextDone));
        m_cancel->hide();
    } else {
        m_ok->setText(Text(kTextOk));
        m_cancel->setText(Text(kTextSelectOnly));
    }
    const CGraphicDef* def = nullptr;
    int32_t typeId = 0;
    // An index outside the record's types, or no types, leaves def null and typeId 0.
    if (first && first->m_graphicTypes && m_graphicTypeIndex >= 0 &&
        m_graphicTypeIndex < static_cast<int>(first->m_graphicTypes->size())) {
        typeId = (*first->m_graphicTypes)[static_cast<std::size_t>(m_graphicTypeIndex)];
        def = m_context.contract.m_graphicTable.Find(typeId);
    }
    std::vector<CParameter*> bound;
    if (def) {
        m_graphic = new CGraphicWnd(m_context);
        m_graphic->m_def = *def;
        m_graphic->m_graphicTypeId = typeId;
        // Inset 10 pixels at the sides and a sixth of the height at top and bottom: at 400 by 360
        // the rect is (10, 60, 390, 300). PlaceControls then replaces it.
        const int sixth = height() / 6;
        m_graphic->Create(this, kw::CRect(10, sixth, width() - 10, height() - sixth), CGraphicWnd::Style::EditMode,
                          2000, nullptr);
        m_graphic->AssignParameters(typeId, first, m_elementIndex);
        m_graphic->ShowWindow(true);
        m_graphic->RefreshSurface();
        bound = m_graphic->BoundRecords();
    }
    // The label names the record only when exactly one record is bound.
    m_label->setText(bound.size() == 1 ? ToQ(bound.front()->m_name) : QString());
    // No graphic: nothing bound, so OK and Cancel change nothing.
    m_editedRecords = bound;
    // At the screen's left edge, at the top it would have when centred: it is not
    // yet shown, so its own top is not that one yet.
    move(0, CentredTop());
    PlaceControls();
}

int CGraphicEditDlg::CentredTop() const {
    // Centres over the owner's frame when it is visible, otherwise over the screen's available
    // area.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : available;
    const int top = over.top() + (over.height() - height()) / 2;
    if (available.isEmpty()) return top;
    // QRect's bottom is inclusive, hence the +1. Example: available height 1080 from 0, dialog 360
    // high: top 360, clamped to [0, 720], stays 360. A dialog taller than the area gets the area's
    // top.
    return std::clamp(top, available.top(), std::max(available.top(), available.bottom() + 1 - height()));
}

// Everything is spaced in heights of the OK button: with hOk 30 at 400 by 360, OK sits at (10,
// 300) and the graphic spans (10, 60) to (390, 270).
void CGraphicEditDlg::PlaceControls() {
    const QRect c = rect();
    const int hOk = m_ok->sizeHint().height();
    m_ok->setGeometry(c.left() + 10, c.bottom() + 1 - 2 * hOk, m_ok->sizeHint().width(), hOk);
    const QSize cs = m_cancel->sizeHint();
    m_cancel->setGeometry(c.right() + 1 - cs.width() - 10, c.bottom() + 1 - 2 * cs.height(), cs.width(), cs.height());
    m_label->setGeometry(c.left() + 10, 4, c.width() - 20, hOk);
    if (m_graphic)
        m_graphic->MoveWindow(kw::CRect(c.left() + 10, c.top() + 2 * hOk, c.right() + 1 - 10, c.bottom() + 1 - 3 * hOk));
}

void CGraphicEditDlg::resizeEvent(QResizeEvent* event) {
    // Runs on every resize, including one before InitDialog, which PlaceControls allows by
    // skipping a null graphic.
    QDialog::resizeEvent(event);
    PlaceControls();
}

// Calling it again does nothing, so DoModal and the destructor can both call it.
void CGraphicEditDlg::EndGraphic() {
    if (!m_graphic) return;
    m_graphic->DestroyWindow();
    m_graphic = nullptr;
}

int CGraphicEditDlg::DoModal() {
    InitDialog();
    // Any result other than IDOK is treated as Cancel when the records are settled.
    const int result = kw::RunModal(*this, kGraphicEditDialogId) == kw::IDOK ? kw::IDOK : kw::IDCANCEL;
    for (CParameter* record : m_editedRecords) {
        // OK takes the dragged value over; Cancel recomputes it from the stored raw value.
        if (result == kw::IDOK) record->ApplyRealValue(m_elementIndex);
        else record->UpdateRealValue(m_elementIndex);
    }
    EndGraphic();
    // Reset so the destructor does not clear the reply window a second time.
    if (m_replyWindow) m_context.setReplyWindow(0);
    m_replyWindow = false;
    return result;
}

kw::LRESULT CGraphicEditDlg::HandleMessage(kw::Message& message) {
    // Write acknowledgements are absorbed here; every other message returns 0.
    if (message.msg == WM_PARAM_SET_ACK) return 0;
    if (message.msg == WM_COMMS_FAILED) {
        // Several queued writes of a drag may fail one after another: the first counts.
        if (m_failed) return 0;
        m_failed = true;
        // A write the controller answered with an unknown status: the link is sound.
        if (message.lParam == COMMS_FAILED_UNKNOWN_STATUS)
            kw::AfxMessageBox(TextTable().GetText(kTextRunTimeRefused));
        else
            m_context.commsFailed(message.wParam, message.lParam);
        // Closing with Cancel makes DoModal recompute every record from its stored raw value.
        done(kw::IDCANCEL);
        return 0;
    }
    return 0;
}
