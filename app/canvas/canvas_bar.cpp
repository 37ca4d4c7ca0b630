/*
 * Draws and runs the canvas bar: the connection box, the tool hint, the contract identity line,
 * the canvas name box and buttons that create, step through, list, save, rename and delete
 * canvases. RefreshCanvasList rebuilds m_names from the .can files in the contract folder whose
 * first eight bytes match the loaded contract's version and issue, sorted without regard to case;
 * stepping and the list menu open canvases by those names. Every command it handles first passes
 * CanvasEditAllowed, which follows the UI mode and the grid, and most a Settings task check. The
 * canvas's signals repaint the name box or rebuild the list.
 */
#include "app/canvas/canvas_bar.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_dialogs.h"
#include "app/canvas/canvas_context.h"
#include "app/canvas/graphic_wnd.h"
#include "app/model/contract_parser.h"
#include "app/model/debug_log.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui_base/drop_button.h"
#include "app/ui_base/ui_mode.h"
#include "platform/core/paths.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/dc.h"
#include "platform/gui/menu.h"
#include "platform/gui/dib_image.h"
#include "platform/gui/resource_module.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <unistd.h>

namespace {

constexpr unsigned kLogCommands = 8;
constexpr int kWideButton = 50;
constexpr int kGap = 2;
// A third of the frame's toolbar height of 60, less 4.
constexpr int kFontPixels = 16;

QString Text(int n) { return kw::ToQString(TextTable().GetText(n)); }

// Upper-cases byte by byte through unsigned char, since toupper on a negative char is undefined;
// the extension test and the sort use it so neither depends on letter case.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

QFont BarFont(int pixels = kFontPixels) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

constexpr int kIdentityGap = 8;
constexpr int kSmallestIdentityPixels = 8;

// The five picture buttons: the program's bitmap for the button up, and the
// next one for it pressed, drawn through the picture class into the button.
class CPictureButton : public QPushButton {
public:
    CPictureButton(int upBitmap, QWidget* parent) : QPushButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        m_up.LoadFromResource(ProgramResources(), upBitmap);
        m_pressed.LoadFromResource(ProgramResources(), upBitmap + 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Under the picture (and in its place should it be missing) the bar's grey.
        QPainter(this).fillRect(rect(), QColor(192, 192, 192));
        kw::CDC dc(this, false);
        const kw::RECT r{0, 0, width(), height()};
        (isDown() ? m_pressed : m_up).Draw(&dc, r);
    }

private:
    kw::plugin::CDibImage m_up, m_pressed;
};

} // namespace

// Tries sizes from 16 down to 9 pixels and returns the first at which the three widths plus two
// gaps fit: texts of 300, 150 and 200 pixels need 666, so a 600-pixel line goes down a size and
// measures again. When no size fits, 8 pixels is returned unmeasured.
QFont CCanvasBar::IdentityFont(const QString& left, const QString& middle, const QString& right, int width) {
    for (int pixels = kFontPixels; pixels > kSmallestIdentityPixels; --pixels) {
        const QFontMetrics m(BarFont(pixels));
        if (m.horizontalAdvance(left) + m.horizontalAdvance(middle) + m.horizontalAdvance(right) + 2 * kIdentityGap <=
            width)
            return BarFont(pixels);
    }
    return BarFont(kSmallestIdentityPixels);
}

// A shell sort with gaps halving from n/2, comparing upper-cased copies; the last pass, gap 1, is
// an insertion sort, so the result ends ascending without regard to case. For b, A, c only gap 1
// runs and gives A, b, c.
void SortCanvasNames(std::vector<std::string>& names) {
    const int n = static_cast<int>(names.size());
    for (int gap = n / 2; gap > 0; gap /= 2) {
        for (int i = 0; i < n - gap; ++i) {
            for (int j = i; j >= 0 && Upper(names[j]) > Upper(names[j + gap]); j -= gap)
                std::swap(names[j], names[j + gap]);
        }
    }
}

