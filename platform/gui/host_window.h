// The window a plug-in draws in, as it reaches it through its paint context
// (CDC::GetWindow). The interface lives as long as the graphic it hosts.
#pragma once

#include "platform/core/message_ids.h"
#include "platform/core/messages.h"
#include "platform/gui/gdi_types.h"

#include <string>

namespace kw {

class CDC;

class CWnd {
public:
    virtual ~CWnd() = default;

    virtual void GetClientRect(LPRECT rect) const = 0;
    virtual void GetWindowText(std::string& text) const = 0;
    std::string GetWindowText() const {
        std::string text;
        GetWindowText(text);
        return text;
    }

    // A context drawing into the window's surface; give it back with ReleaseDC.
    virtual CDC* GetDC() = 0;
    virtual int ReleaseDC(CDC* dc) = 0;

    // Mouse capture: every mouse message goes to this window until released.
    // SetCapture returns the window that had the capture before (or null).
    virtual CWnd* SetCapture() = 0;
    virtual bool ReleaseCapture() = 0;

    // The whole client area is drawn again by the graphic on the next repaint.
    virtual void Invalidate(bool erase = true) = 0;

    // Synchronous, on the GUI thread.
    virtual LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) = 0;
};

} // namespace kw
