#pragma once
// The batch dialog: composes and saves every picture of the list on worker threads and shows
// the rows as they are done, in list order; "Отмена" stops handing out rows and waits for
// those in work.

#include "batch.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace sovrant {

class TForm1;

class TForm2 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    // Starts the batch over files with the settings as they are now and shows the dialog,
    // modal for its parent, and returns at once (false while a batch runs). The end comes as
    // batchEnded. showDone: show "Операция завершена!" at the end. onRow is called for each
    // finished row in list order (0-based).
    bool startBatch(const QStringList &files, const FrameSettings &frame, const SaveSettings &save, bool showDone,
                    std::function<void(int row, const ItemOutcome &)> onRow = {});
    // True from startBatch until batchEnded.
    bool running() const { return m_run != nullptr; }

    // The messages of the last run's failed and skipped rows.
    QStringList problems() const { return m_problems; }

    void BitBtn1Click(); // "Отмена"
    void Timer1Timer();

    QLabel *Label1;
    QProgressBar *ProgressBar1;
    QPushButton *BitBtn1;
    QTimer *Timer1;
    QPlainTextEdit *Log;

    // The final message box. Tests answer in its place.
    std::function<void(const QString &text, const QStringList &problems)> showDoneMessage;

signals:
    // The batch has ended and the dialog is closed: status 0 when every picture was saved,
    // 1 when any failed or the run was cancelled.
    void batchEnded(int status);

protected:
    void reject() override;

private:
    void finish();
    void setCaption(const QString &text);

    std::unique_ptr<BatchRun> m_run;
    std::function<void(int, const ItemOutcome &)> m_onRow;
    QStringList m_problems;
    bool m_showDone = true;
    bool m_cancelled = false;
    int m_status = 0;
};

extern TForm2 *Form2;

} // namespace sovrant
