/*
 * Checks the Qt implementations of the UI services: modal dialogs, the dialog help key, message
 * boxes, file dialogs and filters, screen metrics, and screen-saver inhibition. No dialog is shown
 * to a person. A DialogResponder installed for the test receives each dialog with its resource
 * number and returns either the result to use or nullopt, which lets the dialog run. The message
 * box and file dialog tests inspect the dialog the service built from inside that responder, then
 * answer it. The screen-saver tests use either an unreachable session bus or a private dbus-daemon
 * with a fake service.
 */
#include "platform/gui/qt_services.h"

#include "platform/gui/modal.h"
#include "tests/platform/gui_app.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDialog>
#include <QTest>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace {

// Installs a responder for one test and removes it afterwards.
class ScopedResponder {
public:
    // SetDialogResponder returns the responder it replaced. That one is kept and put back on
    // destruction, so one test's answers do not carry into the next.
    explicit ScopedResponder(kw::DialogResponder responder)
        : previous_(kw::SetDialogResponder(std::move(responder))) {}
    ~ScopedResponder() { kw::SetDialogResponder(std::move(previous_)); }

private:
    kw::DialogResponder previous_;
};

// What a message box looked like when the responder answered it.
struct ShownBox {
    // Defaults no real answered box would produce, such as resource -100 and visible true, make a
    // box the responder never recorded fail the checks.
    int resourceId = -100;
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
    bool visible = true;
};

class ModalResponder : public testing::Test {
protected:
    void SetUp() override { kw_test::App(); }
};

