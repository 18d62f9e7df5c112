// Sovrant: frames, drop shadows and canvases for a list of photos, one by one or as a batch,
// also from the command line.
#include "about_box.h"
#include "batch_dialog.h"
#include "guarded_application.h"
#include "main_window.h"
#include "survey_form.h"
#include "toolkit_language.h"
#include "window_styles.h"

#include <QDir>

#include <exception>

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    GuardedApplication::setApplicationName(QStringLiteral("Sovrant"));
    setToolkitLanguage(QStringLiteral("ru")); // the standard dialogs in the interface's language
    ChangeStyle(QStringLiteral("Amakrits"));
    // Every argument is a picture; relative names are taken against the working folder now.
    QStringList files;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        files << QDir::current().absoluteFilePath(arguments[i]);
    int status = 0;
    try {
        sovrant::Form1 = new sovrant::TForm1(files);
        sovrant::Form1->setAttribute(Qt::WA_DeleteOnClose);
        sovrant::Form2 = new sovrant::TForm2(sovrant::Form1);
        AboutBox = new TAboutBox(AboutProgram::Sovrant, sovrant::Form1);
        FormSocOpros = new TFormSocOpros(sovrant::Form1);
        sovrant::Form1->show();
        status = app.exec();
    } catch (const std::exception &e) {
        GuardedApplication::showException(QString::fromLocal8Bit(e.what()));
        status = 1;
    }
    return status;
}
