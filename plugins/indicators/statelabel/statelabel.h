// statelabel: one of sixteen texts for one parameter, picked by its current raw
// value 0 to 15 and drawn centred in one line on a background colour; any other
// value shows the background alone.
#pragma once

#include "app/model/parameter.h"
#include "platform/gui/dc.h"
#include "platform/gui/gdi_types.h"
#include "platform/gui/print_info.h"
#include "plugins/framework/drawing.h"

#include <string>

class CStateLabel : public kw::plugin::CSingleRecordGraphic {
public:
    static constexpr int kTexts = 16;

    CStateLabel() = default;
    virtual ~CStateLabel() = default;

    bool ParseDefinition(const std::string& definition);
    // The preview: text 0 centred in the definition's font and colours.
    void DrawListImage(kw::CDC* dc, const kw::CRect& item);

    void Draw(kw::CDC* dc, bool printing, const kw::CRect* area) override;

private:
    void DrawTextCentred(kw::CDC* dc, const std::string& text, const kw::CRect& rect);

    std::string m_font;
    kw::COLORREF m_textColour = 0;
    kw::COLORREF m_background = 0;
    std::string m_texts[kTexts];
};
