/*
 * Shows one of a fixed array of label texts, chosen by the parameter's current raw value and
 * centred in a single font and colour over a background. ParseDefinition fills every text before
 * reading the colours and font. Draw indexes the array by the raw value. It leaves only the
 * background when there is no current value or when the value falls outside the array.
 */
#include "plugins/indicators/statelabel/statelabel.h"

#include "platform/gui/host_window.h"
#include "plugins/framework/definition.h"
#include "plugins/framework/drawing.h"


using namespace kw;
using namespace kw::plugin;

bool CStateLabel::ParseDefinition(const std::string& text) {
    const DefinitionReader definition(text);
    int index = 0;
    int error = 0;
    // Texts are read in index order, so the Nth field is shown for raw value N.
    for (std::string& text : m_texts) {
        text = GetDefinitionField(definition, index++, error);
        if (error) return false;
    }
    m_background = ParseColourField(definition, index, error);
    if (error) return false;
    m_textColour = ParseColourField(definition, index, error);
    if (error) return false;
    m_font = MakeFontDescription(definition, index, error);
    if (error) return false;
    m_record = nullptr;
    return true;
}

void CStateLabel::DrawTextCentred(CDC* dc, const std::string& text, const CRect& rect) {
    FontScope font(dc, m_font);
    CRect r = rect;
    dc->DrawText(text, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

void CStateLabel::Draw(CDC* dc, bool printing, const CRect* area) {
    if (!m_record || !dc) return;
    const int32_t value = CurrentRawValue(*m_record);
    CRect rect;
    if (!DrawingRect(dc, printing, area, rect)) return;
    dc->FillSolidRect(&rect, m_background);
    if (m_record->m_noValue[VE_CURRENT]) return;
    dc->SetBkColor(m_background);
    dc->SetTextColor(m_textColour);
    // Out-of-range values, such as -1 or kTexts, draw no text over the cleared background.
    if (value < 0 || value >= kTexts) return;
    DrawTextCentred(dc, m_texts[value], rect);
}

void CStateLabel::DrawListImage(CDC* dc, const CRect& item) {
    dc->FillSolidRect(&item, m_background);
    dc->SetBkColor(m_background);
    dc->SetTextColor(m_textColour);
    // The preview shows the text for raw value zero.
    DrawTextCentred(dc, m_texts[0], item);
}
