// levelstrip: a straight bar, upright or on its side: a white-edged track filled
// in the value colour, a short cap at each end that is the over- or under-range
// indicator, the linear scale, the value text, optional min/max marks and the
// min/max strip with its reset button.
#pragma once

#include "plugins/framework/meter_block.h"

#include <string_view>

class CLevelStrip : public kw::plugin::CMeterBlock {
public:
    bool Horizontal() const { return m_orientation != 0; }
    // The rectangles of the last drawing (tests read them).
    const kw::CRect& Bar() const { return m_bar; }
    const kw::CRect& Track() const { return m_track; }
    const kw::CRect& OverCap() const { return m_overCap; }
    const kw::CRect& UnderCap() const { return m_underCap; }
    const kw::CRect& Handle() const { return m_handle; }

protected:
    bool ParseOwnItems(std::string_view definition, int& index) override;
    void DrawFull(kw::CDC* dc, const kw::CRect& client) override;
    void DrawMinMax(kw::CDC* dc, const kw::CRect& client) override;
    void DrawValue(kw::CDC* dc, double value, bool full, bool trackedMoved) override;
    void DrawIndicator(kw::CDC* dc, bool over, bool on) override;
    bool HitsHandle(kw::CPoint point) override { return m_handle.PtInRect(point); }
    double DragFraction(kw::CPoint point) override;
    void DrawPreview(kw::CDC* dc, const kw::CRect& item) override;

private:
    void DrawFrame(kw::CDC* dc, const kw::CRect& bar);
    void CheckOverRange(kw::CDC* dc, double value);
    void CheckUnderRange(kw::CDC* dc, double value);
    void DrawCapOn(kw::CDC* dc, bool over);

    int m_orientation = 0;
    kw::CRect m_bar;
    kw::CRect m_handle;
    kw::CRect m_underCap;
    kw::CRect m_overCap;
    kw::CRect m_track;
};
