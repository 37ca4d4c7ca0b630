// bulbcolumn: a column rising out of a round bulb like a liquid thermometer,
// upright or on its side: a white tube filled in the value colour, a rounded
// end cap that is also the over-range indicator, the bulb that is the
// under-range indicator, the linear scale, the value text, optional min/max
// marks and the min/max strip with its reset button.
#pragma once

#include "plugins/framework/meter_block.h"

#include <string_view>

class CBulbColumn : public kw::plugin::CMeterBlock {
public:
    bool Horizontal() const { return m_orientation != 0; }
    // The rectangles of the last drawing (tests read them).
    const kw::CRect& Track() const { return m_track; }
    const kw::CRect& Bulb() const { return m_bulb; }
    const kw::CRect& Cap() const { return m_cap; }
    const kw::CRect& Column() const { return m_column; }
    const kw::CRect& Handle() const { return m_handle; }

protected:
    bool ParseOwnItems(std::string_view definition, int& index) override;
    void DrawFull(kw::CDC* dc, const kw::CRect& client) override;
    void AfterLayout(kw::CDC* dc) override;
    void DrawMinMax(kw::CDC* dc, const kw::CRect& client) override;
    void DrawValue(kw::CDC* dc, double value, bool full, bool trackedMoved) override;
    void DrawIndicator(kw::CDC* dc, bool over, bool on) override;
    bool HitsHandle(kw::CPoint point) override { return m_handle.PtInRect(point); }
    double DragFraction(kw::CPoint point) override;
    void DrawPreview(kw::CDC* dc, const kw::CRect& item) override;

private:
    void DrawFrame(kw::CDC* dc, const kw::CRect& column);
    void DrawBulb(kw::CDC* dc, int colour);
    void DrawColumn(kw::CDC* dc, int colour);
    void DrawOverRange(kw::CDC* dc);
    void DrawUnderRange(kw::CDC* dc);
    void CheckOverRange(kw::CDC* dc, double value);
    void CheckUnderRange(kw::CDC* dc, double value);

    int m_orientation = 0;
    kw::CRect m_column;
    kw::CRect m_handle;
    kw::CRect m_bulb;
    kw::CRect m_cap;
    kw::CRect m_track;
};