TEST_F(ModalResponder, AnswersWithTheResourceNumberAndSetsTheResult) {
    QDialog dlg;
    int seenId = 0;
    QDialog* seenDialog = nullptr;
    ScopedResponder responder([&](int id, QDialog* d) -> std::optional<int> {
        seenId = id;
        seenDialog = d;
        return 7;
    });
    // The responder's 7 becomes both RunModal's return value and the dialog's result, and the
    // dialog stays hidden.
    EXPECT_EQ(kw::RunModal(dlg, 140), 7);
    EXPECT_EQ(seenId, 140);
    EXPECT_EQ(seenDialog, &dlg);
    EXPECT_EQ(dlg.result(), 7);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(ModalResponder, NulloptRunsTheDialogItself) {
    QDialog dlg;
    bool asked = false;
    ScopedResponder responder([&](int, QDialog*) -> std::optional<int> {
        asked = true;
        return std::nullopt;
    });
    // Returning nullopt lets RunModal run the dialog. The zero-delay timer fires once the dialog's
    // event loop is running and accepts it, so the run ends with Accepted.
    QTimer::singleShot(0, &dlg, &QDialog::accept);
    EXPECT_EQ(kw::RunModal(dlg, 141), QDialog::Accepted);
    EXPECT_TRUE(asked);
}

TEST_F(ModalResponder, F1AsksForTheDialogsHelp) {
    QDialog dlg;
    std::vector<int> asked;
    kw::DialogHelpHandler previous = kw::SetDialogHelpHandler([&](int id) { asked.push_back(id); });
    // F1 pressed inside the running dialog must call the help handler with the dialog's resource
    // number, 143. The previous handler is restored by hand afterwards.
    QTimer::singleShot(0, &dlg, [&] {
        QTest::keyClick(&dlg, Qt::Key_F1);
        dlg.accept();
    });
    kw::RunModal(dlg, 143);
    kw::SetDialogHelpHandler(previous);
    EXPECT_EQ(asked, std::vector<int>{143});
}

class MessageBoxes : public ModalResponder {
protected:
    // Shows a box through the service, answering it with `click`.
    int Show(const std::string& text, const std::string& caption, unsigned type, int click) {
        // Dialogs that are not message boxes return nullopt and run normally. For a message box,
        // its text, title, icon, buttons, format and visibility are recorded before answering with
        // click.
        ScopedResponder responder([&](int id, QDialog* d) -> std::optional<int> {
            auto* box = qobject_cast<QMessageBox*>(d);
            if (box == nullptr)
                return std::nullopt;
            shown = {id, box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                     box->textFormat(), box->isVisible()};
            return click;
        });
        return service.Show(text, caption, type);
    }
    kw::QtMessageBoxService service;
    ShownBox shown;
};

TEST_F(MessageBoxes, ButtonsAndAnswersFollowTheType) {
    using B = QMessageBox;
    struct Case { unsigned type; int click; int expected; B::StandardButtons buttons; };
    // click is a QMessageBox button value, or QDialog::Rejected for a box closed without a button.
    // Rejected maps to OK for MB_OK, Cancel for MB_OKCANCEL and No for MB_YESNO.
    const Case cases[] = {
        {kw::MB_OK, B::Ok, kw::IDOK, B::Ok},
        {kw::MB_OKCANCEL, B::Ok, kw::IDOK, B::Ok | B::Cancel},
        {kw::MB_OKCANCEL, B::Cancel, kw::IDCANCEL, B::Ok | B::Cancel},
        {kw::MB_YESNO, B::Yes, kw::IDYES, B::Yes | B::No},
        {kw::MB_YESNO, B::No, kw::IDNO, B::Yes | B::No},
        // closed without a button: the escape answer
        {kw::MB_OK, QDialog::Rejected, kw::IDOK, B::Ok},
        {kw::MB_OKCANCEL, QDialog::Rejected, kw::IDCANCEL, B::Ok | B::Cancel},
        {kw::MB_YESNO, QDialog::Rejected, kw::IDNO, B::Yes | B::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " click " << c.click);
        EXPECT_EQ(Show("text", "caption", c.type, c.click), c.expected);
        EXPECT_EQ(shown.buttons, c.buttons);
        EXPECT_EQ(shown.resourceId, kw::kMessageBoxResourceId);
        // Each box is answered before it is ever shown.
        EXPECT_FALSE(shown.visible);
    }
}

TEST_F(MessageBoxes, IconFollowsTheType) {
    struct Case { unsigned type; QMessageBox::Icon icon; };
    const Case cases[] = {
        {kw::MB_OK, QMessageBox::NoIcon},
        {kw::MB_OK | kw::MB_ICONSTOP, QMessageBox::Critical},
        {kw::MB_YESNO | kw::MB_ICONQUESTION, QMessageBox::Question},
        {kw::MB_OKCANCEL | kw::MB_ICONEXCLAMATION, QMessageBox::Warning},
        {kw::MB_OK | kw::MB_ICONINFORMATION, QMessageBox::Information},
    };
    // Only the icon is checked, so every case answers with Ok regardless of its buttons.
    for (const Case& c : cases) {
        Show("text", "", c.type, QMessageBox::Ok);
        EXPECT_EQ(shown.icon, c.icon) << "type " << c.type;
    }
}

TEST_F(MessageBoxes, CaptionDefaultsAndTextIsPlainCp1252) {
    // An empty caption is replaced by a default title. The byte 0xB0 is expected as the UTF-8
    // sequence shown, and the markup stays literal because the box uses plain text.
    Show("Oil \xB0" "C <b>high</b>\nstop?", "", kw::MB_OK, QMessageBox::Ok);
    EXPECT_EQ(shown.caption, QStringLiteral("Kestrel Scope"));
    EXPECT_EQ(shown.text, QString::fromUtf8("Oil \xC2\xB0" "C <b>high</b>\nstop?"));
    EXPECT_EQ(shown.format, Qt::PlainText);

    Show("text", "Alarm", kw::MB_OK, QMessageBox::Ok);
    EXPECT_EQ(shown.caption, QStringLiteral("Alarm"));
}

TEST_F(MessageBoxes, InstalledServicesAnswerTheProgramsMessageBoxes) {
    // The current services are saved so the test can check that installing replaces four of them
    // and uninstalling restores the same objects.
    const kw::UiServices before = kw::Services();
    kw::InstallQtServices();
    EXPECT_NE(dynamic_cast<kw::QtMessageBoxService*>(&kw::MessageBoxes()), nullptr);
    EXPECT_NE(dynamic_cast<kw::QtFileDialogService*>(&kw::FileDialogs()), nullptr);
    EXPECT_NE(dynamic_cast<kw::QtScreenMetrics*>(&kw::Screen()), nullptr);
    EXPECT_NE(dynamic_cast<kw::QtScreenSaverService*>(&kw::ScreenSaver()), nullptr);
    // The launcher and the sound player stay core's.
    EXPECT_EQ(kw::Services().launcher, before.launcher);
    EXPECT_EQ(kw::Services().sound, before.sound);

    QString text;
    {
        ScopedResponder responder([&](int, QDialog* d) -> std::optional<int> {
            text = qobject_cast<QMessageBox*>(d)->text();
            return QMessageBox::Yes;
        });
        // AfxMessageBox goes through the installed service, so the responder sees the box, and its
        // Yes answer becomes IDYES.
        EXPECT_EQ(kw::AfxMessageBox("Save changes?", kw::MB_YESNO), kw::IDYES);
    }
    EXPECT_EQ(text, QStringLiteral("Save changes?"));

    kw::UninstallQtServices();
    EXPECT_EQ(kw::Services().messageBox, before.messageBox);
    EXPECT_EQ(kw::Services().fileDialog, before.fileDialog);
    EXPECT_EQ(kw::Services().screen, before.screen);
    EXPECT_EQ(kw::Services().screenSaver, before.screenSaver);
}

TEST(FileFilters, ConvertsThePipeForm) {
    struct Case { const char* filter; QStringList expected; };
    // Filters are name|pattern pairs ending in ||, and each becomes "name (patterns)". The pattern
    // part replaces any parenthesised part of the name, "; " between patterns becomes a space, and
    // *.* becomes *. A missing final || is accepted, and a name with no pattern gives no filter.
    const Case cases[] = {
        {"Contract Files (*.ccf)|*.ccf||", {"Contract Files (*.ccf)"}},
        {"Canvas (*.can)|*.can|All Files (*.*)|*.*||", {"Canvas (*.can)", "All Files (*)"}},
        {"Pictures|*.bmp; *.dib||", {"Pictures (*.bmp *.dib)"}},
        // the pattern part decides, not what the name says
        {"Logs (*.txt)|*.log||", {"Logs (*.log)"}},
        {"Text (*.txt)|*.txt", {"Text (*.txt)"}},
        {"Broken|", {}},
        {"", {}},
        {"Temp \xB0" "C|*.tmp||", {QString::fromUtf8("Temp \xC2\xB0" "C (*.tmp)")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::ToQtNameFilters(c.filter), c.expected) << c.filter;
}

class FileDialogs : public ModalResponder {
protected:
    // Each test gets a fresh folder holding one file whose extension is upper case while the
    // filter's pattern is lower case.
    void SetUp() override {
        ModalResponder::SetUp();
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString();
        std::ofstream(folder / "Sample.CCF") << "x";
    }
    QTemporaryDir dir;
    std::filesystem::path folder;
    kw::QtFileDialogService service;
};

TEST_F(FileDialogs, OpenReturnsTheChosenExistingFile) {
    kw::FileDialogRequest request;
    request.folder = folder;
    request.title = "Open contract";
    request.filter = "Contract Files (*.ccf)|*.ccf||";
    QFileDialog* seen = nullptr;
    ScopedResponder responder([&](int id, QDialog* d) -> std::optional<int> {
        EXPECT_EQ(id, kw::kFileDialogResourceId);
        seen = qobject_cast<QFileDialog*>(d);
        if (!seen)
            return QDialog::Rejected;
        EXPECT_EQ(seen->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(seen->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(seen->windowTitle(), QStringLiteral("Open contract"));
        EXPECT_EQ(seen->nameFilters(), QStringList{"Contract Files (*.ccf)"});
        // Folders are compared in canonical form, so a temporary path reached through a symbolic
        // link still matches.
        EXPECT_EQ(QFileInfo(seen->directory().path()).canonicalFilePath(),
                  QFileInfo(dir.path()).canonicalFilePath());
        // Selecting the file and then accepting is what makes Ask return that path.
        seen->selectFile(dir.filePath("Sample.CCF"));
        return QDialog::Accepted;
    });
    const auto chosen = service.Ask(request);
    ASSERT_NE(seen, nullptr);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(std::filesystem::canonical(*chosen), std::filesystem::canonical(folder / "Sample.CCF"));
}

TEST_F(FileDialogs, CancelGivesNothing) {
    kw::FileDialogRequest request;
    request.folder = folder;
    // Rejecting the dialog makes Ask return no path.
    ScopedResponder responder([](int, QDialog*) -> std::optional<int> { return QDialog::Rejected; });
    EXPECT_FALSE(service.Ask(request).has_value());
}

TEST_F(FileDialogs, SaveStartsWithTheInitialNameAndAddsTheExtension) {
    kw::FileDialogRequest request;
    request.open = false;
    request.folder = folder;
    request.initialName = "trace";
    request.defaultExtension = "txt";
    // The responder accepts without choosing a name, so the result must be initialName with
    // defaultExtension added, inside the request folder. Overwrite confirmation must stay on.
    ScopedResponder responder([](int, QDialog* d) -> std::optional<int> {
        auto* dlg = qobject_cast<QFileDialog*>(d);
        EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dlg->defaultSuffix(), QStringLiteral("txt"));
        EXPECT_FALSE(dlg->testOption(QFileDialog::DontConfirmOverwrite));
        return QDialog::Accepted;
    });
    const auto chosen = service.Ask(request);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->filename(), "trace.txt");
    EXPECT_EQ(std::filesystem::canonical(chosen->parent_path()), std::filesystem::canonical(folder));
}

TEST(ScreenMetrics, ComeFromThePrimaryScreen) {
    kw_test::App();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    kw::QtScreenMetrics metrics;
    // Width, height, HorzRes and VertRes all come from the primary screen's full geometry.
    EXPECT_EQ(metrics.Width(), screen->geometry().width());
    EXPECT_EQ(metrics.Height(), screen->geometry().height());
    EXPECT_EQ(metrics.HorzRes(), metrics.Width());
    EXPECT_EQ(metrics.VertRes(), metrics.Height());
    EXPECT_GT(metrics.LogPixelsY(), 0);
    const QRect available = screen->availableGeometry();
    const kw::ScreenRect work = metrics.WorkArea();
    EXPECT_EQ(work.left, available.left());
    EXPECT_EQ(work.top, available.top());
    // WorkArea's right and bottom lie one past the last pixel. For example, an available area at
    // left 0 with width 1920 gives right 1920.
    EXPECT_EQ(work.right - work.left, available.width());
    EXPECT_EQ(work.bottom - work.top, available.height());
}

TEST(ScreenSaver, WithoutASessionBusDoesNothingAndSaysSoOnce) {
    kw_test::App();
    // Before the first use of the session bus in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kw-test-bus");
    kw::QtScreenSaverService saver;
    testing::internal::CaptureStderr();
    saver.Inhibit();
    saver.Inhibit();
    saver.Release();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(saver.IsInhibited());
    // Two Inhibit calls and one Release must produce exactly one line on stderr naming the screen
    // saver, and the saver must not report itself inhibited.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("Screen saver"), std::string::npos) << err;
}

// A stand-in for the desktop's screen saver on a private bus. It answers on its
// own thread, since the service under test blocks the GUI thread while it waits.
class FakeScreenSaver final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Calls on other interfaces are declined. Each call is recorded as member(signature) with its
    // arguments under the mutex because the test reads them from another thread. Inhibit is
    // answered with cookie 42, which the service must send back in UnInhibit.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.ScreenSaver"))
            return false;
        {
            std::lock_guard lock(mutex);
            calls.push_back(message.member() + QLatin1Char('(') + message.signature() + QLatin1Char(')'));
            args.push_back(message.arguments());
        }
        if (message.member() == QLatin1String("Inhibit"))
            connection.send(message.createReply(QVariant::fromValue(42u)));
        else
            connection.send(message.createReply());
        return true;
    }
    std::mutex mutex;
    QStringList calls;
    std::vector<QVariantList> args;
};

TEST(ScreenSaver, InhibitsOverTheBusAndReleasesWithTheCookie) {
    kw_test::App();
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
    // Without a dbus-daemon to start, the test is skipped rather than failed.
    if (!daemon.waitForStarted(5000))
        GTEST_SKIP() << "no dbus-daemon";
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    // With --print-address, the daemon writes its bus address as its first line of output.
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());

    const QString fakeName = QStringLiteral("kw-test-fake-saver");
    QThread thread;
    // The fake has no parent, which is what allows it to be moved to the thread; it is deleted by
    // hand at the end.
    auto* fake = new FakeScreenSaver;
    fake->moveToThread(&thread);
    thread.start();
    {
        // A named connection stays open after this QDBusConnection object goes out of scope, until
        // disconnectFromBus is called with the same name.
        QDBusConnection bus = QDBusConnection::connectToBus(address, fakeName);
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), fake));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }

    // The service is given the private bus address instead of using the session bus.
    kw::QtScreenSaverService saver(address.toStdString());
    saver.Inhibit();
    saver.Inhibit();  // already held: no second request
    EXPECT_TRUE(saver.IsInhibited());
    saver.Release();
    EXPECT_FALSE(saver.IsInhibited());

    {
        std::lock_guard lock(fake->mutex);
        // Only one Inhibit reaches the bus despite two calls, and Release sends UnInhibit with the
        // fake's cookie 42. The arguments are read only when exactly two calls were recorded, so a
        // wrong count cannot index past the end.
        EXPECT_EQ(fake->calls, (QStringList{"Inhibit(ss)", "UnInhibit(u)"}));
        if (fake->args.size() == 2) {
            EXPECT_FALSE(fake->args[0].value(0).toString().isEmpty());
            EXPECT_EQ(fake->args[1].value(0).toUInt(), 42u);
        }
    }

    // The bus connection is dropped and the thread stopped before the fake is deleted; only then
    // is the daemon killed.
    QDBusConnection::disconnectFromBus(fakeName);
    thread.quit();
    thread.wait();
    delete fake;
    daemon.kill();
    daemon.waitForFinished(5000);
}

} // namespace
