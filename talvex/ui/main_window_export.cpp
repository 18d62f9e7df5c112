// The main window's exports: the layers as an animated GIF and the web page.
#include "main_window.h"

#include "export_gif.h"
#include "job_runner.h"
#include "main_model.h"
#include "picture_view.h"
#include "publish_dialogs.h"
#include "publish_html.h"
#include "settings.h"
#include "shared_commands.h"
#include "plain_text.h"

#include <QFileDialog>
#include <QMessageBox>

namespace talvex {

void TForm1::GIF1Click()
{
    if (!main || !main->HasData) {
        PlainMessageBox::information(this, windowTitle(), QStringLiteral("Нет данных"));
        return;
    }
    // Refused before the dialog opens.
    const QString problem = GifPanoSizeProblem(main->PanoWidth, main->PanoHeight);
    if (!problem.isEmpty()) {
        PlainMessageBox::information(this, windowTitle(), problem);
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
    if (!main || !main->HasData || refuseWhileBuilding() || refuseNameless(this, chosen, QStringLiteral(".gif")))
        return false;
    const QString problem = GifPanoSizeProblem(main->PanoWidth, main->PanoHeight);
    if (!problem.isEmpty()) {
        PlainMessageBox::information(this, windowTitle(), problem);
        return false;
    }
    ExportFilename = chosen + QStringLiteral(".gif");
    return startLayerJob(std::make_unique<ExportGIF>(*main, ExportFilename, GIF_INTERVAL),
                         QStringLiteral("Экспорт завершён!"));
}

TForm10 *TForm1::publishDialog()
{
    if (!Form10) {
        Form10 = new TForm10(this);
        Form10->ShowItem = [this](int item) { ShowLayer(item); };
        // The panorama column at the left edge of the view.
        Form10->ViewPosition = [this] {
            return StartPosition(ScrollBox1->scrollX(), ScrollBox1->pictureSize().width(),
                                 ScrollBox1->displaySize().width());
        };
    }
    return Form10;
}

void TForm1::HTML1Click()
{
    if (!main || !main->HasData) {
        PlainMessageBox::information(this, windowTitle(), QStringLiteral("Нет данных!"));
        return;
    }
    if (refuseWhileBuilding())
        return;
    // The page is asked about when "Сохранить" has added its ".html".
    const QString file = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                      QStringLiteral("HTML файлы (*.html)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty())
        publishDialog()->Open(file);
}

} // namespace talvex
