#include "plugins/indicators/statelabel/statelabel.h"

#include "platform/gui/host_window.h"
#include "plugins/framework/definition.h"

#include <memory>

using namespace kw;
using namespace kw::plugin;

namespace {

// Element 0's raw value from the block the record's signedness selects, as signed 32 bits.
int32_t RawValue(const CParameter& record) {
    return record.m_signed ? record.m_rawSigned[VE_CURRENT] : static_cast<int32_t>(record.m_rawUnsigned[VE_CURRENT]);
}

} // namespace

bool CStateLabel::ParseDefinition(const std::string& definition) {
    int index = 0;
    int error = 0;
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

void CStateLabel::Paint(CDC* dc) {
    if (m_record) Draw(dc, false, nullptr);
}

void CStateLabel::AssignParameter(CParameter* record, int element) {
    (void)element;  // element 0 always decides
    m_record = record;
}

void CStateLabel::ParameterUpdate(CDC* dc, CParameter* record) {
    if (m_record && record && record->m_number == m_record->m_number) Draw(dc, false, nullptr);
}

bool CStateLabel::IsParameterUsed(CParameter* record) {
    return m_record && record && record->m_number == m_record->m_number;
}

void CStateLabel::Print(CDC* dc, CPrintInfo* info, const CRect& area) {
    (void)info;
    Draw(dc, true, &area);
}

void CStateLabel::DrawTextCentred(CDC* dc, const std::string& text, const CRect& rect) {
    // A font that cannot be made leaves the context's current one in use.
    std::unique_ptr<CFont> font = CreateDefinitionFont(dc, m_font);
    CFont* old = font ? dc->SelectObject(font.get()) : nullptr;
    CRect r = rect;
    dc->DrawText(text, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    if (font && old) dc->SelectObject(old);
}

void CStateLabel::Draw(CDC* dc, bool printing, const CRect* area) {
    if (!m_record || !dc) return;
    const int32_t value = RawValue(*m_record);
    CRect rect;
    if (printing) {
        if (!area) return;
        rect = *area;
    } else {
        CWnd* window = dc->GetWindow();
        if (!window) return;
        window->GetClientRect(&rect);
    }
    dc->FillSolidRect(&rect, m_background);
    if (m_record->m_noValue[VE_CURRENT]) return;
    dc->SetBkColor(m_background);
    dc->SetTextColor(m_textColour);
    if (value < 0 || value >= kTexts) return;
    DrawTextCentred(dc, m_texts[value], rect);
}

void CStateLabel::DrawListImage(CDC* dc, const CRect& item) {
    dc->FillSolidRect(&item, m_background);
    dc->SetBkColor(m_background);
    dc->SetTextColor(m_textColour);
    DrawTextCentred(dc, m_texts[0], item);
}
