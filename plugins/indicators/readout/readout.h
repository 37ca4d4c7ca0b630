// readout: the current value of one parameter as a number followed by its units
// text, the pair centred as one line on a background colour.
#pragma once

#include "app/model/parameter.h"
#include "platform/gui/dc.h"
#include "platform/gui/gdi_types.h"
#include "platform/gui/print_info.h"

#include <string>

class CReadout {
public:
    CReadout() = default;
    virtual ~CReadout() = default;

    bool ParseDefinition(const std::string& definition);
    void Paint(kw::CDC* dc);
    void AssignParameter(CParameter* record, int element);
    void ParameterUpdate(kw::CDC* dc, CParameter* record);
    bool IsParameterUsed(CParameter* record);
    void Print(kw::CDC* dc, kw::CPrintInfo* info, const kw::CRect& area);
    void DrawListImage(kw::CDC* dc, const kw::CRect& item);

    void Draw(kw::CDC* dc, bool printing, const kw::CRect* area);

private:
    std::string m_valueFont;
    std::string m_unitsFont;
    std::string m_units;
    kw::COLORREF m_valueColour = 0;
    kw::COLORREF m_background = 0;
    kw::COLORREF m_unitsColour = 0;
    int32_t m_decimals = 0;
    CParameter* m_record = nullptr;  // the host's; element 0 is what is shown
};
