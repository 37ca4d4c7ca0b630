/*
 * Provides the Qt versions of the program's UI services: the message box, the file dialog, screen
 * metrics and screen saver inhibition over D-Bus. Both dialogs go through RunModal, so a responder
 * can answer them headlessly. InstallQtServices puts these objects into the shared Services()
 * table, saving the entries it replaces only on the first install, and starts the Qt message pump.
 * UninstallQtServices puts the saved entries back and stops the pump.
 */
#include "platform/gui/qt_services.h"

#include "platform/gui/codec.h"
#include "platform/gui/modal.h"
#include "platform/gui/qt_message_pump.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>

#include <cmath>
#include <iostream>

namespace kw {

namespace {

QMessageBox::Icon IconFor(unsigned type) {
    // Only the icon bits count; any value outside the four cases gets no icon.
    switch (type & MB_ICON_MASK) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QString FromPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

int QtMessageBoxService::Show(const std::string& text, const std::string& caption, unsigned type) {
    // An empty caption falls back to kDefaultCaption. The box's parent is the active window, which
    // may be null.
    QMessageBox box(IconFor(type), caption.empty() ? QString::fromLatin1(kDefaultCaption) : ToQString(caption),
                    ToQString(text), QMessageBox::NoButton, QApplication::activeWindow());
    // Plain text: a message holding '<' must not be taken for markup.
    box.setTextFormat(Qt::PlainText);

    // escapeAnswer is returned when the result matches none of the buttons; for an OK-only box,
    // any close counts as OK.
    int escapeAnswer = IDOK;
    switch (type & MB_BUTTONS_MASK) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        escapeAnswer = IDCANCEL;
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        escapeAnswer = IDNO;
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    }

    // RunModal may return a responder's answer instead of exec()'s, and the answer is mapped the
    // same way.
    switch (RunModal(box, kMessageBoxResourceId)) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return escapeAnswer;  // closed some other way: treat as the escape button
    }
}

// For example, "Text (*.txt)|*.txt;*.log|All (*.*)|*.*||" gives "Text (*.txt *.log)" and "All
// (*)". The old parenthesised patterns are stripped, *.* becomes *, and the empty name ends the
// loop.
QStringList ToQtNameFilters(const std::string& filter) {
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts come in name and pattern pairs; a last name with no pattern part is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        if (name.isEmpty())
            break;  // the "||" that ends the list
        QStringList patterns;
        for (const QString& raw : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern = raw.trimmed();
            if (pattern.isEmpty())
                continue;
            patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        if (patterns.isEmpty())
            continue;
        // Qt reads the patterns from the parentheses, so they must be the real ones.
        name.remove(trailingPatterns);
        filters << name.trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

std::optional<std::filesystem::path> QtFileDialogService::Ask(const FileDialogRequest& request) {
    QFileDialog dlg(QApplication::activeWindow(), ToQString(request.title), FromPath(request.folder));
    if (request.open) {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);  // Qt asks before overwriting
    }
    // With no usable filter, Qt's default filter stays in place.
    if (const QStringList filters = ToQtNameFilters(request.filter); !filters.isEmpty())
        dlg.setNameFilters(filters);
    if (!request.defaultExtension.empty())
        dlg.setDefaultSuffix(ToQString(request.defaultExtension));
    if (!request.initialName.empty())
        dlg.selectFile(ToQString(request.initialName));

    if (RunModal(dlg, kFileDialogResourceId) != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dlg.selectedFiles();
    // Only the first selected file is used.
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return std::nullopt;
    return ToPath(chosen.front());
}

namespace {

QScreen* PrimaryScreen() {
    return QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
}

} // namespace

int QtScreenMetrics::Width() {
    QScreen* screen = PrimaryScreen();
    // Without a GUI application or screen, fixed values apply: 800x600 and 96 dpi.
    return screen ? screen->geometry().width() : 800;
}

int QtScreenMetrics::Height() {
    QScreen* screen = PrimaryScreen();
    return screen ? screen->geometry().height() : 600;
}

ScreenRect QtScreenMetrics::WorkArea() {
    QScreen* screen = PrimaryScreen();
    if (!screen)
        return {0, 0, 800, 600};
    const QRect area = screen->availableGeometry();
    // Right and bottom lie just outside the area, as the program's rectangles expect.
    return {area.x(), area.y(), area.x() + area.width(), area.y() + area.height()};
}

int QtScreenMetrics::LogPixelsY() {
    QScreen* screen = PrimaryScreen();
    // The logical dpi is rounded, so 96.4 becomes 96.
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

// Both give the full screen size, not the work area.
int QtScreenMetrics::VertRes() { return Height(); }

int QtScreenMetrics::HorzRes() { return Width(); }

namespace {

const QString kSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
constexpr int kBusTimeoutMs = 5000;

// An empty address means the session bus. Any other address gets a connection named
// "kw-screensaver " plus the address; Qt returns the existing connection when that name is already
// open.
QDBusConnection BusAt(const std::string& address) {
    if (address.empty())
        return QDBusConnection::sessionBus();
    const QString where = QString::fromStdString(address);
    return QDBusConnection::connectToBus(where, QStringLiteral("kw-screensaver ") + where);
}

} // namespace

// reported_ is never cleared, so only the first failure in the object's life is printed.
void QtScreenSaverService::ReportOnce(const std::string& why) {
    if (reported_)
        return;
    reported_ = true;
    std::cerr << "Screen saver left as it is: " << why << '\n';
}

void QtScreenSaverService::Inhibit() {
    // While a cookie is held, further Inhibit calls do nothing; they do not nest, and one Release
    // ends the inhibition.
    if (cookie_)
        return;
    QDBusConnection bus = BusAt(busAddress_);
    if (!bus.isConnected()) {
        ReportOnce("no session bus");
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverInterface,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("KWKestrel") << QStringLiteral("Engine controller service tool running");
    // This blocks the calling thread for up to five seconds waiting on the bus.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    // A successful reply carries one argument, the cookie; any other reply is reported once and
    // leaves no cookie.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        ReportOnce(reply.errorMessage().toStdString());
        return;
    }
    cookie_ = reply.arguments().front().toUInt();
}

void QtScreenSaverService::Release() {
    if (!cookie_)
        return;
    const std::uint32_t cookie = *cookie_;
    // The cookie is cleared before the call, so a failed UnInhibit is not retried and the next
    // Inhibit asks afresh.
    cookie_.reset();
    QDBusConnection bus = BusAt(busAddress_);
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverInterface,
                                                       QStringLiteral("UnInhibit"));
    call << cookie;
    bus.call(call, QDBus::Block, kBusTimeoutMs);
}

namespace {

struct Installed {
    bool active = false;
    UiServices previous;
};

Installed& InstalledState() {
    static Installed state;
    return state;
}

} // namespace

void InstallQtServices() {
    // Function-local statics live until exit, so the pointers stay valid in Services() even after
    // uninstalling.
    static QtMessageBoxService messageBox;
    static QtFileDialogService fileDialog;
    static QtScreenMetrics screen;
    static QtScreenSaverService screenSaver;

    Installed& state = InstalledState();
    UiServices& services = Services();
    // The previous entries are saved only on the first install, so installing twice and then
    // uninstalling still restores the entries from before Qt.
    if (!state.active) {
        state.previous = services;
        state.active = true;
    }
    services.messageBox = &messageBox;
    services.fileDialog = &fileDialog;
    services.screen = &screen;
    services.screenSaver = &screenSaver;
    InstallQtMessagePump();
}

void UninstallQtServices() {
    Installed& state = InstalledState();
    if (!state.active)
        return;
    UiServices& services = Services();
    // Only these four entries are restored; the rest of the table is left as it is.
    services.messageBox = state.previous.messageBox;
    services.fileDialog = state.previous.fileDialog;
    services.screen = state.previous.screen;
    services.screenSaver = state.previous.screenSaver;
    state.active = false;
    // The pump's uninstall needs the application object to still exist, so this must run before it
    // is destroyed.
    UninstallQtMessagePump();
}

} // namespace kw