CCanvasBar::CCanvasBar(QWidget* parent, CCanvas& canvas, int leftWidth)
    : QWidget(parent), m_canvas(canvas), m_leftWidth(leftWidth) {
    setObjectName(QStringLiteral("StatusBar"));
    m_newButton = new CDropButton(ID_CANVAS_NEW, Text(kTextNewButton), 20, this);
    m_fileButton = new CDropButton(ID_CANVAS_FILE, Text(kTextFileButton), 20, this);
    // Drawn as drop buttons, but they take no drops.
    connect(m_newButton, &QPushButton::clicked, this, [this] { OnCommand(ID_CANVAS_NEW); });
    connect(m_fileButton, &QPushButton::clicked, this, [this] { OnCommand(ID_CANVAS_FILE); });
    // Bitmaps of each button, up and pressed: 163 and 164 for start, and so on.
    const std::pair<int, unsigned> pictures[] = {
        {163, ID_CANVAS_START}, {165, ID_CANVAS_UP}, {167, ID_CANVAS_DOWN}, {169, ID_CANVAS_END}, {171, ID_CANVAS_LIST},
    };
    for (const auto& [picture, id] : pictures) {
        auto* b = new CPictureButton(picture, this);
        b->setObjectName(QString::number(id));
        const unsigned command = id;
        connect(b, &QPushButton::clicked, this, [this, command] { OnCommand(command); });
        m_pictureButtons.push_back(b);
    }
    m_newButton->setObjectName(QString::number(ID_CANVAS_NEW));
    m_fileButton->setObjectName(QString::number(ID_CANVAS_FILE));
    connect(&m_canvas, &CCanvas::nameChanged, this, [this] { update(m_nameBox); });
    connect(&m_canvas, &CCanvas::listChanged, this, [this] { RefreshCanvasList(); });
}

CCanvasBar::~CCanvasBar() = default;

QPushButton* CCanvasBar::Button(unsigned id) const {
    if (id == ID_CANVAS_NEW) return m_newButton;
    if (id == ID_CANVAS_FILE) return m_fileButton;
    for (QPushButton* b : m_pictureButtons)
        if (b->objectName() == QString::number(id)) return b;
    return nullptr;
}

QRect CCanvasBar::StatusBox() const { return QRect(1, 0, m_leftWidth - 1, height() / 2); }

// Lower half right of the left part, 2 pixels in from each side: in an 800 by 40 bar with
// leftWidth 200 it spans x 202 to 797 and y 20 to 39.
QRect CCanvasBar::IdentityLine() const {
    const int half = height() / 2;
    return QRect(m_leftWidth + 2, half, width() - m_leftWidth - 4, height() - half);
}

// Lays out the top half: New, Start and Up from the left part rightwards, File, End, Down and List
// from the right edge leftwards, and the name box between, never of negative width. With leftWidth
// 200, width 800 and height 40 the squares are 20 wide; Up ends at 294 and List starts at 684, so
// the name box runs from 296, 386 pixels wide.
void CCanvasBar::Layout() {
    const int half = height() / 2;
    const int square = half;
    int x = m_leftWidth;
    m_newButton->setGeometry(x, 0, kWideButton, half);
    x += kWideButton + kGap;
    Button(ID_CANVAS_START)->setGeometry(x, 0, square, half);
    x += square + kGap;
    Button(ID_CANVAS_UP)->setGeometry(x, 0, square, half);
    const int nameLeft = x + square + kGap;
    int r = width();
    m_fileButton->setGeometry(r - kWideButton, 0, kWideButton, half);
    r -= kWideButton + kGap;
    Button(ID_CANVAS_END)->setGeometry(r - square, 0, square, half);
    r -= square + kGap;
    Button(ID_CANVAS_DOWN)->setGeometry(r - square, 0, square, half);
    r -= square + kGap;
    Button(ID_CANVAS_LIST)->setGeometry(r - square, 0, square, half);
    r -= square + kGap;
    m_nameBox = QRect(nameLeft, 0, std::max(0, r - nameLeft), half);
    UpdateCanvasButtons();
    RefreshCanvasList();
}

