// Quorisk: turns a panorama to any starting direction by a cyclic shift.
#include "about_box.h"
#include "guarded_application.h"
#include "main_window.h"
#include "quality_dialog.h"
#include "survey_form.h"
#include "toolkit_language.h"
#include "window_styles.h"

#include <exception>

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    GuardedApplication::setApplicationName(QStringLiteral("Quorisk"));
    setToolkitLanguage(QStringLiteral("ru")); // the standard dialogs in the interface's language
    ChangeStyle(QStringLiteral("Slate Classico"));
    try {
        quorisk::Form2 = new quorisk::TForm2;
        quorisk::Form2->setAttribute(Qt::WA_DeleteOnClose);
        AboutBox = new TAboutBox(AboutProgram::Quorisk, quorisk::Form2);
        quorisk::Form1 = new quorisk::TForm1(quorisk::Form2);
        FormSocOpros = new TFormSocOpros(quorisk::Form2);
        quorisk::Form2->show();
        app.exec();
    } catch (const std::exception &e) {
        GuardedApplication::showException(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
