// The canvas bar: new-canvas names through the real dialog, the canvas list of the
// contract folder, stepping and paging from button clicks, delete, the mode and
// task checks, and the status box.
#include "canvas_fixture.h"

#include "app/canvas/canvas_bar.h"
#include "app/canvas/canvas_dialogs.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "platform/gui/menu.h"
#include "platform/gui/modal.h"
#include "platform/gui/dib_image.h"

#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

using namespace canvas_test;

namespace {

// Sets up a host widget with the canvas on the right and a CCanvasBar along the bottom, and swaps
// the dialog and popup-menu hooks for scripted ones. Tests queue names in `typed` and command ids
// in `menuAnswers`, then check what was recorded: dialog ids, menu items and menu alignments.
class CanvasBarTest : public CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        hostWidget = std::make_unique<QWidget>();
        QWidget& host = *hostWidget;
        // The access level and every task level start at 0, so no task check refuses a command
        // unless a test raises one, as the Save test does with level 2.
        Settings().m_currentLevel = 0;
        std::fill(std::begin(Settings().g_taskLevels), std::end(Settings().g_taskLevels), 0);
        host.resize(900, 440);
        canvas->setParent(&host);
        // The canvas starts at x 300, and the bar gets the same 300 as the width of the part to
        // its left. The bar lies under both, 40 pixels tall at y 400.
        canvas->setGeometry(300, 0, 600, 400);
        bar = new CCanvasBar(&host, *canvas, 300);
        bar->setGeometry(0, 400, 900, 40);
        bar->Layout();
        host.show();
        // Records every dialog id. Any dialog other than the new-canvas dialog, or any dialog
        // shown once `typed` is used up, is answered with IDCANCEL, which ends the command. The
        // earlier responder is kept so TearDown can restore it.
        previous = kw::SetDialogResponder([this](int id, QDialog* dlg) -> std::optional<int> {
            dialogs.push_back(id);
            if (id != CNewCanvasDlg::kDialogId || typed.empty()) return kw::IDCANCEL;
            // The operator types the name and presses OK.
            auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("1034"));
            // The name is typed as key clicks into the dialog's real line edit, so the edit's own
            // limits apply, such as the 32-character cap tested below.
            QTest::keyClicks(edit, QString::fromStdString(typed.front()));
            typed.pop_front();
            return kw::IDOK;
        });
        // Records each popup's items and alignment, and answers with the next queued command id,
        // or 0 once the queue is empty.
        GraphicPopupMenus() = [this](const kw::CMenu& menu, QPoint, QWidget*, unsigned alignment) {
            menus.push_back(menu.Items());
            alignments.push_back(alignment);
            if (menuAnswers.empty()) return 0u;
            const unsigned id = menuAnswers.front();
            menuAnswers.pop_front();
            return id;
        };
    }
    void TearDown() override {
        // The bar is deleted before the host, and the canvas is detached from the host. Destroying
        // the host then destroys neither of them a second time.
        kw::SetDialogResponder(previous);
        delete bar;
        canvas->setParent(nullptr);
        hostWidget.reset();
        CanvasFixture::TearDown();
    }

    // A real mouse click on the bar's button, so the command goes through the button rather than a
    // direct OnCommand call.
    void Click(unsigned id) { QTest::mouseClick(bar->Button(id), Qt::LeftButton); }

    // A canvas file of the contract (or of another version or issue).
    void WriteCanvas(const std::string& name, int version = 3, int issue = 1) {
        ::CanvasFile f;
        // The defaults 3 and 1 are the version and issue the identity line shows; other values
        // make a file of another contract version or issue.
        f.contractVersion = version;
        f.contractIssue = issue;
        f.name = name;
        const auto bytes = WriteCanvasFile(f);
        std::ofstream(root / "contract" / (name + ".can"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Flattens the i-th recorded popup. A separator becomes "-" and a checked item gets "*"
    // appended. at() throws if fewer popups were recorded.
    std::vector<std::string> MenuTexts(std::size_t i) const {
        std::vector<std::string> out;
        for (const auto& item : menus.at(i)) out.push_back(item.separator ? "-" : item.text + (item.checked ? "*" : ""));
        return out;
    }

    std::unique_ptr<QWidget> hostWidget;
    CCanvasBar* bar = nullptr;
    std::deque<std::string> typed;
    std::vector<int> dialogs;
    std::deque<unsigned> menuAnswers;
    std::vector<std::vector<kw::CMenu::Item>> menus;
    std::vector<unsigned> alignments;
    kw::DialogResponder previous;
};

// Trace: "a/b" and "" are refused as bad names. "plant" is refused as existing, because it matches
// "Plant" without regard to case. "  Boiler  " is trimmed and taken. That gives four dialogs and
// three messages.
TEST_F(CanvasBarTest, NewCanvasNamesAreTrimmedAndCheckedUntilOneIsTaken) {
    WriteCanvas("Plant");
    typed = {"a/b", "", "plant", "  Boiler  "};
    Click(ID_CANVAS_NEW);
    EXPECT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(Shown(), (std::vector<std::string>{T(kTextBadCanvasName), T(kTextBadCanvasName), T(kTextCanvasExists)}));
    EXPECT_EQ(canvas->Name(), "Boiler");
    EXPECT_TRUE(canvas->Exists());
    // It has no file until it is saved, and the probe file is gone.
    EXPECT_FALSE(fs::exists(root / "contract" / "Boiler.can"));
    // Cancel ends the command.
    dialogs.clear();
    // `typed` is now empty, so the single dialog is cancelled and the name stays.
    Click(ID_CANVAS_NEW);
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(canvas->Name(), "Boiler");
}

TEST_F(CanvasBarTest, TheNameDialogTakesAtMost32Characters) {
    // Forty characters are typed, but only 32 reach the name.
    typed = {std::string(40, 'x')};
    Click(ID_CANVAS_NEW);
    EXPECT_EQ(canvas->Name(), std::string(32, 'x'));
}

// Only "alpha", "Beta" and "gamma" qualify. "old" has version 2 and "reissued" has issue 7.
// "short.can" holds 3 bytes, not a canvas file. "notes.txt" has another extension.
TEST_F(CanvasBarTest, TheListHoldsThisContractsCanvasesSortedWithoutRegardToCase) {
    WriteCanvas("gamma");
    WriteCanvas("alpha");
    WriteCanvas("Beta");
    WriteCanvas("old", 2, 1);
    WriteCanvas("reissued", 3, 7);
    // An upper-case extension still counts as a canvas file.
    fs::rename(root / "contract" / "Beta.can", root / "contract" / "Beta.CAN");
    std::ofstream(root / "contract" / "short.can") << "abc";
    std::ofstream(root / "contract" / "notes.txt") << "x";
    bar->RefreshCanvasList();
    EXPECT_EQ(bar->CanvasNames(), (std::vector<std::string>{"alpha", "Beta", "gamma"}));
}

TEST(CanvasNameSort, ShellSortIsAscendingWithoutRegardToCase) {
    // A shorter name that is a prefix comes first ("a" before "alpha" before "ALPHA2"), and case
    // is ignored throughout ("b" before "Beta", "gamma" before "Zed").
    std::vector<std::string> names = {"gamma", "Beta", "alpha", "ALPHA2", "b", "Zed", "a"};
    SortCanvasNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "alpha", "ALPHA2", "b", "Beta", "gamma", "Zed"}));
}