// Display mode always allows edits, Edit mode only while the grid is not expanded, and every other
// mode none.
bool CCanvasBar::CanvasEditAllowed() const {
    if (CurrentUiMode() == UiMode::Display) return true;
    if (CurrentUiMode() == UiMode::Edit) return !m_canvas.Context().gridExpanded();
    return false;
}

// Hides rather than disables the buttons, and passes the same answer to the context's
// enableFileNew.
void CCanvasBar::UpdateCanvasButtons() {
    const bool allowed = CanvasEditAllowed();
    m_newButton->setVisible(allowed);
    m_fileButton->setVisible(allowed);
    for (QPushButton* b : m_pictureButtons) b->setVisible(allowed);
    m_canvas.Context().enableFileNew(allowed);
    update(m_nameBox);
}

void CCanvasBar::SetConnected() {
    m_connected = true;
    update(StatusBox());
}

void CCanvasBar::SetDisconnected() {
    m_connected = false;
    update(StatusBox());
}

void CCanvasBar::InvalidateInfo() { update(QRect(m_leftWidth, height() / 2, width() - m_leftWidth, height() - height() / 2)); }

void CCanvasBar::SetHintText(const std::string& text) {
    m_hint = text;
    update(QRect(0, height() / 2, m_leftWidth, height() - height() / 2));
}

// Reads the first eight bytes as two little-endian 32-bit numbers, version then issue: bytes 03 00
// 00 00 01 00 00 00 give version 3, issue 1. A file shorter than eight bytes or one that cannot be
// opened is not current.
bool CCanvasBar::IsCanvasFileCurrent(const std::filesystem::path& path) const {
    const ContractContent& contract = m_canvas.Context().contract;
    std::ifstream in(path, std::ios::binary);
    unsigned char b[8];
    if (!in.read(reinterpret_cast<char*>(b), 8)) return false;
    auto i32 = [&](int at) {
        return static_cast<int32_t>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                    uint32_t(b[at + 3]) << 24);
    };
    return i32(0) == contract.m_contractVersion && i32(4) == contract.m_contractIssue;
}

// The list is emptied first, so a contract without a folder, or a folder that cannot be read,
// leaves it empty. Entries that are not regular files are skipped, and the extension matches in
// any case: Pump.Can lists as Pump.
void CCanvasBar::RefreshCanvasList() {
    m_names.clear();
    const ContractContent& contract = m_canvas.Context().contract;
    if (contract.m_contractFolder.empty()) return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(contract.m_contractFolder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string file = entry.path().filename().string();
        if (file.size() < 4 || Upper(file.substr(file.size() - 4)) != ".CAN") continue;
        if (IsCanvasFileCurrent(entry.path())) m_names.push_back(file.substr(0, file.size() - 4));
    }
    SortCanvasNames(m_names);
}

// Exact, case-sensitive match; a name not in the list, such as None, gives the list's size, which
// Step treats as past the end.
int CCanvasBar::CurrentIndex() const {
    const auto it = std::find(m_names.begin(), m_names.end(), m_canvas.Name());
    return static_cast<int>(it - m_names.begin());
}

void CCanvasBar::OpenName(const std::string& name) {
    m_canvas.Open(name);
    update(m_nameBox);
}

