// The graphic exports of one loaded plug-in library, looked up by name as the
// program looks them up. An export the library lacks stays null.
#pragma once

#include "platform/core/plugin_loader.h"
#include "plugins/framework/plugin_api.h"

namespace kw_test {

// Holds one function pointer per graphic export, filled by LookUp; tests call a member only after
// checking it against nullptr.
struct PluginExportTable {
    // Each call assigns all nineteen members from the given library, so a table reused for a
    // second library keeps none of the first library's pointers. The export names come from the
    // plug-in API constants, the same ones the program looks up.
    void LookUp(const kw::SharedPlugin& library) {
        create = library.GetExport<CreateGraphicFn>(kExportCreateGraphic);
        destroy = library.GetExport<DestroyGraphicFn>(kExportDestroyGraphic);
        paint = library.GetExport<PaintGraphFn>(kExportPaintGraph);
        assign = library.GetExport<AssignParameterFn>(kExportAssignParameter);
        update = library.GetExport<ParameterUpdateFn>(kExportParameterUpdate);
        used = library.GetExport<IsParameterUsedFn>(kExportIsParameterUsed);
        print = library.GetExport<PrintGraphicFn>(kExportPrintGraphic);
        // The member names are short, not the export names: preview holds the DrawListImage
        // export, down and up the left-button exports.
        preview = library.GetExport<DrawListImageFn>(kExportDrawListImage);
        down = library.GetExport<LeftMouseDownFn>(kExportLeftMouseDown);
        up = library.GetExport<LeftMouseUpFn>(kExportLeftMouseUp);
        move = library.GetExport<MouseMoveFn>(kExportMouseMove);
        tick = library.GetExport<TimerTickFn>(kExportTimerTick);
        menu = library.GetExport<CreateRightMenuFn>(kExportCreateRightMenu);
        action = library.GetExport<RightMenuActionFn>(kExportRightMenuAction);
        // count holds the RequestNumberParameters export; comms holds the CommsStateNotification
        // export.
        count = library.GetExport<RequestNumberParametersFn>(kExportRequestNumberParameters);
        details = library.GetExport<RequestDetailsFn>(kExportRequestDetails);
        comms = library.GetExport<CommsStateNotificationFn>(kExportCommsStateNotification);
        save = library.GetExport<SaveGraphicFn>(kExportSaveGraphic);
        load = library.GetExport<LoadGraphicFn>(kExportLoadGraphic);
    }

    // Null until LookUp runs, so a table that was never filled reports every export as absent.
    CreateGraphicFn create = nullptr;
    DestroyGraphicFn destroy = nullptr;
    PaintGraphFn paint = nullptr;
    AssignParameterFn assign = nullptr;
    ParameterUpdateFn update = nullptr;
    IsParameterUsedFn used = nullptr;
    PrintGraphicFn print = nullptr;
    DrawListImageFn preview = nullptr;
    LeftMouseDownFn down = nullptr;
    LeftMouseUpFn up = nullptr;
    MouseMoveFn move = nullptr;
    TimerTickFn tick = nullptr;
    CreateRightMenuFn menu = nullptr;
    RightMenuActionFn action = nullptr;
    RequestNumberParametersFn count = nullptr;
    RequestDetailsFn details = nullptr;
    CommsStateNotificationFn comms = nullptr;
    SaveGraphicFn save = nullptr;
    LoadGraphicFn load = nullptr;
};

} // namespace kw_test
