// Mirelka: recolours a photo with hue sets and brush tools, keeping its shading.
#include "about_box.h"
#include "guarded_application.h"
#include "main_window.h"
#include "operations_panel.h"
#include "survey_form.h"
#include "tool_panel.h"
#include "toolkit_language.h"

#include <exception>

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    GuardedApplication::setApplicationName(QStringLiteral("Mirelka"));
    GuardedApplication::setApplicationDisplayName(QStringLiteral("Mirelka"));
    setToolkitLanguage(QStringLiteral("ru"));
    try {
        // The main window first, then the panels, the about box and the survey form.
        mirelka::Form1 = new mirelka::TForm1;
        mirelka::Form1->setAttribute(Qt::WA_DeleteOnClose);
        mirelka::Form3 = new mirelka::TForm3(mirelka::Form1);
        mirelka::Form5 = new mirelka::TForm5(mirelka::Form1);
        AboutBox = new TAboutBox(AboutProgram::Mirelka, mirelka::Form1);
        FormSocOpros = new TFormSocOpros(mirelka::Form1);
        mirelka::Form1->show();
        app.exec();
    } catch (const std::exception &e) {
        GuardedApplication::showException(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
