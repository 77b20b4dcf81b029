#include "ui/win.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Morrowfen");
    QApplication::setOrganizationDomain("morrowfen.example");
    QApplication::setApplicationName("Varnelle");

    // A block of its own so that the window, and with it the loader's
    // worker, is gone before the application.
    int result = 0;
    {
        ui::Win win(nullptr);
        win.show();
        result = QApplication::exec();
    }
    return result;
}