TEST_F(CanvasBarTest, SteppingThroughTheList) {
    for (const char* n : {"alpha", "Beta", "gamma"}) WriteCanvas(n);
    bar->RefreshCanvasList();
    struct Case {
        const char* current;
        unsigned button;
        const char* after;
    };
    // Down and end stop at the last name, up and start at the first; none of these shows a
    // message.
    const Case cases[] = {
        {"Beta", ID_CANVAS_DOWN, "gamma"},  {"gamma", ID_CANVAS_DOWN, "gamma"}, {"alpha", ID_CANVAS_UP, "alpha"},
        {"gamma", ID_CANVAS_UP, "Beta"},    {"Beta", ID_CANVAS_START, "alpha"}, {"alpha", ID_CANVAS_START, "alpha"},
        {"alpha", ID_CANVAS_END, "gamma"},  {"gamma", ID_CANVAS_END, "gamma"},
        // A canvas not in the list: start goes to the first, up to the last; down and end stay.
        {"loose", ID_CANVAS_START, "alpha"}, {"loose", ID_CANVAS_UP, "gamma"},
        {"loose", ID_CANVAS_DOWN, "loose"}, {"loose", ID_CANVAS_END, "loose"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " " + std::to_string(c.button));
        // Each case starts from NewCanvas(current), so "loose" is a canvas with no entry in the
        // list.
        canvas->NewCanvas(c.current);
        Click(c.button);
        EXPECT_EQ(canvas->Name(), c.after);
    }
    EXPECT_TRUE(Shown().empty());
}

