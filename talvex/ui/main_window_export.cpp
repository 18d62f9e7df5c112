// The main window's exports: the layers as an animated GIF and the web page.
#include "main_window.h"

#include "export_gif.h"
#include "job_runner.h"
#include "main_model.h"
#include "settings.h"

#include <QFileDialog>
#include <QMessageBox>

namespace talvex {

void TForm1::GIF1Click()
{
    if (!main || !main->HasData) {
        QMessageBox::information(this, windowTitle(), QStringLiteral("Нет данных"));
        return;
    }
    // Refused before the dialog opens.
    const QString problem = GifPanoSizeProblem(main->PanoWidth, main->PanoHeight);
    if (!problem.isEmpty()) {
        QMessageBox::information(this, windowTitle(), problem);
        return;
    }
    if (refuseWhileBuilding())
        return;
    // ".gif" is always added to the name chosen, so the dialog asks about no file.
    const QString file = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("GIF Image (*.gif)"),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty())
        ExportGifTo(file);
}

bool TForm1::ExportGifTo(const QString &chosen)
{
    if (!main || !main->HasData || refuseWhileBuilding())
        return false;
    const QString problem = GifPanoSizeProblem(main->PanoWidth, main->PanoHeight);
    if (!problem.isEmpty()) {
        QMessageBox::information(this, windowTitle(), problem);
        return false;
    }
    ExportFilename = chosen + QStringLiteral(".gif");
    return startLayerJob(std::make_unique<ExportGIF>(*main, ExportFilename, GIF_INTERVAL),
                         QStringLiteral("Экспорт завершён!"));
}

} // namespace talvex
