// KWKestrel: the engine controller service tool. Runs with the installed tree's
// bin/ folder as its working directory.
#include "app/ui/kwkestrel_app.h"
#include "platform/gui/qt_services.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    ForceCLocale();
    kw::InstallQtServices();
    int rc = 1;
    {
        CKWkestrelApp app;
        if (app.InitInstance()) rc = QApplication::exec();
        app.ExitInstance();
    }
    kw::UninstallQtServices();
    return rc;
}