TEST_F(CanvasBarTest, TheListPopupPagesThirtyNames) {
    std::vector<std::string> names;
    // 31 names, c00 to c30, one more than a page holds.
    for (int i = 0; i < 31; ++i) {
        char n[8];
        std::snprintf(n, sizeof n, "c%02d", i);
        names.push_back(n);
        WriteCanvas(n);
    }
    bar->RefreshCanvasList();
    ASSERT_TRUE(canvas->Open("c01"));
    // Answers in order: Next opens the second page, Previous returns to the first, and FIRST + 30
    // picks c30. Item ids run on across pages, so the id is FIRST plus the index in the whole
    // list.
    menuAnswers = {ID_CANVAS_LIST_NEXT, ID_CANVAS_LIST_PREVIOUS, ID_CANVAS_LIST_FIRST + 30};
    Click(ID_CANVAS_LIST);
    ASSERT_EQ(menus.size(), 3u);
    std::vector<std::string> first(names.begin(), names.begin() + 30);
    // c01 is the open canvas, so it is checked on the first page.
    first[1] += "*";
    first.push_back("-");
    first.push_back("Next");
    EXPECT_EQ(MenuTexts(0), first);
    EXPECT_EQ(MenuTexts(1), (std::vector<std::string>{"Previous", "-", "c30"}));
    EXPECT_EQ(MenuTexts(2), first);
    EXPECT_EQ(canvas->Name(), "c30");
}

TEST_F(CanvasBarTest, DeletingTheOnlyCanvasLeavesNone) {
    WriteCanvas("Only");
    bar->RefreshCanvasList();
    ASSERT_TRUE(canvas->Open("Only"));
    // Answers the delete confirmation with Yes.
    services.messageBox.Script(kw::IDYES);
    menuAnswers = {ID_CANVAS_DELETE};
    Click(ID_CANVAS_FILE);
    EXPECT_FALSE(fs::exists(root / "contract" / "Only.can"));
    EXPECT_TRUE(bar->CanvasNames().empty());
    EXPECT_EQ(canvas->Name(), "None");
    EXPECT_TRUE(canvas->Graphics().empty());
    EXPECT_FALSE(canvas->Exists());
}

TEST_F(CanvasBarTest, SteppingToAnEmptyListAsksBeforeDroppingAnUnsavedCanvas) {
    // Adding a graphic to the never-saved canvas "Fresh" leaves it with unsaved content. No canvas
    // file exists, so the list is empty.
    AddRecord(UI_DISPLAY, 1, {91});
    AddType(91, "ProbePlain.dll", ProbeDef(0));
    typed = {"Fresh"};
    Click(ID_CANVAS_NEW);
    canvas->AddGraphic(91, Global(10, 10), &contract.m_parameters[UI_DISPLAY][0]);
    // Cancel at the discard question keeps the canvas and its graphic; OK on the second try drops
    // to "None".
    services.messageBox.Script(kw::IDCANCEL);
    Click(ID_CANVAS_UP);
    EXPECT_EQ(Shown(), std::vector<std::string>{T(kTextDiscardCanvas)});
    EXPECT_EQ(canvas->Name(), "Fresh");
    EXPECT_EQ(canvas->Graphics().size(), 1u);
    services.messageBox.Script(kw::IDOK);
    Click(ID_CANVAS_UP);
    EXPECT_EQ(canvas->Name(), "None");
    EXPECT_TRUE(canvas->Graphics().empty());
}

