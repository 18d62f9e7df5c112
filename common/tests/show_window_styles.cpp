// Not a test: shows a window of common widgets in each window style.
//   show_window_styles            the window with a chooser of styles
//   show_window_styles FOLDER     a picture of the window in every style, "FOLDER/NAME.png"
#include "style_sample_window.h"
#include "window_styles.h"

#include <QApplication>
#include <QDir>
#include <QToolBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow *window = makeStyleSampleWindow(QStringLiteral("Стили"));
    if (argc > 1) {
        const QDir folder(QString::fromLocal8Bit(argv[1]));
        for (const QString &name : windowStyleNames()) {
            ChangeStyle(name);
            window->setWindowTitle(name);
            window->show();
            app.processEvents();
            window->grab().save(folder.filePath(name + QStringLiteral(".png")));
        }
        delete window;
        return 0;
    }
    auto *chooser = new QComboBox;
    chooser->addItems(windowStyleNames());
    QObject::connect(chooser, &QComboBox::textActivated, [](const QString &name) { ChangeStyle(name); });
    window->addToolBar(QStringLiteral("Стиль"))->addWidget(chooser);
    ChangeStyle(windowStyleNames().first());
    window->show();
    const int code = app.exec();
    delete window;
    return code;
}
