/*
 * Builds a main window that is returned without being shown and without a parent, so the caller
 * must show it and delete it. It has a menu bar, two columns of controls under one central widget,
 * tabs, and a status bar. No state is shared beyond the returned window, and each call builds a
 * new one.
 */
#pragma once
// A window holding one of each common widget, for looking at the window styles and for
// rendering them in tests.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

inline QMainWindow *makeStyleSampleWindow(const QString &title)
{
    auto *window = new QMainWindow;
    window->setWindowTitle(title);
    // Items in the File menu are in several states: one with a shortcut, one disabled, a
    // separator, and one checked, so a style's menu drawing covers each case.
    QMenu *file = window->menuBar()->addMenu(QStringLiteral("Файл"));
    file->addAction(QStringLiteral("Открыть"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    file->addAction(QStringLiteral("Сохранить"))->setEnabled(false);
    file->addSeparator();
    QAction *checked = file->addAction(QStringLiteral("Отмечено"));
    checked->setCheckable(true);
    checked->setChecked(true);
    // These two menus stay empty; they only give the menu bar more than one title.
    window->menuBar()->addMenu(QStringLiteral("Масштаб"));
    window->menuBar()->addMenu(QStringLiteral("Помощь"));

    auto *central = new QWidget;
    auto *columns = new QHBoxLayout(central);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    // The group box fills the left column with one input of each kind. The last line edit is
    // disabled to show a field's disabled look.
    auto *group = new QGroupBox(QStringLiteral("Параметры"));
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(new QLabel(QStringLiteral("Качество JPEG:")));
    auto *edit = new QLineEdit(QStringLiteral("100"));
    groupLayout->addWidget(edit);
    auto *spin = new QSpinBox;
    spin->setRange(1, 100);
    spin->setValue(75);
    groupLayout->addWidget(spin);
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("Горизонтальное"), QStringLiteral("Вертикальное")});
    groupLayout->addWidget(combo);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(1, 100);
    slider->setValue(60);
    groupLayout->addWidget(slider);
    auto *check = new QCheckBox(QStringLiteral("Флажок"));
    check->setChecked(true);
    groupLayout->addWidget(check);
    groupLayout->addWidget(new QRadioButton(QStringLiteral("Переключатель")));
    auto *disabled = new QLineEdit(QStringLiteral("недоступно"));
    disabled->setEnabled(false);
    groupLayout->addWidget(disabled);
    left->addWidget(group);

    // The three buttons cover the default, plain and disabled states.
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(new QPushButton(QStringLiteral("Отмена")));
    auto *off = new QPushButton(QStringLiteral("Нельзя"));
    off->setEnabled(false);
    buttons->addWidget(off);
    left->addLayout(buttons);
    auto *progress = new QProgressBar;
    progress->setValue(42);
    left->addWidget(progress);

    auto *tabs = new QTabWidget;
    // The list has 30 rows with alternating colours, and row index 2 (the third) is current, so
    // both the alternate and the selected row colours show.
    auto *list = new QListWidget;
    for (int i = 1; i <= 30; ++i)
        list->addItem(QStringLiteral("Строка %1").arg(i));
    list->setCurrentRow(2);
    list->setAlternatingRowColors(true);
    tabs->addTab(list, QStringLiteral("Список"));
    auto *text = new QTextEdit;
    // The text is 40 lines long with wrapping off.
    text->setPlainText(QStringLiteral("Текст\n").repeated(40));
    text->setLineWrapMode(QTextEdit::NoWrap);
    tabs->addTab(text, QStringLiteral("Текст"));
    right->addWidget(tabs);

    window->setCentralWidget(central);
    auto *panel = new QLabel(QStringLiteral("Размеры панорамы: 4000x1000"));
    // A fixed width keeps this first status panel the same size whatever its text.
    panel->setFixedWidth(260);
    window->statusBar()->addWidget(panel);
    window->statusBar()->addWidget(new QLabel(QStringLiteral("Готово")));
    // The window starts at a fixed 640 x 420, so renderings start from the same size.
    window->resize(640, 420);
    return window;
}