TEST_F(CanvasBarTest, SaveAndRenameFromTheFilePopup) {
    typed = {"First", " Second "};
    Click(ID_CANVAS_NEW);
    menuAnswers = {ID_CANVAS_SAVE};
    Click(ID_CANVAS_FILE);
    EXPECT_EQ(MenuTexts(0), (std::vector<std::string>{T(315), T(316), T(317)}));
    // Save writes the file, so the refreshed list holds it.
    EXPECT_EQ(bar->CanvasNames(), std::vector<std::string>{"First"});
    menuAnswers = {ID_CANVAS_RENAME};
    Click(ID_CANVAS_FILE);
    // Rename trims " Second " as the new-canvas dialog does.
    EXPECT_EQ(canvas->Name(), "Second");
    EXPECT_EQ(bar->CanvasNames(), std::vector<std::string>{"Second"});
}

TEST_F(CanvasBarTest, ButtonsFollowTheModeAndTheGridsTables) {
    struct Case {
        int mode;
        bool expandedTable;
        bool allowed;
    };
    // Display allows the commands with either table, Edit only without the expanded table, and
    // Alarm never.
    const Case cases[] = {{UI_DISPLAY, false, true}, {UI_DISPLAY, true, true}, {UI_EDIT, false, true},
                          {UI_EDIT, true, false},    {UI_ALARM, false, false}};
    for (const auto& c : cases) {
        // Folds both values of the case into one number for the trace.
        SCOPED_TRACE(c.mode * 10 + c.expandedTable);
        SetUiMode(static_cast<UiMode>(c.mode));
        gridExpanded = c.expandedTable;
        bar->UpdateCanvasButtons();  // as the frame does with every change of mode or table
        EXPECT_EQ(fileNewEnabled, c.allowed);
        // All seven button ids are shown or hidden together.
        for (unsigned id : {200u, 201u, 202u, 203u, 204u, 205u, 206u}) EXPECT_EQ(bar->Button(id)->isVisible(), c.allowed) << id;
        // A command that is not allowed does nothing.
        const std::string before = canvas->Name();
        typed = {"Blocked"};
        // Called directly, bypassing the hidden buttons, to show that the command itself checks
        // the mode and table.
        bar->OnCommand(ID_CANVAS_NEW);
        EXPECT_EQ(canvas->Name() == "Blocked", c.allowed);
        // Restores the name so each case starts from the same canvas.
        canvas->SetName(before);
        typed.clear();
    }
}

TEST_F(CanvasBarTest, ThePopupsOpenRightAlignedAtTheBarsEdge) {
    // The File popup, on the screen: its right edge at the bar's top right corner.
    hostWidget->setGeometry(0, 0, 700, 440);
    bar->setGeometry(0, 400, 700, 40);
    bar->Layout();
    canvas->NewCanvas("Shown");
    // The real popup is shown here, not the recording hook. Its event loop blocks Click, so a 50
    // ms timer inside that loop reads the visible menu's geometry and closes it.
    GraphicPopupMenus() = savedMenus;
    QRect popup;
    QTimer::singleShot(50, bar, [&] {
        for (QMenu* m : bar->findChildren<QMenu*>()) {
            if (!m->isVisible()) continue;
            popup = m->geometry();
            m->close();
        }
    });
    Click(ID_CANVAS_FILE);
    const QPoint corner = bar->mapToGlobal(QPoint(bar->width(), 0));
    ASSERT_FALSE(popup.isEmpty());
    // Give or take the style's menu margin.
    EXPECT_NEAR(popup.right() + 1, corner.x(), 3);
    EXPECT_NEAR(popup.top(), corner.y(), 3);

    // The canvas list asks for the same alignment at the cursor.
    WriteCanvas("alpha");
    bar->RefreshCanvasList();
    GraphicPopupMenus() = [this](const kw::CMenu& menu, QPoint, QWidget*, unsigned alignment) {
        menus.push_back(menu.Items());
        alignments.push_back(alignment);
        return 0u;
    };
    Click(ID_CANVAS_LIST);
    ASSERT_EQ(alignments.size(), 1u);
    EXPECT_EQ(alignments[0], unsigned(kw::TPM_RIGHTALIGN));
}

// Dark pixels of a picture: the ink of text drawn on the bar's grey.
int Ink(const QImage& image, const QRect& area) {
    int n = 0;
    // Inclusive bounds; a pixel counts as ink when its grey level is below 96.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += qGray(image.pixel(x, y)) < 96;
    return n;
}

