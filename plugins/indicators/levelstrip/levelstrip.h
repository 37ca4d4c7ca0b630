// levelstrip: a straight bar, upright or on its side: a white-edged track filled
// in the value colour, a short cap at each end that is the over- or under-range
// indicator, the linear scale, the value text, optional min/max marks and the
// min/max strip with its reset button.
#pragma once

#include "plugins/framework/meter_block.h"

class CLevelStrip : public kw::plugin::CLinearMeter {
public:
    // The rectangles of the last drawing (tests read them).
    const kw::CRect& Bar() const { return m_outline; }
    const kw::CRect& OverCap() const { return m_overCap; }
    const kw::CRect& UnderCap() const { return m_underCap; }

protected:
    // Also sets the redraw threshold: half a pixel's worth of value.
    void DrawOutline(kw::CDC* dc, const kw::CRect& bar) override;
    int BeyondScale(bool over) const override;
    void DrawValue(kw::CDC* dc, double value, bool full, bool trackedMoved) override;
    void DrawIndicator(kw::CDC* dc, bool over, bool on) override;
    void DrawPreview(kw::CDC* dc, const kw::CRect& item) override;

private:
    void CheckOverRange(kw::CDC* dc, double value);
    void CheckUnderRange(kw::CDC* dc, double value);
    void DrawCapOn(kw::CDC* dc, bool over);

    kw::CRect m_underCap;
    kw::CRect m_overCap;
};
