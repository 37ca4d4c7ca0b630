// Settings files of any bytes: either refused or read with every index in range,
// and what was read saves back to the same image.
#include "app/model/settings.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CSettings settings;
    if (!settings.LoadFromBytes(std::span<const uint8_t>(data, size))) return 0;
    if (settings.m_port < 0 || settings.m_port > kMaxComPort) __builtin_trap();
    if (settings.m_printPort < 0 || settings.m_printPort >= kPrintPortCount) __builtin_trap();
    kw::CArchive out;
    settings.Serialize(out);
    CSettings again;
    if (!again.LoadFromBytes(out.Buffer()) || again.m_viewerPath != settings.m_viewerPath) __builtin_trap();
    return 0;
}
