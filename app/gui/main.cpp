/*
 * Sets up Qt and the program's identity, then runs the event loop until the application quits.
 */
#include <QApplication>

#include "app/gui/MainWindow.h"
#include "app/gui/ProjectIcons.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plavenor"));
    QApplication::setApplicationVersion(QStringLiteral(PLAVENOR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("plavenor"));
    QApplication::setWindowIcon(ProgramIcon());
    // Declared after the application, so destroyed before it, as widgets require.
    CMainWindow window;
    window.show();
    return QApplication::exec();
}
