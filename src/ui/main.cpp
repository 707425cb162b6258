// sitegarner: the desktop program.
#include "ui/CSitegarnerApp.h"

int main(int argc, char** argv) {
    CSitegarnerApp app(argc, argv);
    if (!app.StartUp()) {
        app.ShutDown();
        return 0;
    }
    int status = app.exec();
    app.ShutDown();
    return status;
}
