// The seam between the program and a plug-in library, included by both sides.
//
// The program never links against a plug-in: it loads the library by file name
// (kw::AcquirePlugin), checks KwPluginInterface before anything else and looks
// every export up by name at each call, skipping the step when it is missing.
// Everything lent to an export (strings, contexts, rectangles, points, menus,
// print information, archives) is valid for that one call only; parameter
// records belong to the program and stay valid for the life of the graphic.
// All exports are called on the GUI thread.
#pragma once

#include "app/model/parameter.h"
#include "platform/core/messages.h"
#include "platform/core/plugin_loader.h"
#include "platform/gui/host_window.h"

#include <string>

namespace kw {
class CArchive;
class CDC;
class CMenu;
class CPrintInfo;
struct POINT;
struct RECT;
} // namespace kw

// The program's handle of one graphic: opaque, pointer-sized, 0 for none.
struct KwGraphicBlock;
using GraphicHandle = KwGraphicBlock*;

// RequestDetails flags.
enum : int {
    GRAPHIC_EDITS_VALUE = 1,  // the kind lets the operator drag a value (not read by the program)
    GRAPHIC_WANTS_TICKS = 2,  // the graphic wants TimerTick about every 500 ms
};

// A plug-in sends this to its host window after a drag changed a run-time record's
// current value (wParam 0, lParam the CParameter*).
using kw::WM_GRAPHIC_VALUE_EDIT;

// The report both sides must agree on (see kw::CheckPluginInterface).
inline constexpr kw::PluginInterface kKwPluginInterface = kw::MakePluginInterface(kParameterLayout);

// Host window text that selects a dragging kind's edit layout (an empty text does too).
inline constexpr const char* kEditModeWindowText = "EDITMODE";

// The exports, by name and type. The program calls them as
//   plugin.CallOr<RequestDetailsFn>(0, kExportRequestDetails, handle)
extern "C" {
using KwPluginInterfaceFn = const kw::PluginInterface* (*)();
using CreateGraphicFn = GraphicHandle (*)(const std::string* definition);
using DestroyGraphicFn = void (*)(GraphicHandle handle);
using PaintGraphFn = void (*)(GraphicHandle handle, kw::CDC* dc);
using DrawListImageFn = void (*)(kw::CDC* dc, const kw::RECT* item, const std::string* definition);
using AssignParameterFn = void (*)(GraphicHandle handle, CParameter* record, int element);
using ParameterUpdateFn = void (*)(GraphicHandle handle, kw::CDC* dc, CParameter* record);
using IsParameterUsedFn = int (*)(GraphicHandle handle, CParameter* record);
using LeftMouseDownFn = void (*)(GraphicHandle handle, kw::UINT keyFlags, const kw::POINT* point);
using LeftMouseUpFn = void (*)(GraphicHandle handle, kw::UINT keyFlags, const kw::POINT* point);
using MouseMoveFn = void (*)(GraphicHandle handle, kw::UINT keyFlags, const kw::POINT* point);
using TimerTickFn = void (*)(GraphicHandle handle);
using CreateRightMenuFn = int (*)(GraphicHandle handle, kw::CMenu* menu, const kw::POINT* point);
using RightMenuActionFn = void (*)(GraphicHandle handle, kw::UINT commandId);
using RequestDetailsFn = int (*)(GraphicHandle handle);
using RequestNumberParametersFn = int (*)(GraphicHandle handle);
using PrintGraphicFn = void (*)(GraphicHandle handle, kw::CDC* dc, kw::CPrintInfo* info, int left,
                                int top, int right, int bottom);
using SaveGraphicFn = void (*)(GraphicHandle handle, kw::CArchive* archive);
using LoadGraphicFn = void (*)(GraphicHandle handle, kw::CArchive* archive);
using CommsStateNotificationFn = void (*)(GraphicHandle handle, int state);
}

inline constexpr const char* kExportCreateGraphic = "CreateGraphic";
inline constexpr const char* kExportDestroyGraphic = "DestroyGraphic";
inline constexpr const char* kExportPaintGraph = "PaintGraph";
inline constexpr const char* kExportDrawListImage = "DrawListImage";
inline constexpr const char* kExportAssignParameter = "AssignParameter";
inline constexpr const char* kExportParameterUpdate = "ParameterUpdate";
inline constexpr const char* kExportIsParameterUsed = "IsParameterUsed";
inline constexpr const char* kExportLeftMouseDown = "LeftMouseDown";
inline constexpr const char* kExportLeftMouseUp = "LeftMouseUp";
inline constexpr const char* kExportMouseMove = "MouseMove";
inline constexpr const char* kExportTimerTick = "TimerTick";
inline constexpr const char* kExportCreateRightMenu = "CreateRightMenu";
inline constexpr const char* kExportRightMenuAction = "RightMenuAction";
inline constexpr const char* kExportRequestDetails = "RequestDetails";
inline constexpr const char* kExportRequestNumberParameters = "RequestNumberParameters";
inline constexpr const char* kExportPrintGraphic = "PrintGraphic";
inline constexpr const char* kExportSaveGraphic = "SaveGraphic";
inline constexpr const char* kExportLoadGraphic = "LoadGraphic";
inline constexpr const char* kExportCommsStateNotification = "CommsStateNotification";

// Every graphic export's name, in the order above.
inline constexpr const char* kPluginExportNames[] = {
    kExportCreateGraphic, kExportDestroyGraphic, kExportPaintGraph, kExportDrawListImage,
    kExportAssignParameter, kExportParameterUpdate, kExportIsParameterUsed, kExportLeftMouseDown,
    kExportLeftMouseUp, kExportMouseMove, kExportTimerTick, kExportCreateRightMenu,
    kExportRightMenuAction, kExportRequestDetails, kExportRequestNumberParameters,
    kExportPrintGraphic, kExportSaveGraphic, kExportLoadGraphic, kExportCommsStateNotification,
};
