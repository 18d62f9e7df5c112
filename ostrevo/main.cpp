// Ostrevo: builds a strip panorama from the frames of a video, one strip per frame.
#include "about_box.h"
#include "form1.h"
#include "guarded_application.h"
#include "platform.h"
#include "toolkit_language.h"
#include "window_styles.h"

#include <exception>

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    GuardedApplication::setApplicationName(QStringLiteral("Ostrevo"));
    setToolkitLanguage(QStringLiteral("ru")); // the standard dialogs in the interface's language
    ChangeStyle(QStringLiteral("Cyan Night"));
    try {
        auto *form1 = new ostrevo::TForm1(settingsFilePath(QStringLiteral("Ostrevo.ini")));
        form1->setAttribute(Qt::WA_DeleteOnClose);
        AboutBox = new TAboutBox(AboutProgram::Ostrevo, form1);
        form1->show();
        app.exec();
    } catch (const std::exception &e) {
        GuardedApplication::showException(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
