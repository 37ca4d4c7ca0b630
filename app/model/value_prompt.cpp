/*
 * Asks an OK/Cancel question worded for a value above or below its limit and reports whether OK
 * was pressed.
 */
#include "app/model/value_prompt.h"

#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/ui_services.h"

bool ConfirmOutOfRange(bool tooHigh) {
    const int text = tooHigh ? kTextValueAboveLimit : kTextValueBelowLimit;
    return kw::AfxMessageBox(TextTable().GetText(text), kw::MB_OKCANCEL) == kw::IDOK;
}
