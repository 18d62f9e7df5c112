// Brimora: prepares a turntable photo sequence of an object turning through 360 degrees.
#include "about_box.h"
#include "guarded_application.h"
#include "main_window.h"

#include <exception>

// Opens the main window, which deletes itself on close, with the about box as its child. A
// std::exception thrown while building or running is shown as a message; the exit code is 0 either
// way.
int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    GuardedApplication::setApplicationName(QStringLiteral("Brimora"));
    try {
        brimora::Form2 = new brimora::TForm2;
        brimora::Form2->setAttribute(Qt::WA_DeleteOnClose);
        AboutBox = new TAboutBox(AboutProgram::Brimora, brimora::Form2);
        // The about box reads its language from the window's LANG, and uses "en" while Form2 is
        // null.
        AboutBox->setLanguageSource([] { return brimora::Form2 ? brimora::Form2->LANG : QStringLiteral("en"); });
        brimora::Form2->show();
        app.exec();
    } catch (const std::exception &e) {
        GuardedApplication::showException(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
