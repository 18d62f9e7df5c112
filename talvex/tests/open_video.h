#pragma once
// Window tests: the video window's open and preview run on a thread of their own; these wait
// for their ends as a user would see them.

#include "video_window.h"

#include <QProgressDialog>
#include <QSignalSpy>
#include <QTest>

namespace talvex::fixture {

// Waits until the preview's thread has nothing left to do (the frame asked for last is shown).
inline bool previewSettled(TForm2 *form, int timeoutMs = 60000)
{
    return QTest::qWaitFor([form] { return !form->PreviewBusy(); }, timeoutMs);
}

// Opens path in the video window and waits for the end of the open and of its first frame:
// true when the video is shown.
inline bool openVideo(TForm2 *form, const QString &path, int timeoutMs = 60000)
{
    QSignalSpy ended(form, &TForm2::videoOpened);
    if (!form->OpenVideo(path))
        return false;
    if (ended.isEmpty() && !ended.wait(timeoutMs))
        return false;
    return ended.first().first().toBool() && previewSettled(form, timeoutMs);
}

// The "Открывается видео..." dialog of form while it is shown, else null. It is no modal
// dialog: the program's other windows, and their close, stay live while it is up.
inline QProgressDialog *openingDialog(const TForm2 *form)
{
    for (QProgressDialog *dialog : form->findChildren<QProgressDialog *>())
        if (dialog->isVisible() && dialog->labelText() == QStringLiteral("Открывается видео..."))
            return dialog;
    return nullptr;
}

} // namespace talvex::fixture
