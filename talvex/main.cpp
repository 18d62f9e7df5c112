// Talvex_3D: builds panoramas from a video and edits them.
#include "about_box.h"
#include "guarded_application.h"
#include "toolkit_language.h"
#include "main_window.h"
#include "platform.h"
#include "resize_dialog.h"
#include "settings.h"
#include "settings_dialog.h"
#include "table_dialog.h"
#include "table_window.h"
#include "video_window.h"

#include <exception>

int main(int argc, char **argv)
{
    // The application object is made before any window below, as Qt widgets need it to exist.
    GuardedApplication app(argc, argv);
    GuardedApplication::setApplicationName(QStringLiteral("Talvex_3D"));
    GuardedApplication::setApplicationDisplayName(QStringLiteral("Talvex 3D"));
    setToolkitLanguage(QStringLiteral("ru")); // the standard dialogs in the interface's language
    try {
        talvex::SettingsFile = settingsFilePath(QStringLiteral("Talvex_3D.ini"));
        // The main window first, then the program's other windows.
        talvex::Form1 = new talvex::TForm1;
        // Closing the main window deletes it; the about box and forms 2 and 6 are given it as
        // their parent.
        talvex::Form1->setAttribute(Qt::WA_DeleteOnClose);
        AboutBox = new TAboutBox(AboutProgram::Talvex3D, talvex::Form1);
        talvex::Form2 = new talvex::TForm2(talvex::Form1);
        talvex::Form1->tableDialog();
        talvex::tableWindow(talvex::Form1);
        talvex::Form1->resizeDialog();
        talvex::Form6 = new talvex::TForm6(talvex::Form1);
        talvex::Form1->show();
        // The result of exec is dropped: main returns 0 after the event loop ends, and also after
        // an exception has been shown.
        app.exec();
    } catch (const std::exception &e) {
        // Only std::exception escapes from the setup or the event loop are caught here; their text
        // is read as local 8-bit.
        GuardedApplication::showException(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