// Returns true for every bar command, carried out or refused, and false only for ids outside them.
bool CCanvasBar::OnCommand(unsigned id) {
    switch (id) {
    case ID_FILE_NEW:
        kw::Log(kLogCommands, "File  .. New menu");
        [[fallthrough]];
    case ID_CANVAS_NEW:
        kw::Log(kLogCommands, "Status bar  .. New menu");
        if (!CanvasEditAllowed() || !Settings().CheckTask(TaskNewGraphic)) return true;
        NewCanvas();
        return true;
    case ID_CANVAS_START:
    case ID_CANVAS_UP:
    case ID_CANVAS_DOWN:
    case ID_CANVAS_END: {
        static const char* const lines[] = {"Status bar  .. Left end button", "Status bar  .. Left button",
                                            "Status bar  .. Right button", "Status bar  .. Right end button"};
        // Indexed by id - ID_CANVAS_START, so the four ids must be consecutive in Start, Up, Down,
        // End order.
        kw::Log(kLogCommands, lines[id - ID_CANVAS_START]);
        if (!CanvasEditAllowed() || !Settings().CheckTask(TaskOpenCanvas)) return true;
        Step(id);
        return true;
    }
    case ID_CANVAS_FILE:
        kw::Log(kLogCommands, "Status bar  .. File menu");
        if (!CanvasEditAllowed()) return true;
        FilePopup();
        return true;
    case ID_CANVAS_LIST:
        kw::Log(kLogCommands, "Status bar  .. Canvas list drop down button");
        if (!CanvasEditAllowed() || !Settings().CheckTask(TaskOpenCanvas)) return true;
        // An empty list opens no menu; the menu starts at page 0 at the cursor, and later pages
        // open at the same point.
        if (m_names.empty()) return true;
        m_listPage = 0;
        m_listPoint = QCursor::pos();
        TrackCanvasListMenu();
        return true;
    case ID_CANVAS_SAVE:
    case ID_CANVAS_RENAME:
    case ID_CANVAS_DELETE: {
        if (!CanvasEditAllowed() || !Settings().CheckTask(TaskSaveCanvas)) return true;
        static const char* const lines[] = {"Status File  .. Save menu", "Status File  .. Rename menu",
                                            "Status File  .. Delete menu"};
        // Indexed the same way, so the Save, Rename and Delete ids must be consecutive in that
        // order.
        kw::Log(kLogCommands, lines[id - ID_CANVAS_SAVE]);
        if (id == ID_CANVAS_SAVE) {
            m_canvas.Save();
        } else if (id == ID_CANVAS_RENAME) {
            if (!m_canvas.Exists()) return true;
            const auto name = CNewCanvasDlg(0, this).Ask();
            if (name && m_canvas.Rename(*name)) {
                RefreshCanvasList();
                update(m_nameBox);
            }
        } else if (m_canvas.Delete()) {
            RefreshCanvasList();
            // Steps as the Up button does, subject to the open-canvas task check: the deleted name
            // is no longer listed, so CurrentIndex gives the list's size and Step opens the last
            // name, or with an empty list names the canvas None and clears it unasked, since
            // Delete left it not existing.
            OnCommand(ID_CANVAS_UP);
        }
        return true;
    }
    default:
        break;
    }
    if (id >= ID_CANVAS_LIST_PREVIOUS && id <= ID_CANVAS_LIST_LAST) {
        if (!CanvasEditAllowed() || !Settings().CheckTask(TaskOpenCanvas)) return true;
        if (id == ID_CANVAS_LIST_PREVIOUS) {
            m_listPage = std::max(0, m_listPage - 1);
            TrackCanvasListMenu();
        } else if (id == ID_CANVAS_LIST_NEXT) {
            // Next is offered only while a later page exists, so the page never runs past the
            // last.
            ++m_listPage;
            TrackCanvasListMenu();
        } else {
            // Menu ids count over the whole list, not the page: with P names a page, the first
            // item of page 2 is ID_CANVAS_LIST_FIRST + 2P. Choosing the canvas already shown does
            // nothing.
            const std::size_t k = id - ID_CANVAS_LIST_FIRST;
            if (k < m_names.size() && m_names[k] != m_canvas.Name()) OpenName(m_names[k]);
        }
        return true;
    }
    return false;
}

