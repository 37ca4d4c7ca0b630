// What a print run lends to the code that draws a page.
#pragma once

#include "platform/gui/gdi_types.h"

namespace kw {

class CDC;

class CPrintInfo {
public:
    void SetMinPage(unsigned page) { minPage_ = page; }
    void SetMaxPage(unsigned page) { maxPage_ = page; }
    unsigned GetMinPage() const { return minPage_; }
    unsigned GetMaxPage() const { return maxPage_; }

    bool m_bPreview = false;           // a preview run, not printing
    bool m_bContinuePrinting = true;   // cleared to end the run after this page
    unsigned m_nCurPage = 1;           // the page being printed, from 1
    CRect m_rectDraw;                  // the printable page in printer pixels
    CDC* m_pDC = nullptr;              // the printer's context for the run

private:
    unsigned minPage_ = 1;
    unsigned maxPage_ = 0xFFFF;
};

} // namespace kw
