// readout: the current value of one parameter as a number followed by its units
// text, the pair centred as one line on a background colour.
#pragma once

#include "app/model/parameter.h"
#include "platform/gui/dc.h"
#include "platform/gui/gdi_types.h"
#include "platform/gui/print_info.h"
#include "plugins/framework/drawing.h"

#include <string>

class CReadout : public kw::plugin::CSingleRecordGraphic {
public:
    CReadout() = default;
    virtual ~CReadout() = default;

    bool ParseDefinition(const std::string& definition);
    void DrawListImage(kw::CDC* dc, const kw::CRect& item);

    void Draw(kw::CDC* dc, bool printing, const kw::CRect* area) override;

private:
    std::string m_valueFont;
    std::string m_unitsFont;
    std::string m_units;
    kw::COLORREF m_valueColour = 0;
    kw::COLORREF m_background = 0;
    kw::COLORREF m_unitsColour = 0;
    int32_t m_decimals = 0;
};
