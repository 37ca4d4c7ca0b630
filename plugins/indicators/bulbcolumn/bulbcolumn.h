// bulbcolumn: a column rising out of a round bulb like a liquid thermometer,
// upright or on its side: a white tube filled in the value colour, a rounded
// end cap that is also the over-range indicator, the bulb that is the
// under-range indicator, the linear scale, the value text, optional min/max
// marks and the min/max strip with its reset button.
#pragma once

#include "plugins/framework/meter_block.h"

class CBulbColumn : public kw::plugin::CLinearMeter {
public:
    // The rectangles of the last drawing (tests read them).
    const kw::CRect& Bulb() const { return m_bulb; }
    const kw::CRect& Cap() const { return m_cap; }
    const kw::CRect& Column() const { return m_outline; }

protected:
    void DrawOutline(kw::CDC* dc, const kw::CRect& column) override;
    int BeyondScale(bool over) const override;
    void AfterLayout(kw::CDC* dc) override;
    void DrawValue(kw::CDC* dc, double value, bool full, bool trackedMoved) override;
    void DrawIndicator(kw::CDC* dc, bool over, bool on) override;
    void DrawPreview(kw::CDC* dc, const kw::CRect& item) override;

private:
    void DrawBulb(kw::CDC* dc, int colour);
    void DrawColumn(kw::CDC* dc, int colour);
    void DrawOverRange(kw::CDC* dc);
    void DrawUnderRange(kw::CDC* dc);
    void CheckOverRange(kw::CDC* dc, double value);
    void CheckUnderRange(kw::CDC* dc, double value);

    kw::CRect m_bulb;
    kw::CRect m_cap;
};
