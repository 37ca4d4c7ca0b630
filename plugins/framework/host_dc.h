// A device context of the graphic's host window for the length of a scope: the
// mouse, timer and button steps draw outside a paint through it. Before the first
// screen drawing no host is known, and a host may have no context to lend; the
// guard then holds none, and tests false.
//
//     if (HostDC dc{m_host}) DrawButton(dc, true);
#pragma once

#include "platform/gui/dc.h"
#include "platform/gui/host_window.h"

namespace kw::plugin {

class HostDC {
public:
    explicit HostDC(CWnd* host) : host_(host), dc_(host ? host->GetDC() : nullptr) {}
    ~HostDC() {
        if (dc_) host_->ReleaseDC(dc_);
    }
    HostDC(const HostDC&) = delete;
    HostDC& operator=(const HostDC&) = delete;

    explicit operator bool() const { return dc_ != nullptr; }
    operator CDC*() const { return dc_; }
    CDC* operator->() const { return dc_; }

private:
    CWnd* host_;
    CDC* dc_;
};

} // namespace kw::plugin
