// imageflag: one of two pictures for one parameter, the first while its current
// raw value is zero or negative, the second while it is positive, each stretched
// over the graphic on a background colour. It repaints only when the value
// changes sides of zero, or on a full paint.
#pragma once

#include "app/model/parameter.h"
#include "platform/gui/dc.h"
#include "platform/gui/gdi_types.h"
#include "platform/gui/print_info.h"
#include "plugins/framework/drawing.h"
#include "platform/gui/dib_image.h"

#include <cstdint>
#include <string>

class CImageFlag : public kw::plugin::CSingleRecordGraphic {
public:
    CImageFlag() = default;
    virtual ~CImageFlag() = default;

    bool ParseDefinition(const std::string& definition);
    // Loads the second picture, then the first; false refuses the graphic.
    bool FinishCreate();
    // The preview: the second picture (when it loads) on the background.
    void DrawListImage(kw::CDC* dc, const kw::CRect& item);

    void Draw(kw::CDC* dc, bool printing, const kw::CRect* area) override;

    // A picture name from a definition, read only inside the working folder or the
    // media folder: not empty, not absolute (no leading separator or drive), no "..".
    static bool IsConfinedPictureName(const std::string& name);
    // Loads a picture by its definition name, from the working folder or else the media folder.
    static bool LoadPicture(kw::plugin::CDibImage& picture, const std::string& name);

protected:
    // A paint, a print or a new record draws the picture even when its side is unchanged.
    void ForgetDrawn() override { m_drawnState = -1; }

private:
    int32_t m_drawnState = -1;  // -1 nothing drawn yet, 0 the first picture, 1 the second
    kw::plugin::CDibImage m_first;
    kw::plugin::CDibImage m_second;
    std::string m_secondFile;
    std::string m_firstFile;
    kw::COLORREF m_background = 0;
};
