/*
 * Parses a units text, a decimal count, three colours and two font descriptions from a definition.
 * It then draws the current value to that many decimals, followed by the units, centred as one
 * line. Draw measures the value in its font and the units in theirs, centres the pair horizontally
 * and the value vertically, and then draws the units and the value, each in its own font and
 * colour.
 */
#include "plugins/indicators/readout/readout.h"

#include "platform/core/numbers.h"
#include "platform/gui/host_window.h"
#include "plugins/framework/definition.h"
#include "plugins/framework/drawing.h"

#include <algorithm>

using namespace kw;
using namespace kw::plugin;

namespace {

// More digits than a double holds only pads with zeros; the cap keeps the text bounded.
constexpr int kMaxDecimals = 40;

// Only the top is capped. A negative count passes through to %.*f, where a negative precision
// counts as omitted and gives six decimals.
int Decimals(int32_t decimals) { return std::min<int32_t>(decimals, kMaxDecimals); }

} // namespace

bool CReadout::ParseDefinition(const std::string& text) {
    const DefinitionReader definition(text);
    int index = 0;
    int error = 0;
    m_units = GetDefinitionField(definition, index++, error);
    if (error) return false;
    const std::string decimals = GetDefinitionField(definition, index++, error);
    if (error) return false;
    m_decimals = AtoI(decimals);
    // The colour and font readers take index by reference. Their order here is therefore the
    // definition's order: background, value colour, units colour, value font, units font.
    m_background = ParseColourField(definition, index, error);
    if (error) return false;
    m_valueColour = ParseColourField(definition, index, error);
    if (error) return false;
    m_unitsColour = ParseColourField(definition, index, error);
    if (error) return false;
    m_valueFont = MakeFontDescription(definition, index, error);
    if (error) return false;
    m_unitsFont = MakeFontDescription(definition, index, error);
    if (error) return false;
    m_record = nullptr;
    return true;
}

void CReadout::Draw(CDC* dc, bool printing, const CRect* area) {
    if (!m_record || !dc) return;
    CRect rect;
    if (!DrawingRect(dc, printing, area, rect)) return;
    dc->FillSolidRect(&rect, m_background);
    dc->SetBkColor(m_background);
    // With no current value, only the background is shown.
    if (m_record->m_noValue[VE_CURRENT]) return;

    // The trailing space separates the number from the units. For example, 3 decimals and 1.5 give
    // "1.500 ".
    const std::string value = FormatC("%.*f ", Decimals(m_decimals), m_record->m_value[VE_CURRENT]);
    CSize valueSize;
    CRect valueRect;
    dc->SetTextColor(m_valueColour);
    {
        FontScope font(dc, m_valueFont);
        valueSize = dc->GetTextExtent(value);
    }
    dc->SetTextColor(m_unitsColour);
    {
        FontScope font(dc, m_unitsFont);
        const CSize unitsSize = dc->GetTextExtent(m_units);
        // The pair is centred as one width. For example, a rect 200 wide with a value 60 wide and
        // units 40 wide puts the value at left + 50.
        const int x0 = rect.left + (rect.Width() - valueSize.cx - unitsSize.cx) / 2;
        const int y0 = rect.top + (rect.Height() - valueSize.cy) / 2;
        valueRect = CRect(x0, y0, x0 + valueSize.cx, y0 + valueSize.cy);
        // Both texts centred vertically within the height of the value text.
        CRect unitsRect(valueRect.right, y0, rect.right, valueRect.bottom);
        dc->DrawText(m_units, &unitsRect, DT_SINGLELINE | DT_VCENTER);
    }
    dc->SetTextColor(m_valueColour);
    FontScope font(dc, m_valueFont);
    // The value is drawn right-aligned in a rectangle exactly as wide as its measured text, ending
    // where the units begin.
    dc->DrawText(value, &valueRect, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
}

void CReadout::DrawListImage(CDC* dc, const CRect& item) {
    // The preview shows a fixed sample number with the units appended, all in the value font and
    // colour.
    const std::string text = FormatC("%.*f ", Decimals(m_decimals), 12.345) + m_units;
    dc->FillSolidRect(&item, m_background);
    dc->SetBkColor(m_background);
    dc->SetTextColor(m_valueColour);
    FontScope font(dc, m_valueFont);
    CRect rect = item;
    dc->DrawText(text, &rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}
