// Ostrevo_Editor: retouches a strip picture made by Ostrevo, with its two companion layers.
#include "about_box.h"
#include "form6.h"
#include "guarded_application.h"
#include "platform.h"
#include "toolkit_language.h"
#include "window_styles.h"

#include <exception>

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    // No display name: the window system would append it to the window's caption.
    GuardedApplication::setApplicationName(QStringLiteral("Ostrevo_Editor"));
    GuardedApplication::setTitle(QStringLiteral("Zirn Talvex Editor"));
    setToolkitLanguage(QStringLiteral("ru")); // the standard dialogs in the interface's language
    ChangeStyle(QStringLiteral("Cyan Night"));
    try {
        auto *form6 = new ostrevo_editor::TForm6(settingsFilePath(QStringLiteral("Ostrevo.ini")));
        form6->setAttribute(Qt::WA_DeleteOnClose);
        AboutBox = new TAboutBox(AboutProgram::OstrevoEditor, form6);
        const QStringList args = QCoreApplication::arguments();
        if (args.size() > 1)
            form6->CommandLineFile = args.at(1);
        form6->show();
        app.exec();
    } catch (const std::exception &e) {
        GuardedApplication::showException(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
