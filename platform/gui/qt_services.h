// The Qt forms of the program's UI seams (message boxes, file dialogs, screen
// metrics, screen saver). The program launcher and the sound player stay core's.
#pragma once

#include "platform/core/ui_services.h"

#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kw {

// Caption of a message box whose caller gave none.
inline constexpr const char* kDefaultCaption = "Kestrel Scope";

// QMessageBox run through RunModal with kMessageBoxResourceId. GUI thread only.
class QtMessageBoxService final : public MessageBoxService {
public:
    int Show(const std::string& text, const std::string& caption, unsigned type) override;
};

// QFileDialog run through RunModal with kFileDialogResourceId. GUI thread only.
class QtFileDialogService final : public FileDialogService {
public:
    std::optional<std::filesystem::path> Ask(const FileDialogRequest& request) override;
};

// The primary screen; 800 x 600 at 96 dpi when there is none.
class QtScreenMetrics final : public ScreenMetrics {
public:
    int Width() override;
    int Height() override;
    ScreenRect WorkArea() override;
    int LogPixelsY() override;
    int VertRes() override;
    int HorzRes() override;
};

// org.freedesktop.ScreenSaver.Inhibit on the session bus. The desktop drops the
// inhibit when our bus connection closes, so it ends with the process, crash or not.
// Without a bus (or the service) it does nothing and says so once on stderr.
class QtScreenSaverService final : public ScreenSaverService {
public:
    QtScreenSaverService() = default;
    // Talks to the bus at `busAddress` instead of the session bus (tests run their own).
    explicit QtScreenSaverService(std::string busAddress) : busAddress_(std::move(busAddress)) {}

    void Inhibit() override;
    void Release() override;
    bool IsInhibited() const { return cookie_.has_value(); }

private:
    void ReportOnce(const std::string& why);
    std::string busAddress_;
    std::optional<std::uint32_t> cookie_;
    bool reported_ = false;
};

// "Name (*.a)|*.a|All (*.*)|*.*||" to Qt name filters. The pattern part decides
// what matches; "*.*" matches every file, as it does on Windows.
QStringList ToQtNameFilters(const std::string& filter);

// Installs the Qt services above and the Qt message pump. Call on the GUI thread
// after creating the QApplication.
void InstallQtServices();
// Puts back the entries found before InstallQtServices and uninstalls the pump.
void UninstallQtServices();

} // namespace kw
