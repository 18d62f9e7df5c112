// Draveth: turns photos into line drawings, with the photo and drawing folders side by side.
#include "about_box.h"
#include "guarded_application.h"
#include "main_window.h"
#include "platform.h"
#include "sound_player.h"
#include "survey_form.h"
#include "toolkit_language.h"
#include "window_styles.h"

#include <exception>
#include <memory>

int main(int argc, char **argv)
{
    // Before anything of Qt Multimedia is touched.
    SoundPlayer::chooseBackend();
    GuardedApplication app(argc, argv);
    GuardedApplication::setApplicationName(QStringLiteral("Draveth"));
    setToolkitLanguage(QStringLiteral("ru")); // the standard dialogs in the interface's language
    ChangeStyle(QStringLiteral("Ruby Graphite"));
    try {
        // The window is not deleted on close: "Выход" ends the loop without closing it, and
        // either way its workers are stopped and joined when it goes here.
        auto form1 = std::make_unique<draveth::TForm1>(settingsFilePath(QStringLiteral("Draveth.ini")));
        draveth::Form1 = form1.get();
        AboutBox = new TAboutBox(AboutProgram::Draveth, form1.get());
        FormSocOpros = new TFormSocOpros(form1.get()); // never shown by Draveth
        form1->show();
        app.exec();
    } catch (const std::exception &e) {
        GuardedApplication::showException(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
