/*
 * Defines the single program-wide parameter-number-to-report table that the header declares.
 */
#include "app/model/edit_info.h"

CEditInfoMap g_editInfoMap;
