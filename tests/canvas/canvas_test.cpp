// The canvas: adding graphics and the parameter limit, files saved and opened
// through the real folder (byte for byte, other screens, other contracts, damaged
// files, names inside files), rename, delete, save-if-modified, the poll list and
// the values and link state passed on to the graphics.
#include "canvas_fixture.h"

#include "app/model/debug_log.h"
#include "app/model/text_ids.h"
#include "tests/support/failing_write.h"

#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

using namespace canvas_test;
using kw::CRect;

namespace {

// Fixture for the canvas tests: it adds the saved-file path, a three-graphic sample canvas, and a
// sorted listing of the contract folder to the base fixture.
class CanvasTest : public CanvasFixture {
protected:
    // Canvases are stored as "<name>.can" in root/contract, and every file check in these tests
    // goes through this path.
    fs::path File(const std::string& name) const { return root / "contract" / (name + ".can"); }

    // A saved canvas "Plant" with a data graphic, a plain one and one whose library is missing.
    void MakePlant() {
        // Records 11 and 12 each permit types 70, 71 and 72, so any of the three can be bound to
        // either record.
        AddRecord(UI_DISPLAY, 11, {70, 71, 72}, 5);
        AddRecord(UI_DISPLAY, 12, {70, 71, 72}, 6);
        AddType(70, "ProbeData.dll", ProbeDef(300, 2));
        AddType(71, "ProbePlain.dll", ProbeDef(0));
        // Type 72 names a library that is not there, so the saved file holds a record whose
        // graphic cannot load.
        AddType(72, "Missing.dll", ProbeDef(0));
        ASSERT_TRUE(canvas->NewCanvas("Plant"));
        // All three graphics are added on the first display record, the one numbered 11.
        CParameter* first = &contract.m_parameters[UI_DISPLAY][0];
        canvas->AddGraphic(70, Global(20, 30), first);
        canvas->AddGraphic(71, Global(200, 40), first);
        canvas->AddGraphic(72, Global(300, 200), first);
        // The sample starts saved, so later tests can compare against these file bytes and see
        // each new change as unsaved.
        ASSERT_TRUE(canvas->Save());
    }

