// KWKestrel: the engine controller service tool. Runs with the installed tree's
// bin/ folder as its working directory.
#include "app/ui/commands.h"
#include "app/ui/kwkestrel_app.h"
#include "platform/gui/modal.h"
#include "platform/gui/qt_services.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    ForceCLocale();
    kw::InstallQtServices();
    int rc = 1;
    {
        CKWkestrelApp app;
        // F1 in any dialog opens that dialog's help document.
        kw::SetDialogHelpHandler([&app](int resourceId) { app.WinHelp(resourceId, ID_HELP); });
        if (app.InitInstance()) rc = QApplication::exec();
        app.ExitInstance();
        kw::SetDialogHelpHandler({});
    }
    kw::UninstallQtServices();
    return rc;
}
