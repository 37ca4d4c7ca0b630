/*
 * Reads two picture names and a background colour from a definition, and loads pictures only under
 * relative names that contain no "..". It paints the picture that matches the sign of the
 * parameter's current raw value. Draw records the side it last painted in m_drawnState and
 * repaints only when that side changes; ForgetDrawn resets it to -1 to force the next paint.
 * FinishCreate loads from the names that ParseDefinition stored, so it must come after it.
 */
#include "plugins/indicators/imageflag/imageflag.h"

#include "platform/gui/host_window.h"
#include "plugins/framework/definition.h"
#include "plugins/framework/drawing.h"

using namespace kw;
using namespace kw::plugin;

bool CImageFlag::ParseDefinition(const std::string& text) {
    const DefinitionReader definition(text);
    int index = 0;
    int error = 0;
    // The fields come in a fixed order: first picture name, second picture name, background
    // colour. Any error refuses the whole definition.
    m_firstFile = GetDefinitionField(definition, index++, error);
    if (error) return false;
    m_secondFile = GetDefinitionField(definition, index++, error);
    if (error) return false;
    m_background = ParseColourField(definition, index, error);
    if (error) return false;
    m_record = nullptr;
    return true;
}

bool CImageFlag::IsConfinedPictureName(const std::string& name) {
    if (name.empty()) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive: "C:\..." or "C:file"
    size_t start = 0;
    // Splits on either separator and checks each part. For example, "a/../b" gives "a", "..", "b"
    // and is refused, while "a..b" is a single part and passes. A trailing separator leaves an
    // empty last part, which passes.
    while (start <= name.size()) {
        const size_t end = name.find_first_of("/\\", start);
        const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

bool CImageFlag::LoadPicture(CDibImage& picture, const std::string& name) {
    if (!IsConfinedPictureName(name)) {
        // Unloading on refusal keeps an earlier picture from being drawn under a refused name.
        picture.Unload();
        return false;
    }
    return picture.LoadFromFileOrMedia(name);
}

bool CImageFlag::FinishCreate() {
    if (!LoadPicture(m_second, m_secondFile)) return false;
    return LoadPicture(m_first, m_firstFile);
}

void CImageFlag::Draw(CDC* dc, bool printing, const CRect* area) {
    if (!m_record || !dc) return;
    CRect rect;
    if (!DrawingRect(dc, printing, area, rect)) return;
    // With no current value, only the background is painted, and m_drawnState is left as it was.
    if (m_record->m_noValue[VE_CURRENT]) {
        dc->FillSolidRect(&rect, m_background);
        dc->SetBkColor(m_background);
        return;
    }
    const int32_t state = CurrentRawValue(*m_record) > 0 ? 1 : 0;
    // The same side is already on screen, so nothing is repainted.
    if (state == m_drawnState) return;
    m_drawnState = state;
    dc->FillSolidRect(&rect, m_background);
    dc->SetBkColor(m_background);
    (state == 1 ? m_second : m_first).Draw(dc, rect);
}

void CImageFlag::DrawListImage(CDC* dc, const CRect& item) {
    (void)LoadPicture(m_second, m_secondFile);
    dc->FillSolidRect(&item, m_background);
    m_second.Draw(dc, item);
}
