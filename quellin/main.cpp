// Quellin: a grid of photos of one face, with sounds and hints, previewed and exported as a
// web page.
#include "about_box.h"
#include "file_error.h"
#include "guarded_application.h"
#include "main_window.h"
#include "sound_player.h"

#include <exception>

int main(int argc, char **argv)
{
    // Before anything of Qt Multimedia is touched.
    SoundPlayer::chooseBackend();
    GuardedApplication app(argc, argv);
    GuardedApplication::setApplicationName(QStringLiteral("Quellin"));
    try {
        // The main window first (it makes the border chooser, the style editor and the crop
        // window), then the about box; the settings once every window exists.
        auto *form1 = new quellin::TForm1;
        form1->setAttribute(Qt::WA_DeleteOnClose);
        AboutBox = new TAboutBox(AboutProgram::Quellin, form1);
        AboutBox->setLanguageSource([form1] { return languageCode(form1->language()); });
        form1->startUp();
        form1->show();
        app.exec();
    } catch (const std::exception &e) {
        GuardedApplication::showException(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
