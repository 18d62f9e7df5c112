/*
 * Commands shared by the picture windows: a save dialog that reports the extension of the chosen
 * filter, a check that refuses names that name no file, opening local or web help, and a lazily
 * created modal about box.
 */
#include "shared_commands.h"

#include "about_box.h"
#include "main_window.h"
#include "output_set.h"
#include "paths.h"
#include "plain_text.h"
#include "platform.h"
#include "toolkit_reasons.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace talvex {

QString getPictureSaveName(QWidget *parent, QString &filterExt)
{
    static const QStringList filters = {
        QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("GIF Image (*.gif)"),
        QStringLiteral("JPEG Image File (*.jpeg)"), QStringLiteral("JPEG Image File (*.jpg)"),
        QStringLiteral("Portable Network Graphics (*.png)")};
    static const QStringList extensions = {QStringLiteral(".bmp"), QStringLiteral(".gif"), QStringLiteral(".jpeg"),
                                           QStringLiteral(".jpg"), QStringLiteral(".png")};
    QString filter = filters.front();
    const QString file = QFileDialog::getSaveFileName(parent, QString(), QString(), filters.join(QStringLiteral(";;")),
                                                      &filter, QFileDialog::DontConfirmOverwrite);
    // For example, "JPEG Image File (*.jpg)" is index 3 and gives ".jpg"; a filter not in the list
    // gives index -1, raised to 0, which gives ".bmp".
    filterExt = extensions.value(std::max<qsizetype>(0, filters.indexOf(filter)));
    return file;
}

bool refuseNameless(QWidget *parent, const QString &name, const QString &extension)
{
    if (!OutputSet::fileNamesNothing(name, extension))
        return false;
    // The message is shown with the parent's title, and the caller writes nothing when true is
    // returned.
    PlainMessageBox::information(parent, parent->windowTitle(),
                                 reasonText(Reason::NameNotGiven).arg(QStringLiteral("Имя файла")));
    return true;
}

void openHelpFile()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(CurPath + QStringLiteral("/Talvex_3D.chm")));
}

void openWebHelp()
{
    QDesktopServices::openUrl(QUrl(siteUrl() + QStringLiteral("/products/talvex/help/")));
}

void showAboutBox(QWidget *parent)
{
    // Created once and kept in AboutBox, so later calls reuse it; exec shows it modally.
    if (!AboutBox)
        AboutBox = new TAboutBox(AboutProgram::Talvex3D, parent);
    AboutBox->exec();
}

} // namespace talvex