// Asks again after each refusal, a bad name, an existing file or one that cannot be made, until a
// name is taken or the dialog is closed.
void CCanvasBar::NewCanvas() {
    for (;;) {
        const auto typed = CNewCanvasDlg(1, this).Ask();
        if (!typed) return;
        const std::string name = TrimCanvasName(*typed);
        if (!IsValidCanvasName(name)) {
            kw::AfxMessageBox(TextTable().GetText(kTextBadCanvasName), kw::MB_OK);
            continue;
        }
        const std::filesystem::path path = m_canvas.CanvasFile(name);
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            kw::AfxMessageBox(TextTable().GetText(kTextCanvasExists), kw::MB_OK);
            continue;
        }
        // The probe file is made in the folder itself: a link of that name is not
        // followed, so nothing is created elsewhere.
        std::string reason;
        // Creating the file proves the folder takes one of that name before the canvas takes the
        // name.
        const int probe = kw::OpenRegularFileForAppend(path, &reason);
        if (probe < 0) {
            kw::Log(DBG_FILES, "New canvas - cannot create " + reason);
            kw::AfxMessageBox(TextTable().GetText(kTextCanvasCannotCreate) + "\n" + reason, kw::MB_OK);
            continue;
        }
        ::close(probe);
        // Only the check stays: the file goes again, and the canvas gets a file when first saved.
        std::filesystem::remove(path, ec);
        // CCanvas::NewCanvas may still ask about unsaved changes; its answer is not used here, and
        // the name box repaints either way.
        m_canvas.NewCanvas(name);
        update(m_nameBox);
        return;
    }
}

// i is the shown canvas's index, or n when it is not listed, so Start from an unlisted canvas
// opens the first name.
void CCanvasBar::Step(unsigned id) {
    const int n = static_cast<int>(m_names.size());
    const int i = CurrentIndex();
    switch (id) {
    case ID_CANVAS_START:
        if (n == 0 || i == 0) return;
        OpenName(m_names.front());
        return;
    case ID_CANVAS_UP:
        if (n == 0) {
            // Nothing to step to: the canvas is emptied, but not an unsaved one unasked.
            if (m_canvas.Exists() && !m_canvas.Saved() &&
                kw::AfxMessageBox(TextTable().GetText(kTextDiscardCanvas), kw::MB_OKCANCEL) == kw::IDCANCEL)
                return;
            // The name is set before Clear, which keeps it; unlike Reset, m_file stays and no
            // signal is sent, so the name box is repainted here.
            m_canvas.SetName("None");
            m_canvas.Clear();
            update(m_nameBox);
            return;
        }
        // From an unlisted canvas, where i is n, Up opens the last name.
        if (i == 0) return;
        OpenName(m_names[static_cast<std::size_t>(i - 1)]);
        return;
    case ID_CANVAS_DOWN:
        // From an unlisted canvas i is n, past n - 1, so Down and End do nothing.
        if (n == 0 || i >= n - 1) return;
        OpenName(m_names[static_cast<std::size_t>(i + 1)]);
        return;
    case ID_CANVAS_END:
        if (n == 0 || i >= n - 1) return;
        OpenName(m_names.back());
        return;
    default:
        return;
    }
}

// Right-aligned at the bar's top-right corner; a chosen item comes back through OnCommand, where
// its checks run, and an id of 0 is ignored.
void CCanvasBar::FilePopup() {
    kw::CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(kw::MF_STRING, ID_CANVAS_SAVE, TextTable().GetText(kTextSaveCanvasItem));
    menu.AppendMenu(kw::MF_STRING, ID_CANVAS_RENAME, TextTable().GetText(kTextRenameCanvasItem));
    menu.AppendMenu(kw::MF_STRING, ID_CANVAS_DELETE, TextTable().GetText(kTextDeleteCanvasItem));
    const unsigned id = GraphicPopupMenus()(menu, mapToGlobal(QPoint(width(), 0)), this, kw::TPM_RIGHTALIGN);
    if (id) OnCommand(id);
}