int InkOf(const QString& text, const QFont& font) {
    const QFontMetrics m(font);
    // Draws the text alone, black on the bar's grey, with a margin of 20 by 10 so nothing is
    // clipped. The result is the ink the text has when drawn whole.
    QImage image(m.horizontalAdvance(text) + 20, m.height() + 10, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignCenter | Qt::TextDontClip, text);
    p.end();
    return Ink(image, image.rect());
}

TEST_F(CanvasBarTest, TheIdentityLineShowsItsThreeTextsWhole) {
    identity = {"KESTREL-DEMO-01", "KS-0001234"};
    // The bar of a main window 1024 and 1280 pixels wide: the left half is the tree and grid.
    for (int width : {1024, 1280}) {
        SCOPED_TRACE(width);
        // The bar is rebuilt for each width because the width of the left part is a constructor
        // argument, here half the window.
        delete bar;
        hostWidget->resize(width, 440);
        bar = new CCanvasBar(hostWidget.get(), *canvas, width / 2);
        bar->setGeometry(0, 400, width, 40);
        bar->Layout();
        bar->show();
        const QImage image = bar->grab().toImage();
        image.save(QString::fromStdString((fs::path(KW_BUILD_DIR) / ("canvas_bar_" + std::to_string(width) + ".png")).string()));
        const QString left = QString::fromStdString(T(396) + " KESTREL-DEMO-01");
        const QString middle = QString::fromStdString(T(397) + " KS-0001234");
        const QString right = QString::fromStdString(T(398) + " 3    " + T(399) + " 1");
        const QRect line = bar->IdentityLine();
        // The font the bar picks to fit all three texts in the line's width, so the expected ink
        // uses the same size.
        const QFont font = CCanvasBar::IdentityFont(left, middle, right, line.width());
        const int expected = InkOf(left, font) + InkOf(middle, font) + InkOf(right, font);
        // Nothing cut and nothing drawn over another: all the ink of the three is there.
        // Inside the bar's outline.
        const int drawn = Ink(image, line.adjusted(-1, 0, 1, -1).intersected(bar->rect().adjusted(1, 1, -1, -1)));
        // Example: an expected 1000 accepts a drawn count from 971 to 1029; cutting or overlap
        // moves it out of that band.
        EXPECT_GT(drawn, expected * 97 / 100) << drawn << " of " << expected;
        EXPECT_LT(drawn, expected * 103 / 100) << drawn << " of " << expected;
    }
}

TEST_F(CanvasBarTest, ATaskAboveTheAccessLevelIsRefusedWithItsMessage) {
    // The Save task needs level 2 while the access level is 0.
    Settings().g_taskLevels[TaskSaveCanvas] = 2;
    typed = {"Guarded"};
    Click(ID_CANVAS_NEW);
    menuAnswers = {ID_CANVAS_SAVE};
    Click(ID_CANVAS_FILE);
    EXPECT_EQ(Shown(), std::vector<std::string>{T(kTextAccessTooLow)});
    EXPECT_FALSE(fs::exists(root / "contract" / "Guarded.can"));
}

TEST_F(CanvasBarTest, TheStatusBoxShowsTheLinkState) {
    bar->RefreshCanvasList();
    canvas->NewCanvas("Shown");
    auto statusColour = [&] {
        const QImage img = bar->grab().toImage();
        // Sampled 2 pixels inside the box's top left corner.
        return img.pixelColor(bar->StatusBox().left() + 2, bar->StatusBox().top() + 2);
    };
    // Red before any SetConnected, green after, red again after SetDisconnected.
    EXPECT_EQ(statusColour(), QColor(255, 0, 0));
    bar->SetConnected();
    EXPECT_EQ(statusColour(), QColor(0, 255, 0));
    bar->SetHintText("A hint from the tool bar");
    bar->grab().save(QString::fromStdString((fs::path(KW_BUILD_DIR) / "canvas_bar.png").string()));
    bar->SetDisconnected();
    EXPECT_EQ(statusColour(), QColor(255, 0, 0));
    // The name box is white with the canvas name while editing is allowed, grey in Alarm mode.
    const QPoint inName = bar->NameBox().topLeft() + QPoint(bar->NameBox().width() - 5, 5);
    EXPECT_EQ(bar->grab().toImage().pixelColor(inName), QColor(255, 255, 255));
    SetUiMode(UiMode::Alarm);
    bar->update();
    EXPECT_EQ(bar->grab().toImage().pixelColor(inName), QColor(192, 192, 192));
}

