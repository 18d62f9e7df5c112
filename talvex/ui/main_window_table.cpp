// The main window's table view and resize commands.
#include "main_window.h"

#include "job_runner.h"
#include "main_model.h"
#include "picture_view.h"
#include "resample_jobs.h"
#include "resize_dialog.h"
#include "table_dialog.h"
#include "plain_text.h"

#include <QProgressBar>

#include <memory>

namespace talvex {

TForm3 *TForm1::tableDialog()
{
    if (!Form3)
        Form3 = new TForm3(this);
    // Set only when empty, so a BusyText assigned elsewhere is kept.
    if (!Form3->BusyText)
        Form3->BusyText = [this] { return busyText(); };
    return Form3;
}

TForm5 *TForm1::resizeDialog()
{
    if (!Form5)
        Form5 = new TForm5(this);
    // The dialog's apply runs N33Click, which reads the new size back from Form5.
    if (!Form5->Apply)
        Form5->Apply = [this] { N33Click(); };
    return Form5;
}

void TForm1::N35Click()
{
    if (!main || !main->HasData) {
        PlainMessageBox::information(this, windowTitle(), QStringLiteral("Нет данных"));
        return;
    }
    // Not modal: the table window it opens is used beside it.
    TForm3 *dialog = tableDialog();
    // Raising and activating brings an already open window to the front.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void TForm1::N32Click()
{
    if (!main || !main->HasData || refuseWhileBuilding())
        return;
    TForm5 *dialog = resizeDialog();
    // Given the current size at each opening, so the dialog starts from the panorama as it is now.
    dialog->SetCurrentSize(main->PanoWidth, main->PanoHeight);
    dialog->exec();
}

void TForm1::N33Click()
{
    // Form5 is required because the new size is read from it.
    if (!main || main->ViewPoints <= 0 || !Form5 || refuseWhileBuilding())
        return;
    ResizeBuild build;
    const QString problem = main->PrepareResize(Form5->NewWidth(), Form5->NewHeight(), build);
    if (!problem.isEmpty()) {
        PlainMessageBox::information(this, windowTitle(), problem);
        return;
    }
    auto job = std::make_unique<ResizePanoJob>(std::move(build));
    // The raw pointer lets OnFinish take the result after ownership has moved to Jobs.
    ResizePanoJob *resizing = job.get();
    // A 0..0 range shows a busy bar without steps; OnFinish restores 0..100.
    ProgressBar2->setRange(0, 0);
    ProgressBar2->show();
    job->OnFinish = [this, resizing](const QString &error) {
        ProgressBar2->hide();
        ProgressBar2->setRange(0, 100);
        if (!error.isEmpty()) {
            PlainMessageBox::information(this, windowTitle(), QStringLiteral("Ошибка: ") + error);
            return;
        }
        // When AdoptResize refuses the result, the picture and tabs stay as they were.
        if (!main || !main->AdoptResize(resizing->TakeResized()))
            return;
        ShowModelPicture();
        RebuildTabs();
    };
    Jobs->Start(std::move(job));
}

} // namespace talvex
