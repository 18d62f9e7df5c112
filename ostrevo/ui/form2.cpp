/*
 * Edits two strings that the caller owns, held here by reference: the path of the ffmpeg program
 * and the work folder. Each time the dialog is shown, both values are copied into the fields. The
 * buttons only change the fields. Only "Сохранить" writes the fields back to the caller's strings,
 * so "Отмена" or closing the window leaves them unchanged. The caller's strings must outlive the
 * dialog.
 */
#include "form2.h"

#include "paths.h"
#include "work_folder.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace ostrevo {

TForm2::TForm2(QString &ffmpeg, QString &workFolder, QWidget *parent)
    : QDialog(parent), m_ffmpeg(ffmpeg), m_workFolder(workFolder)
{
    setWindowTitle(QStringLiteral("Настройки"));
    // The grid is created on the dialog, so it is the layout() used at the end. Rows 0 to 3 each
    // pair a caption with a field and its buttons, and row 4 holds Save and Cancel pushed to the
    // right.
    auto *grid = new QGridLayout(this);
    Label1 = new QLabel;
    Label2 = new QLabel;
    Edit1 = new QLineEdit;
    Edit2 = new QLineEdit;
    Edit1->setMinimumWidth(420);
    const auto button = [this](const char *name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    BitBtn1 = button("BitBtn1");
    BitBtn2 = button("BitBtn2");
    BitBtn3 = button("BitBtn3");
    BitBtn4 = button("BitBtn4");
    BitBtn5 = button("BitBtn5");
    BitBtn6 = button("BitBtn6");
    grid->addWidget(Label1, 0, 0, 1, 3);
    grid->addWidget(Edit1, 1, 0);
    grid->addWidget(BitBtn1, 1, 1);
    grid->addWidget(BitBtn6, 1, 2);
    grid->addWidget(Label2, 2, 0, 1, 3);
    grid->addWidget(Edit2, 3, 0);
    grid->addWidget(BitBtn2, 3, 1);
    grid->addWidget(BitBtn3, 3, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn4);
    buttons->addWidget(BitBtn5);
    grid->addLayout(buttons, 4, 0, 1, 3);
    // Enter in either field presses "Сохранить".
    BitBtn4->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm2::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm2::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm2::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm2::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TForm2::BitBtn6Click);
    // The dialog takes its size from its contents, and the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QString TForm2::downloadAddress()
{
    return QStringLiteral("https://ffmpeg.org/download.html");
}

// Captions and field values are set on every showing, so edits dropped with "Отмена" are gone when
// the dialog is opened again.
void TForm2::showEvent(QShowEvent *event)
{
    Label1->setText(QStringLiteral("Путь к FFMPEG.exe"));
    Label2->setText(QStringLiteral("Папка для временных файлов"));
    BitBtn1->setText(QStringLiteral("Выбрать"));
    BitBtn2->setText(QStringLiteral("Выбрать"));
    BitBtn3->setText(QStringLiteral("Temp"));
    BitBtn6->setText(QStringLiteral("Скачать"));
    BitBtn4->setText(QStringLiteral("Сохранить"));
    BitBtn5->setText(QStringLiteral("Отмена"));
    Edit1->setText(m_ffmpeg);
    Edit2->setText(m_workFolder);
    QDialog::showEvent(event);
}

void TForm2::BitBtn1Click()
{
    // Starts at the path in the field. A cancelled dialog returns an empty string, and the field
    // is kept.
    const QString file = QFileDialog::getOpenFileName(this, QString(), Edit1->text(),
                                                      QStringLiteral("ffmpeg (ffmpeg);;Все файлы (*)"));
    if (!file.isEmpty())
        Edit1->setText(file);
}

void TForm2::BitBtn2Click()
{
    QString start = Edit2->text();
    // Drops the field's last character before offering the text as the starting folder. On an
    // empty field chop does nothing.
    start.chop(1);
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), start);
    if (!folder.isEmpty())
        Edit2->setText(addLastSlash(folder));
}

void TForm2::BitBtn3Click()
{
    // Fills the field only. Nothing reaches the caller until "Сохранить".
    Edit2->setText(defaultWorkFolder());
}

void TForm2::BitBtn4Click()
{
    m_ffmpeg = Edit1->text();
    // The ffmpeg path is stored as typed and the folder trimmed. A blank folder becomes an empty
    // string instead of going through addLastSlash.
    const QString folder = Edit2->text().trimmed();
    m_workFolder = folder.isEmpty() ? QString() : addLastSlash(folder);
    accept();
}

void TForm2::BitBtn5Click()
{
    reject();
}

void TForm2::BitBtn6Click()
{
    QDesktopServices::openUrl(QUrl(downloadAddress()));
}

} // namespace ostrevo
