// Shows the survey form alone, over an empty owner window, for a look by hand:
//   ZIRN_SITE=http://127.0.0.1:8000 build/tests/show_survey_form
// The program ends when the form is finished.
#include "guarded_application.h"
#include "survey_form.h"

#include <QMainWindow>
#include <QTimer>

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    GuardedApplication::setApplicationName(QStringLiteral("show_survey_form"));
    GuardedApplication::setApplicationDisplayName(QStringLiteral("Соцопрос"));
    QMainWindow owner;
    owner.setWindowTitle(QStringLiteral("Соцопрос"));
    owner.resize(900, 600);
    FormSocOpros = new TFormSocOpros(&owner);
    owner.show();
    QTimer::singleShot(0, &owner, [] {
        FormSocOpros->exec();
        QApplication::quit();
    });
    return app.exec();
}
