// Alarm printer port: one of the four ports the alarm printer may hang on ("LPT1",
// "LPT2", "COM1", "COM2", in the settings' index order), resolved through the port
// map. The device is opened as an existing file for reading and writing, not shared
// (flock; TIOCEXCL on a terminal). A terminal's settings are left as they are, except
// that output is not post-processed: the printer gets the bytes as written.
// Writes are raw, with a deadline of 100 ms per byte plus 2000 ms.
// One thread uses a printer port at a time (the GUI thread).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

class PrinterPort {
public:
    static constexpr int kPortCount = 4;
    static constexpr int kWriteMsPerByte = 100;
    static constexpr int kWriteConstantMs = 2000;

    PrinterPort() = default;
    ~PrinterPort();
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    // The name of a settings index 0..3, or nullptr for any other index.
    static const char* PortName(int index);

    // By settings index (0 "LPT1", 1 "LPT2", 2 "COM1", 3 "COM2"); any other index fails.
    bool Open(int index);
    // By one of the four names; any other name fails.
    bool Open(std::string_view name);
    // An explicit path (tests).
    bool OpenPath(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // The count written before the deadline; 0 when the printer took nothing.
    std::size_t Write(const void* data, std::size_t count);
    std::size_t Write(std::string_view text) { return Write(text.data(), text.size()); }

    const std::string& Path() const { return m_path; }
    int LastError() const { return m_lastError; }

private:
    int m_fd = -1;
    std::string m_path;
    int m_lastError = 0;
};

} // namespace kw