    // The names are sorted so comparisons do not depend on the order the directory is listed in.
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(root / "contract")) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Placements left of or above the canvas are moved to 10 on that axis. Each window keeps a 110 by
// 110 size, for example (-40, 25) becomes (10, 25, 120, 135).
TEST_F(CanvasTest, AGraphicAddedLeftOrAboveTheCanvasIsPlacedInside) {
    CParameter& r = AddRecord(UI_DISPLAY, 1, {80});
    AddType(80, "ProbePlain.dll", ProbeDef(0));
    canvas->AddGraphic(80, Global(-40, 25), &r);
    canvas->AddGraphic(80, Global(30, -5), &r);
    canvas->AddGraphic(80, Global(0, 0), &r);
    ASSERT_EQ(canvas->Graphics().size(), 3u);
    EXPECT_EQ(canvas->Graphics()[0]->WindowRect(), CRect(10, 25, 120, 135));
    EXPECT_EQ(canvas->Graphics()[1]->WindowRect(), CRect(30, 10, 140, 120));
    EXPECT_EQ(canvas->Graphics()[2]->WindowRect(), CRect(10, 10, 120, 120));
    // A type the contract does not have adds nothing.
    canvas->AddGraphic(999, Global(30, 30), &r);
    EXPECT_EQ(canvas->Graphics().size(), 3u);
}

// Types 81, 82 and 83 take 9, 1 and 2 parameters, and the total allowed on one canvas is 10.
TEST_F(CanvasTest, TheParameterLimitAllowsTheTotalAndRefusesMore) {
    for (uint32_t n = 1; n <= 12; ++n) AddRecord(UI_DISPLAY, n, {81, 82, 83});
    AddType(81, "ProbeData.dll", ProbeDef(0, 9));
    AddType(82, "ProbeData.dll", ProbeDef(0, 1));
    AddType(83, "ProbeData.dll", ProbeDef(0, 2));
    canvas->NewCanvas("Limit");
    CParameter* r = &contract.m_parameters[UI_DISPLAY][0];
    canvas->AddGraphic(81, Global(10, 10), r);
    ASSERT_EQ(canvas->BoundTotal(), 9);
    // 9 + 2 = 11 is over the limit. The whole graphic is refused, with one message, and no partial
    // binding happens.
    canvas->AddGraphic(83, Global(10, 10), r);  // 11 > 10
    EXPECT_EQ(canvas->BoundTotal(), 9);
    EXPECT_EQ(canvas->Graphics().size(), 1u);
    EXPECT_EQ(Shown(), std::vector<std::string>{T(kTextTooManyParameters)});
    // A canvas with an added graphic stays unsaved, and the refusal does not change that.
    EXPECT_FALSE(canvas->Saved());
    // 9 + 1 = 10 fills the limit exactly and is accepted.
    canvas->AddGraphic(82, Global(10, 10), r);  // exactly 10
    EXPECT_EQ(canvas->BoundTotal(), 10);
    EXPECT_EQ(canvas->Graphics().size(), 2u);
    // The accepted add shows nothing new; the only message is still the refusal.
    EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(CanvasTest, SavedCanvasReopensByteForByteWithThePlugInsBytes) {
    MakePlant();
    const auto first = ReadBytes(File("Plant"));
    ASSERT_FALSE(first.empty());
    canvas->Clear();
    // The events are cleared so the ":load;" checked below can only come from the reopen.
    ClearEvents("ProbeData.dll");
    ASSERT_TRUE(canvas->Open("Plant"));
    EXPECT_EQ(canvas->Name(), "Plant");
    EXPECT_TRUE(canvas->Saved());
    ASSERT_EQ(canvas->Graphics().size(), 3u);
    EXPECT_NE(Events("ProbeData.dll").find(":load;"), std::string::npos) << Events("ProbeData.dll");
    // The reopened graphics report 4 bound parameters in total.
    EXPECT_EQ(canvas->BoundTotal(), 4);
    // The graphic whose library is missing is there, with its record.
    EXPECT_FALSE(canvas->Graphics()[2]->LibraryLoaded());
    EXPECT_EQ(canvas->Graphics()[2]->BoundRecords().size(), 1u);
    // The graphic is moved onto its own rectangle, so the save that follows rewrites the file
    // without changing any geometry. Every byte, including the plug-in's own bytes and the missing
    // library's record, must then come back unchanged.
    canvas->Graphics()[0]->MoveWindow(canvas->Graphics()[0]->WindowRect());
    ASSERT_TRUE(canvas->Save());
    EXPECT_EQ(ReadBytes(File("Plant")), first);
}

TEST_F(CanvasTest, AFileFromABiggerScreenOpensInProportion) {
    MakePlant();
    canvas->Graphics()[0]->MoveWindow(CRect(100, 80, 300, 200));
    // The file is written while the screen is 1024 by 768 and read back at 800 by 600.
    services.screen.width = 1024;
    services.screen.height = 768;
    ASSERT_TRUE(canvas->Save());
    services.screen.width = 800;
    services.screen.height = 600;
    ASSERT_TRUE(canvas->Open("Plant"));
    // 100 x 800 / 1024 = 78.1, 80 x 600 / 768 = 62.5, rounded; back: exactly proportional within a pixel.
    EXPECT_EQ(canvas->Graphics()[0]->WindowRect(), CRect(78, 63, 234, 156));
}

TEST_F(CanvasTest, AWindowOutsideTheCanvasIsClampedWhenOpened) {
    MakePlant();
    // At 400 by 300 each pixel is two reference units, so a window near the edge is stored past
    // what the 600 by 400 canvas shows at 800 by 600.
    services.screen.width = 400;  // the file's reference units now reach beyond 600 x 400
    services.screen.height = 300;
    canvas->Graphics()[1]->MoveWindow(CRect(280, 150, 350, 250));  // reference 560, 300, 700, 500
    ASSERT_TRUE(canvas->Save());
    services.screen.width = 800;
    services.screen.height = 600;
    ASSERT_TRUE(canvas->Open("Plant"));
    // Only the edges past the canvas are clamped. The right edge goes from 700 to 600 and the
    // bottom from 500 to 400, while the left and top stay at 560 and 300.
    EXPECT_EQ(canvas->Graphics()[1]->WindowRect(), CRect(560, 300, 600, 400));
}

TEST_F(CanvasTest, FilesThatCannotBeTakenLeaveTheCanvasAsItWas) {
    MakePlant();
    const auto good = ReadBytes(File("Plant"));
    auto write = [&](const std::string& name, std::vector<uint8_t> bytes) {
        std::ofstream(File(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    };
    auto otherVersion = good;
    // The first byte of the leading 4-byte version field is changed, so the reader reports a
    // version it does not take, naming it as 4.
    otherVersion[0] = 4;
    auto otherIssue = good;
    // Byte 4 starts the issue field, which follows the version, so the reader reports issue 9.
    otherIssue[4] = 9;
    auto truncated = good;
    // Half the file is kept, so the reader runs out of bytes partway through.
    truncated.resize(good.size() / 2);
    auto hugeCount = good;
    const std::size_t countAt = 8 + 1 + 5;  // after version, issue and "Plant"
    // The 4-byte graphic count after the name is filled with 0x7F bytes, giving a count far larger
    // than the file can hold, and the reader reports the file as damaged.
    for (int i = 0; i < 4; ++i) hugeCount[countAt + i] = 0x7F;
    write("version", otherVersion);
    write("issue", otherIssue);
    write("truncated", truncated);
    write("huge", hugeCount);
    // The largest file the reader takes (read, so its other version is seen), and
    // one byte more.
    write("limit", otherVersion);
    // resize_file pads the file with zero bytes up to the limit. Because the reply names version
    // 4, the reader must have read the file, which shows that a file of exactly the limit is
    // accepted.
    fs::resize_file(File("limit"), kMaxCanvasFileBytes);
    write("large", otherVersion);
    // One byte over the limit is refused by size with its own message, before the version is
    // looked at.
    fs::resize_file(File("large"), kMaxCanvasFileBytes + 1);

    struct Case {
        const char* name;
        std::string message;
    };
    const Case cases[] = {
        {"version", T(kTextCanvasVersion) + " 4"},
        {"issue", T(kTextCanvasIssue) + " 9"},
        {"truncated", T(kTextCanvasDamaged) + "\n" + File("truncated").string()},
        {"huge", T(kTextCanvasDamaged) + "\n" + File("huge").string()},
        {"absent", T(kTextOpenCanvasFailed) + "\n" + File("absent").string() + ": " + std::strerror(ENOENT)},
        {"limit", T(kTextCanvasVersion) + " 4"},
        {"large", T(kTextCanvasTooLarge) + "\n" + File("large").string()},
    };
    // The move makes the canvas unsaved, so each failed open must leave it unsaved, with its name
    // and its three graphics.
    canvas->Graphics()[0]->MoveWindow(CRect(1, 2, 150, 150));  // unsaved change, no question expected
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shown messages are cleared per case, so each case's single message is compared on
        // its own.
        services.messageBox.shown.clear();
        EXPECT_FALSE(canvas->Open(c.name));
        EXPECT_EQ(Shown(), std::vector<std::string>{c.message});
        EXPECT_EQ(canvas->Name(), "Plant");
        EXPECT_EQ(canvas->Graphics().size(), 3u);
        EXPECT_FALSE(canvas->Saved());
    }
}

TEST_F(CanvasTest, OpeningOverUnsavedChangesAsksFirst) {
    MakePlant();
    ASSERT_TRUE(canvas->NewCanvas("Other"));
    AddType(84, "ProbePlain.dll", ProbeDef(0));
    canvas->AddGraphic(84, Global(10, 10), &contract.m_parameters[UI_DISPLAY][0]);
    services.messageBox.Script(kw::IDCANCEL);
    EXPECT_FALSE(canvas->Open("Plant"));
    EXPECT_EQ(Shown(), std::vector<std::string>{T(kTextDiscardCanvas)});
    EXPECT_EQ(canvas->Name(), "Other");
    EXPECT_EQ(canvas->Graphics().size(), 1u);
    services.messageBox.Script(kw::IDOK);
    EXPECT_TRUE(canvas->Open("Plant"));
    EXPECT_EQ(canvas->Graphics().size(), 3u);
}

TEST_F(CanvasTest, ANameInsideTheFileNeverRedirectsASave) {
    MakePlant();
    const auto bytes = ReadBytes(File("Plant"));
    struct Case {
        const char* inside;
    };
    const Case cases[] = {{"../escape"}, {"sub/dir"}, {"C:\\x"}, {""}, {" Plant "}, {"a*b"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inside);
        // The same file with another name inside, stored as "Copy.can".
        std::vector<uint8_t> patched(bytes.begin(), bytes.begin() + 8);
        patched.push_back(static_cast<uint8_t>(std::string(c.inside).size()));
        patched.insert(patched.end(), c.inside, c.inside + std::string(c.inside).size());
        patched.insert(patched.end(), bytes.begin() + 8 + 1 + 5, bytes.end());
        std::ofstream(File("Copy"), std::ios::binary)
            .write(reinterpret_cast<const char*>(patched.data()), static_cast<std::streamsize>(patched.size()));
        // The listing is taken after Copy.can exists, so a save that writes anywhere else in the
        // folder changes it.
        const auto before = Files();
        ASSERT_TRUE(canvas->Open("Copy"));
        // None of these names is taken as the canvas name; the canvas is named after the file it
        // was opened from.
        EXPECT_EQ(canvas->Name(), "Copy");
        canvas->Graphics()[0]->MoveWindow(CRect(5, 5, 200, 200));
        ASSERT_TRUE(canvas->Save());
        EXPECT_EQ(Files(), before);
        // If "../escape" were used as the path, the save would land here, beside the contract
        // folder.
        EXPECT_FALSE(fs::exists(root / "escape.can"));
    }
}

// The save names why it failed, on the screen and in the log, after the table's text.
TEST_F(CanvasTest, AFailedSaveNamesItsCauseAndKeepsTheOldFileAndTheCanvasUnsaved) {
    // Folders and the debug log are set up so the failure reason can be looked for in the log file
    // as well as on screen.
    kw::InitFolders(root / "bin");
    fs::create_directories(root / "logs");
    ASSERT_TRUE(CDebugLog::Create(0xFFFF));
    DebugLog()->SetEnabled(true);
    MakePlant();
    const auto before = ReadBytes(File("Plant"));
    struct Case {
        const char* what;
        std::function<void()> arrange, restore;
        std::string reason;
    };
    // The real contract folder is kept so the second case can point it elsewhere and then put it
    // back.
    const std::string folder = contract.m_contractFolder;
    const Case cases[] = {
        {"a full disk", [] { kw::testing::FailNthAtomicWrite(1); }, [] { kw::testing::FailNthAtomicWrite(0); },
         std::strerror(ENOSPC)},
        // The contract folder is a file now: nothing can be made in it.
        {"a folder that is a file",
         [&] {
             std::ofstream(root / "plain") << "x";
             // The folder path now runs through a plain file, so creating anything inside it fails
             // with ENOTDIR.
             contract.m_contractFolder = (root / "plain").string() + "/";
         },
         [&] { contract.m_contractFolder = folder; }, std::strerror(ENOTDIR)},
    };
    int step = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services.messageBox.shown.clear();
        ++step;
        // Each case moves the graphic to a different rectangle, so there is a real change to save
        // whatever the earlier case left.
        canvas->Graphics()[0]->MoveWindow(CRect(50 + step, 50, 200 + step, 200));
        ASSERT_FALSE(canvas->Saved());
        // The failure is armed only for the one Save call. Restoring it straight after, before any
        // ASSERT can return, keeps a failing case from affecting the cases that follow.
        c.arrange();
        EXPECT_FALSE(canvas->Save());
        c.restore();
        ASSERT_EQ(Shown().size(), 1u);
        const std::string shown = Shown()[0];
        // rfind with position 0 only matches at the start, so the message must begin with the
        // table's save-failed text and a line break.
        EXPECT_EQ(shown.rfind(T(kTextSaveCanvasFailed) + "\n", 0), 0u) << shown;
        EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
        const auto logBytes = ReadBytes(DebugLog()->FilePath());
        const std::string log(logBytes.begin(), logBytes.end());
        EXPECT_NE(log.find("Saving canvas failed - "), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        EXPECT_FALSE(canvas->Saved());
        // The old file is unchanged and no other file is left in the folder, so a failed save
        // neither damages nor adds a file.
        EXPECT_EQ(ReadBytes(File("Plant")), before);
        EXPECT_EQ(Files(), std::vector<std::string>{"Plant.can"});
    }
    // The log made by this test is destroyed so it does not outlive the test.
    CDebugLog::Destroy();
}

TEST_F(CanvasTest, RenameChecksTheNameAndLeavesExactlyOneFile) {
    MakePlant();
    // Taken.can only needs to exist; its contents are never read here.
    std::ofstream(File("Taken")) << "x";
    struct Case {
        const char* name;
        bool ok;
        std::string message;
        std::vector<std::string> files;
    };
    // The cases run in order on one canvas. The clash check ignores case ("TAKEN"), a path or an
    // empty name is refused as a bad name, and only "Boiler" succeeds, after which Plant.can is
    // gone.
    const Case cases[] = {
        {"Taken", false, T(kTextCanvasExists), {"Plant.can", "Taken.can"}},
        {"TAKEN", false, T(kTextCanvasExists), {"Plant.can", "Taken.can"}},
        {"../up", false, T(kTextBadCanvasName), {"Plant.can", "Taken.can"}},
        {"", false, T(kTextBadCanvasName), {"Plant.can", "Taken.can"}},
        {"Boiler", true, "", {"Boiler.can", "Taken.can"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.messageBox.shown.clear();
        EXPECT_EQ(canvas->Rename(c.name), c.ok);
        EXPECT_EQ(Shown(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        EXPECT_EQ(Files(), c.files);
    }
    EXPECT_EQ(canvas->Name(), "Boiler");
    // A new name that cannot be written keeps the old one and its file.
    kw::testing::FailNthAtomicWrite(1);
    EXPECT_FALSE(canvas->Rename("Turbine"));
    kw::testing::FailNthAtomicWrite(0);
    EXPECT_EQ(canvas->Name(), "Boiler");
    EXPECT_EQ(Files(), (std::vector<std::string>{"Boiler.can", "Taken.can"}));
}

TEST_F(CanvasTest, DeleteRemovesTheFileAndLaterSavesDoNothing) {
    MakePlant();
    // Both answers come after the same delete question. "No" keeps the file, and "Yes" removes it.
    services.messageBox.Script(kw::IDNO);
    EXPECT_FALSE(canvas->Delete());
    EXPECT_TRUE(fs::exists(File("Plant")));
    services.messageBox.Script(kw::IDYES);
    EXPECT_TRUE(canvas->Delete());
    EXPECT_EQ(Shown(), (std::vector<std::string>{T(kTextDeleteCanvas), T(kTextDeleteCanvas)}));
    EXPECT_FALSE(fs::exists(File("Plant")));
    // With its file deleted, the canvas no longer saves, and nothing is written back into the
    // folder.
    EXPECT_FALSE(canvas->Save());
    EXPECT_TRUE(Files().empty());
}

TEST_F(CanvasTest, MovingAGraphicMakesClosingAskToSave) {
    MakePlant();
    // A canvas just saved has nothing to ask about, so no message is shown.
    canvas->SaveIfModified();
    EXPECT_TRUE(Shown().empty());
    canvas->Graphics()[1]->MoveWindow(CRect(220, 40, 330, 150));
    // The scripted "Yes" answers the save question that the move has made necessary.
    services.messageBox.Script(kw::IDYES);
    canvas->SaveIfModified();
    EXPECT_EQ(Shown(), std::vector<std::string>{T(kTextSaveCanvasQuestion)});
    EXPECT_TRUE(canvas->Saved());
}

TEST_F(CanvasTest, ClearEndsEveryWindowOnce) {
    MakePlant();
    ClearEvents("ProbeData.dll");
    canvas->Clear();
    EXPECT_TRUE(canvas->Graphics().empty());
    EXPECT_EQ(canvas->BoundTotal(), 0);
    EXPECT_FALSE(canvas->Exists());
    const std::string events = Events("ProbeData.dll");
    // Only the graphic of type 70 uses ProbeData.dll, so exactly one destroy event shows that its
    // window ended once and not twice.
    EXPECT_EQ(std::count(events.begin(), events.end(), 'y'), 1) << events;  // one "destroy"
    // Queued events are handled here, so anything the clear posted runs while the fixture still
    // exists.
    ProcessEvents();
}

TEST_F(CanvasTest, AFileReadInPartAsksBeforeSavingAndKeepsItsBytes) {
    MakePlant();
    // Claim one more graphic than the file holds and add bytes no record can be.
    auto bytes = ReadBytes(File("Plant"));
    // The count byte says 4 graphics where the file holds 3, and the three extra bytes cannot be
    // read as a record.
    bytes[8 + 1 + 5] = 4;
    for (uint8_t b : {1, 2, 3}) bytes.push_back(b);
    std::ofstream(File("Plant"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(canvas->Open("Plant"));
    // Three graphics open, and the open reports the one it could not read.
    EXPECT_TRUE(canvas->ReadInPart());
    ASSERT_EQ(canvas->Graphics().size(), 3u);
    // The operator hears of it when the canvas opens, not first at the save.
    EXPECT_EQ(Shown(), std::vector<std::string>{T(kTextCanvasPartNotRead) + " 1"});
    // A move onto the same rectangle makes the canvas unsaved, so the save has to decide about the
    // unread part.
    canvas->Graphics()[0]->MoveWindow(canvas->Graphics()[0]->WindowRect());
    // "No" to the partly-read question cancels the save. The message count becomes 2: the notice
    // from the open and this question.
    services.messageBox.Script(kw::IDNO);
    EXPECT_FALSE(canvas->Save());
    EXPECT_EQ(Shown().size(), 2u);
    services.messageBox.Script(kw::IDYES);
    EXPECT_TRUE(canvas->Save());
    // After "Yes", the file is byte for byte what was opened, so the claimed count and the unread
    // trailing bytes are written back as they were.
    EXPECT_EQ(ReadBytes(File("Plant")), bytes);
}

TEST_F(CanvasTest, ValuesReachTheGraphicsThatShowThem) {
    MakePlant();
    CParameter& unused = AddRecord(UI_DISPLAY, 13, {70});
    ClearEvents("ProbeData.dll");
    ClearEvents("ProbePlain.dll");
    // Record 13 is shown by no graphic, so its update reaches no library.
    canvas->ParameterUpdate(unused);
    EXPECT_EQ(Events("ProbeData.dll"), "");
    canvas->ParameterUpdate(contract.m_parameters[UI_DISPLAY][1]);
    // Every graphic is told once a graphic shows the record; each decides itself.
    EXPECT_NE(Events("ProbeData.dll").find("update 12;"), std::string::npos);
    EXPECT_NE(Events("ProbePlain.dll").find("update 12;"), std::string::npos);

    // A change in the link state goes to every graphic, whatever record it shows.
    canvas->CommsStateNotification(1);
    EXPECT_NE(Events("ProbeData.dll").find("comms 1;"), std::string::npos);
    EXPECT_NE(Events("ProbePlain.dll").find("comms 1;"), std::string::npos);
}

TEST_F(CanvasTest, TheBoundDisplayRecordsArePolled) {
    AddRecord(UI_DISPLAY, 21, {90});
    CParameter& b = AddRecord(UI_DISPLAY, 22, {90});
    AddRecord(UI_DISPLAY, 23, {90});
    CParameter& c = AddRecord(UI_DISPLAY, 24, {90});
    AddType(90, "ProbePlain.dll", ProbeDef(0));
    canvas->NewCanvas("Poll");
    // Records 21 and 23 exist but have no graphic, so they must stay out of the poll list.
    canvas->AddGraphic(90, Global(10, 10), &c);
    canvas->AddGraphic(90, Global(10, 10), &b);
    auto polled = comms.PollList();
    // The poll list's order is not part of what is checked, so it is sorted first. The graphics
    // were added for 24 and then 22.
    std::sort(polled.begin(), polled.end());
    EXPECT_EQ(polled, (std::vector<uint32_t>{22, 24}));
}

// Records every size given to a window inside the canvas and refuses those the
// canvas could not hold, before the window acts on them.
class OversizeWatch : public QObject {
public:
    // The filter is installed for the whole application in the constructor and removed in the
    // destructor, so it watches only while the object is in scope.
    explicit OversizeWatch(QWidget* canvas) : m_canvas(canvas) { qApp->installEventFilter(this); }
    ~OversizeWatch() override { qApp->removeEventFilter(this); }
    // The largest size seen is grown with expandedTo across every resize and reported when a case
    // fails.
    QSize largest;
    int refused = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        // Only resize events of widgets inside the canvas are looked at; the canvas itself and all
        // other events pass through.
        if (event->type() != QEvent::Resize || !w || w == m_canvas || !m_canvas->isAncestorOf(w)) return false;
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        largest = largest.expandedTo(size);
        if (size.width() <= m_canvas->width() && size.height() <= m_canvas->height()) return false;
        ++refused;
        // Returning true consumes the event, so an oversized resize is counted but never reaches
        // the window.
        return true;
    }

private:
    QWidget* m_canvas;
};

// Files from the fuzz corpus in the source tree, opened directly from there.
fs::path Corpus(const char* name) { return fs::path(KW_SOURCE_DIR) / "tests/data/fuzz/canvas_file" / name; }

TEST_F(CanvasTest, GeometryFromAFileIsBroughtInsideBeforeAnyWindowExists) {
    struct Case {
        const char* file;
        std::size_t graphics;
    };
    // A right edge of 20,000,000; edges at both ends of the integers, crossed, and
    // minimum sizes out of range; windows wholly outside the canvas.
    const Case cases[] = {
        {"right_edge_twenty_million.can", 1}, {"extreme_edges.can", 3}, {"outside_the_canvas.can", 3}};
    // The canvas's client area is the bound that every reopened window and surface must fit
    // inside.
    const CRect client = canvas->ClientRect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh watcher per case counts only that file's resizes.
        OversizeWatch watch(canvas);
        services.fileDialog.Script(Corpus(c.file));
        // An empty name opens through the file dialog, which is scripted to return the corpus
        // file.
        ASSERT_TRUE(canvas->Open(""));  // File > Open
        // Pending events are handled here, so every resize has passed the watcher before the count
        // is checked.
        ProcessEvents();
        EXPECT_EQ(watch.refused, 0) << watch.largest.width() << " x " << watch.largest.height();
        ASSERT_EQ(canvas->Graphics().size(), c.graphics);
        for (CGraphicWnd* w : canvas->Graphics()) {
            const CRect r = w->WindowRect();
            EXPECT_TRUE(r.left >= client.left && r.top >= client.top && r.right <= client.right &&
                        r.bottom <= client.bottom)
                << r.left << "," << r.top << "," << r.right << "," << r.bottom;
            EXPECT_GT(r.Width(), 0);
            EXPECT_GT(r.Height(), 0);
            // The surface is rebuilt, so its image size reflects the window it now has.
            w->RefreshSurface();
            EXPECT_LE(w->GetSurface().Image().width(), client.Width());
            EXPECT_LE(w->GetSurface().Image().height(), client.Height());
        }
        // The canvas is emptied and the queue drained between cases, so each file starts on an
        // empty canvas.
        canvas->Clear();
        ProcessEvents();
    }
}

TEST_F(CanvasTest, AWindowOutsideTheCanvasOpensAtItsMinimumSizeAtTheNearestEdge) {
    services.fileDialog.Script(Corpus("outside_the_canvas.can"));
    ASSERT_TRUE(canvas->Open(""));
    ASSERT_EQ(canvas->Graphics().size(), 3u);
    // Minimum 100 x 80 reference units on 800 x 600; the canvas is 600 x 400.
    EXPECT_EQ(canvas->Graphics()[0]->WindowRect(), CRect(500, 20, 600, 120));
    EXPECT_EQ(canvas->Graphics()[1]->WindowRect(), CRect(20, 0, 120, 80));
    EXPECT_EQ(canvas->Graphics()[2]->WindowRect(), CRect(0, 320, 100, 400));
}

TEST_F(CanvasTest, FiveThousandRecordsOfAMissingLibraryOpenTheFirstAndKeepTheRest) {
    services.fileDialog.Script(fs::path(KW_SOURCE_DIR) /
                               "tests/data/fuzz_large/canvas_file/many_missing_library_records.can");
    ASSERT_TRUE(canvas->Open(""));
    EXPECT_EQ(canvas->Name(), "Many");
    // Only the first 32 of the 5000 records become graphics. The other 4968 are kept unopened, so
    // the file still counts as fully read.
    EXPECT_EQ(canvas->Graphics().size(), 32u);
    EXPECT_EQ(canvas->UnopenedCount(), 5000u - 32u);
    EXPECT_FALSE(canvas->ReadInPart());
    EXPECT_EQ(Shown().size(), 1u);
}

// 16 MB of the smallest records, none of whose plug-in bytes can be measured: the
// reader gives up its search, the first graphic keeps the rest of the file, and
// the operator is told at the open how many graphics were not read.
TEST_F(CanvasTest, AFilePastTheReadersSearchBudgetSaysSoWhenItOpens) {
    ::CanvasFile file;
    file.contractVersion = contract.m_contractVersion;
    file.contractIssue = contract.m_contractIssue;
    file.name = "Smallest";
    // Version 4, issue 4, name length 1, "Smallest" 8 and the graphic count 4 make 21 bytes of
    // header.
    const std::size_t header = 4 + 4 + 1 + 8 + 4;
    // Every record is empty, so each takes the smallest size of 35 bytes, and the file holds as
    // many as fit under the limit.
    const std::size_t records = (kMaxCanvasFileBytes - header) / 35;  // type, three empty strings, sizes, edges, count
    file.graphics.assign(records, CanvasGraphicRecord{});
    const auto bytes = WriteCanvasFile(file);
    ASSERT_LE(bytes.size(), kMaxCanvasFileBytes);
    std::ofstream(File("Smallest"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    ASSERT_TRUE(canvas->Open("Smallest"));
    // One graphic opens, and the message counts the other records - 1 as not read.
    EXPECT_TRUE(canvas->ReadInPart());
    EXPECT_EQ(canvas->Graphics().size(), 1u);
    EXPECT_EQ(Shown(), std::vector<std::string>{T(kTextCanvasPartNotRead) + " " + std::to_string(records - 1)});
}

// One graphic record of a file as bytes: what a save writes for it.
std::vector<uint8_t> RecordBytes(const CanvasGraphicRecord& record) {
    ::CanvasFile one;
    // A file with default header fields and this one record is written. Comparing two such files
    // compares the records alone.
    one.graphics = {record};
    return WriteCanvasFile(one);
}

TEST_F(CanvasTest, SavingKeepsTheStoredUnitsOfGraphicsNotMovedOrSized) {
    // The screen is 1024 by 768, so a reference unit is 1.28 pixels, and the stored edges fall
    // between whole pixels.
    services.screen.width = 1024;
    services.screen.height = 768;
    AddRecord(UI_DISPLAY, 11, {71});
    AddType(71, "ProbePlain.dll", ProbeDef(0));
    ::CanvasFile f;
    f.contractVersion = 3;
    f.contractIssue = 1;
    f.name = "Engine";
    // Edges that fall between whole pixels of 1024 x 768.
    for (const CRect& e : {CRect(5, 5, 205, 155), CRect(213, 7, 397, 99), CRect(9, 163, 101, 301)}) {
        CanvasGraphicRecord r;
        r.typeId = 71;
        // The record carries the type's definition as the graphic table holds it, and the stored
        // file ends up with it.
        r.def = *contract.m_graphicTable.Find(71);
        r.left = e.left;
        r.right = e.right;
        r.top = e.top;
        r.bottom = e.bottom;
        // Each graphic is bound to record 11, which permits type 71.
        r.numbers = {11};
        f.graphics.push_back(r);
    }
    const auto original = WriteCanvasFile(f);
    std::ofstream(File("Engine"), std::ios::binary)
        .write(reinterpret_cast<const char*>(original.data()), static_cast<std::streamsize>(original.size()));

    // A save is parsed back with the graphic table as the measure of plug-in bytes, and the parse
    // must succeed.
    auto parse = [&](const fs::path& p) {
        ::CanvasFile out;
        PluginFolderMeasure measure(&contract.m_graphicTable);
        EXPECT_EQ(ParseCanvasFile(ReadBytes(p), measure, out), CanvasReadResult::Ok);
        return out;
    };
    ASSERT_TRUE(canvas->Open("Engine"));
    // The operator drags the middle graphic by its caption.
    QWidget* frame = canvas->Graphics()[1]->TopWidget();
    // The grip is 20 pixels in and 5 below the border, inside the caption that starts a drag.
    const QPoint grip(20, CGraphicWnd::kBorder + 5);
    // Events are sent straight to the frame, so the drag works the same way a real mouse drag
    // would.
    auto mouse = [&](QEvent::Type type, Qt::MouseButton button, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(frame->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(frame, &e);
    };
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, grip, Qt::LeftButton);
    // The middle graphic is dragged by 32 by 17 pixels.
    mouse(QEvent::MouseMove, Qt::NoButton, grip + QPoint(32, 17), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, grip + QPoint(32, 17), {});
    ASSERT_TRUE(canvas->Save());
    const ::CanvasFile once = parse(File("Engine"));
    // A second open and save must not move anything again, which rules out drift from rounding
    // between pixels and units.
    ASSERT_TRUE(canvas->Open("Engine"));
    ASSERT_TRUE(canvas->Save());
    const ::CanvasFile twice = parse(File("Engine"));
    ASSERT_EQ(once.graphics.size(), 3u);
    ASSERT_EQ(twice.graphics.size(), 3u);
    // Graphics 0 and 2 were never moved, so their stored units must come back byte for byte after
    // both saves.
    for (std::size_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(RecordBytes(once.graphics[i]), RecordBytes(f.graphics[i]));
        EXPECT_EQ(RecordBytes(twice.graphics[i]), RecordBytes(f.graphics[i]));
    }
    // The moved one, from 273 x 9 pixels to 305 x 26: 238.3 and 20.3 units, rounded
    // to the nearest, and unchanged by the second save.
    EXPECT_EQ(once.graphics[1].left, 213 + 25);
    EXPECT_EQ(once.graphics[1].top, 7 + 13);
    EXPECT_EQ(RecordBytes(twice.graphics[1]), RecordBytes(once.graphics[1]));
}

TEST_F(CanvasTest, AnotherCanvasesFileIsReplacedOnlyWhenTheOperatorSaysSo) {
    MakePlant();
    const auto plant = ReadBytes(File("Plant"));
    // "Copy.can" holds a canvas named "Plant": saving it goes to Plant.can.
    fs::copy_file(File("Plant"), File("Copy"));
    ASSERT_TRUE(canvas->Open("Copy"));
    ASSERT_EQ(canvas->Name(), "Plant");
    canvas->Graphics()[0]->MoveWindow(CRect(40, 40, 200, 200));
    services.messageBox.Script(kw::IDNO);
    // "No" to the replace question keeps Plant.can as it was and leaves the canvas unsaved.
    EXPECT_FALSE(canvas->Save());
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    // The question is a Yes/No box, and its text contains the canvas-exists message.
    EXPECT_EQ(services.messageBox.shown[0].type, unsigned(kw::MB_YESNO));
    EXPECT_NE(services.messageBox.shown[0].text.find(T(kTextCanvasExists)), std::string::npos);
    EXPECT_EQ(ReadBytes(File("Plant")), plant);
    EXPECT_FALSE(canvas->Saved());
    services.messageBox.Script(kw::IDYES);
    EXPECT_TRUE(canvas->Save());
    EXPECT_NE(ReadBytes(File("Plant")), plant);
    // Now it is this canvas's own file: saving again asks nothing.
    canvas->Graphics()[0]->MoveWindow(CRect(50, 50, 200, 200));
    // The count stays at 2: the two answers above, and no third question.
    EXPECT_TRUE(canvas->Save());
    EXPECT_EQ(services.messageBox.shown.size(), 2u);

    // Deleting a canvas removes the file it came from, not the file of its name.
    fs::copy_file(File("Plant"), File("Second"));
    ASSERT_TRUE(canvas->Open("Second"));
    services.messageBox.Script(kw::IDYES);
    ASSERT_TRUE(canvas->Delete());
    // The canvas opened from Second.can is named "Plant", yet the delete removes Second.can and
    // leaves Plant.can in place.
    EXPECT_FALSE(fs::exists(File("Second")));
    EXPECT_TRUE(fs::exists(File("Plant")));
}

// Both questions of a save are worded by the text table (here a translated one).
TEST_F(CanvasTest, TheSaveQuestionsComeFromTheTextTable) {
    const fs::path real = fs::path(KW_SOURCE_DIR) / "resources" / "KWTEXT.TXT";
    struct Restore {
        fs::path file;
        // The real table is reloaded when the scope ends, even if an assertion returns early, so
        // later tests see the untranslated texts.
        ~Restore() { TextTable().LoadFrom(file); }
    } restore{real};
    {
        std::ifstream in(real);
        std::ofstream out(root / "KWTEXT.TXT");
        std::string line;
        // Line n of the file holds text n, so replacing the lines at the two ids changes just
        // those two texts.
        for (int n = 0; std::getline(in, line); ++n) {
            if (n == kTextCanvasPartlyReadSave) line = "Teilweise gelesen. Speichern?";
            if (n == kTextCanvasReplaceAsk) line = "Ersetzen?";
            out << line << "\n";
        }
    }
    ASSERT_TRUE(TextTable().LoadFrom(root / "KWTEXT.TXT"));
    MakePlant();

    // Another canvas's file of the same name.
    fs::copy_file(File("Plant"), File("Copy"));
    ASSERT_TRUE(canvas->Open("Copy"));
    services.messageBox.Script(kw::IDNO);
    // The copy is named "Plant", so the save asks to replace Plant.can, and "No" cancels it.
    EXPECT_FALSE(canvas->Save());
    // A file read in part.
    auto bytes = ReadBytes(File("Plant"));
    // As in the partly-read test, the claimed count is raised to 4 and a byte that no record can
    // be is added.
    bytes[8 + 1 + 5] = 4;
    bytes.push_back(1);
    std::ofstream(File("Plant"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(canvas->Open("Plant"));
    ASSERT_TRUE(canvas->ReadInPart());
    services.messageBox.Script(kw::IDNO);
    EXPECT_FALSE(canvas->Save());
    // The shown messages are, in order: the replace question built from the exists text, a line
    // break and the translated ask; the partly-read notice from the open; and the translated save
    // question.
    EXPECT_EQ(Shown(), (std::vector<std::string>{T(kTextCanvasExists) + "\nErsetzen?", T(kTextCanvasPartNotRead) + " 1",
                                                 "Teilweise gelesen. Speichern?"}));
}

TEST(CanvasNames, TheNewCanvasRules) {
    struct Case {
        const char* typed;
        const char* trimmed;
        bool valid;
    };
    // Outer spaces are trimmed before the check. Names with separators, a drive colon, quotes, ?,
    // <, >, | or * are refused, while ".." is accepted because it only forms "...can" inside the
    // folder.
    const Case cases[] = {
        {"  Boiler  ", "Boiler", true}, {"Boiler room", "Boiler room", true}, {"", "", false},
        {"   ", "", false},             {"a/b", "a/b", false},              {"a\\b", "a\\b", false},
        {"C:", "C:", false},            {"\"q\"", "\"q\"", false},          {"why?", "why?", false},
        {"<x>", "<x>", false},          {"a|b", "a|b", false},              {"*", "*", false},
        {"..", "..", true},  // stays inside the folder: "...can"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(TrimCanvasName(c.typed), c.trimmed);
        EXPECT_EQ(IsValidCanvasName(TrimCanvasName(c.typed)), c.valid);
    }
    // The string is built with an explicit length of 3 so the NUL stays inside the name, and such
    // a name is refused.
    EXPECT_FALSE(IsValidCanvasName(std::string("a\0b", 3)));
}

// The context the frame hands the canvas: each of its hooks is required, so a part
// of the frame nobody connected shows at once instead of doing nothing.
TEST_F(CanvasTest, TheContextRefusesAMissingFrameHook) {
    const CanvasContext::ReplyWindowHook reply = [](kw::HWND) {};
    const CanvasContext::CommsFailedHook failed = [](kw::WPARAM, kw::LPARAM) {};
    const CanvasContext::GridExpandedHook expanded = [] { return false; };
    const CanvasContext::FileNewHook fileNew = [](bool) {};
    const CanvasContext::IdentityHook id = [] { return std::pair<std::string, std::string>(); };
    const CanvasContext::ParameterDroppedHook dropped = [] {};
    // With every hook set, the context is built without throwing. Each call below leaves exactly
    // one hook empty, and each must throw invalid_argument.
    EXPECT_NO_THROW(CanvasContext(contract, comms, reply, failed, expanded, fileNew, id, dropped));
    EXPECT_THROW(CanvasContext(contract, comms, {}, failed, expanded, fileNew, id, dropped), std::invalid_argument);
    EXPECT_THROW(CanvasContext(contract, comms, reply, {}, expanded, fileNew, id, dropped), std::invalid_argument);
    EXPECT_THROW(CanvasContext(contract, comms, reply, failed, {}, fileNew, id, dropped), std::invalid_argument);
    EXPECT_THROW(CanvasContext(contract, comms, reply, failed, expanded, {}, id, dropped), std::invalid_argument);
    EXPECT_THROW(CanvasContext(contract, comms, reply, failed, expanded, fileNew, {}, dropped), std::invalid_argument);
    EXPECT_THROW(CanvasContext(contract, comms, reply, failed, expanded, fileNew, id, {}), std::invalid_argument);
}

} // namespace