// The render against tests/data/canvas/<name>.png: a pixel matches when no channel
// differs by more than 24, and up to 0.3 % may differ (text edges of another font
// build). The render is also written to the build folder to be looked at; with
// KW_UPDATE_REFERENCES=1 it becomes the reference.
::testing::AssertionResult MatchesReference(const QImage& rendered, const std::string& name) {
    const QImage image = rendered.convertToFormat(QImage::Format_RGB32);
    image.save(QString::fromStdString((fs::path(KW_BUILD_DIR) / (name + ".png")).string()));
    const fs::path reference = fs::path(KW_SOURCE_DIR) / "tests/data/canvas" / (name + ".png");
    // Update mode overwrites the reference and passes without comparing.
    if (qEnvironmentVariable("KW_UPDATE_REFERENCES") == QStringLiteral("1")) {
        image.save(QString::fromStdString(reference.string()));
        return ::testing::AssertionSuccess();
    }
    const QImage expected = QImage(QString::fromStdString(reference.string())).convertToFormat(QImage::Format_RGB32);
    // A size mismatch fails before any pixel is compared.
    if (expected.size() != image.size()) return ::testing::AssertionFailure() << "size differs from " << reference;
    long long differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y), b = expected.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 || std::abs(qBlue(a) - qBlue(b)) > 24)
                ++differing;
        }
    // Example: a 900 by 40 image has 36000 pixels, so up to 108 may differ; the integer division
    // truncates.
    if (differing > image.width() * image.height() * 3 / 1000)
        return ::testing::AssertionFailure() << differing << " pixels differ from " << reference;
    return ::testing::AssertionSuccess();
}

// The five picture buttons show the program's bitmaps of the source tree: the up
// picture, and while the mouse holds the button down the pressed one.
TEST_F(CanvasBarTest, PictureButtonsShowTheirBitmapsUpAndPressed) {
    const struct {
        unsigned id;
        const char* up;
        const char* pressed;
    } buttons[] = {
        {ID_CANVAS_START, "bitmap_163_start_up.bmp", "bitmap_164_start_pressed.bmp"},
        {ID_CANVAS_UP, "bitmap_165_up_up.bmp", "bitmap_166_up_pressed.bmp"},
        {ID_CANVAS_DOWN, "bitmap_167_down_up.bmp", "bitmap_168_down_pressed.bmp"},
        {ID_CANVAS_END, "bitmap_169_end_up.bmp", "bitmap_170_end_pressed.bmp"},
        {ID_CANVAS_LIST, "bitmap_171_list_up.bmp", "bitmap_172_list_pressed.bmp"},
    };
    auto source = [](const char* file) {
        kw::plugin::CDibImage picture;
        EXPECT_TRUE(picture.LoadFromFile(fs::path(KW_SOURCE_DIR) / "resources/pictures" / file)) << file;
        return picture.Image();
    };
    for (const auto& b : buttons) {
        QPushButton* button = bar->Button(b.id);
        ASSERT_NE(button, nullptr);
        // Compared exactly, so the button must draw its bitmap unscaled and fill itself with it.
        EXPECT_EQ(button->grab().toImage().convertToFormat(QImage::Format_RGB32), source(b.up)) << b.up;
        // While held down the button shows the pressed bitmap.
        QTest::mousePress(button, Qt::LeftButton);
        EXPECT_EQ(button->grab().toImage().convertToFormat(QImage::Format_RGB32), source(b.pressed)) << b.pressed;
        // Let go outside the button: nothing runs.
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-5, -5));
    }
    // Last, the whole bar with a named canvas is checked against its reference picture.
    bar->RefreshCanvasList();
    canvas->NewCanvas("Pictures");
    EXPECT_TRUE(MatchesReference(bar->grab().toImage(), "canvas_bar"));
}

} // namespace
