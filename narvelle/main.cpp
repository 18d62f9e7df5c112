// Narvelle: the suite's launcher, a card for each program with its slides and help.
#include "about_box.h"
#include "guarded_application.h"
#include "main_window.h"
#include "survey_form.h"
#include "toolkit_language.h"
#include "window_styles.h"

#include <exception>

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    GuardedApplication::setApplicationName(QStringLiteral("Narvelle"));
    setToolkitLanguage(QStringLiteral("ru")); // the standard dialogs in the interface's language
    ChangeStyle(QStringLiteral("Amakrits"));
    try {
        narvelle::Form1 = new narvelle::TForm1;
        narvelle::Form1->setAttribute(Qt::WA_DeleteOnClose);
        AboutBox = new TAboutBox(AboutProgram::Narvelle, narvelle::Form1);
        FormSocOpros = new TFormSocOpros(narvelle::Form1);
        narvelle::Form1->show();
        app.exec();
    } catch (const std::exception &e) {
        GuardedApplication::showException(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
