// Not a test: shows a window of common widgets in each window style.
//   show_window_styles            the window with a chooser of styles
//   show_window_styles FOLDER     pictures of the window and of its first menu in every style,
//                                 "FOLDER/NAME.png" and "FOLDER/NAME menu.png"
#include "style_sample_window.h"
#include "window_styles.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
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
            QMenu *menu = window->menuBar()->actions().first()->menu();
            menu->popup(window->mapToGlobal(QPoint(0, 0)));
            app.processEvents();
            menu->setActiveAction(menu->actions().first());
            menu->grab().save(folder.filePath(name + QStringLiteral(" menu.png")));
            menu->hide();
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