// Shows one page: Previous above when it is not the first, Next below when names remain, the shown
// canvas checked. If a page held 10 of 25 names, page 2 would list names 20 to 24 with only
// Previous.
void CCanvasBar::TrackCanvasListMenu() {
    const int n = static_cast<int>(m_names.size());
    if (n == 0) return;
    kw::CMenu menu;
    menu.CreatePopupMenu();
    if (m_listPage > 0) {
        menu.AppendMenu(kw::MF_STRING, ID_CANVAS_LIST_PREVIOUS, "Previous");
        menu.AppendMenu(kw::MF_SEPARATOR);
    }
    const int first = m_listPage * kCanvasListPage;
    const int last = std::min(first + kCanvasListPage - 1, n - 1);
    for (int k = first; k <= last; ++k) {
        const bool current = m_names[static_cast<std::size_t>(k)] == m_canvas.Name();
        menu.AppendMenu(kw::MF_STRING | (current ? unsigned(kw::MF_CHECKED) : 0u), ID_CANVAS_LIST_FIRST + k,
                        m_names[static_cast<std::size_t>(k)]);
    }
    if (last < n - 1) {
        menu.AppendMenu(kw::MF_SEPARATOR);
        menu.AppendMenu(kw::MF_STRING, ID_CANVAS_LIST_NEXT, "Next");
    }
    // Opens at the point saved when the list was first asked for, so every page appears in the
    // same place; Previous and Next come back here through OnCommand.
    const unsigned id = GraphicPopupMenus()(menu, m_listPoint, this, kw::TPM_RIGHTALIGN);
    if (id) OnCommand(id);
}

void CCanvasBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(BarFont());
    const int half = height() / 2;
    p.fillRect(rect(), QColor(192, 192, 192));
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const QRect status = StatusBox();
    p.fillRect(status, m_connected ? QColor(0, 255, 0) : QColor(255, 0, 0));
    p.drawText(status, Qt::AlignCenter, Text(m_connected ? kTextStatusConnected : kTextStatusNotConnected));

    // The lower left part is free: the tool bar's hint is shown there.
    if (!m_hint.empty())
        p.drawText(QRect(4, half, m_leftWidth - 8, height() - half), Qt::AlignLeft | Qt::AlignVCenter,
                   kw::ToQString(m_hint));

    const ContractContent& contract = m_canvas.Context().contract;
    const QRect info = IdentityLine();
    const auto [contractId, serial] = m_canvas.Context().controllerIdentity();
    const QString left = kw::ToQString(TextTable().GetText(kTextContractIdLabel) + " " + contractId);
    const QString right =
        kw::ToQString(TextTable().GetText(kTextVersionLabel) + " " + std::to_string(contract.m_contractVersion) + "    " +
                      TextTable().GetText(kTextIssueLabel) + " " + std::to_string(contract.m_contractIssue));
    const QString middle = kw::ToQString(TextTable().GetText(kTextSerialLabel) + " " + serial);
    // The three texts whole on one line: a smaller font where the bar is too short
    // for them, never a cut one.
    p.setFont(IdentityFont(left, middle, right, info.width()));
    const QFontMetrics metrics(p.font());
    const int serialWidth = metrics.horizontalAdvance(middle);
    const int leftEnd = info.left() + metrics.horizontalAdvance(left) + kIdentityGap;
    const int rightStart = info.right() + 1 - metrics.horizontalAdvance(right) - kIdentityGap;
    // The serial number centred on the line, moved aside where it would run into another.
    int x = info.left() + (info.width() - serialWidth) / 2;
    // Worked through: on a 600-wide line from 0, a 100-pixel serial starts at 250; if the right
    // text begins at 300 it moves to 200, and if the left text then ends at 220 it moves to 220,
    // the left text winning over the right.
    if (x + serialWidth > rightStart) x = rightStart - serialWidth;
    if (x < leftEnd) x = leftEnd;
    const int flags = Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine;
    p.drawText(info, Qt::AlignLeft | flags, left);
    p.drawText(info, Qt::AlignRight | flags, right);
    p.drawText(QRect(x, info.top(), serialWidth, info.height()), Qt::AlignLeft | flags, middle);
    p.setFont(BarFont());

    // The name box shows only where canvas edits are allowed, the test that also hides the
    // buttons.
    if (CanvasEditAllowed() && !m_nameBox.isEmpty()) {
        p.fillRect(m_nameBox, Qt::white);
        p.drawRect(m_nameBox.adjusted(0, 0, -1, -1));
        p.drawText(m_nameBox.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, kw::ToQString(m_canvas.Name()));
    }
}
