#include "batch_dialog.h"
#include "plain_text.h"

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace sovrant {

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *parent)
    : QDialog(parent), ProgressBar1(new QProgressBar(this)), BitBtn1(new QPushButton(QStringLiteral("Отмена"), this)),
      Timer1(new QTimer(this)), Log(new QPlainTextEdit(this))
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    Label1 = new QLabel(this);
    setCaption(QStringLiteral("Обработка изображений"));
    Log->setReadOnly(true);
    Log->setPlaceholderText(QStringLiteral("Ошибок нет"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Log);
    layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
    setFixedSize(460, 220);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    showDoneMessage = [this](const QString &text, const QStringList &problems) {
        PlainMessageBox::exec(this, QMessageBox::Information, QStringLiteral("Sovrant"), text, QMessageBox::Ok,
                              QMessageBox::NoButton, problems.join(QLatin1Char('\n')));
    };
}

void TForm2::setCaption(const QString &text)
{
    // The caption, repeated inside for window managers that show no title.
    setWindowTitle(text);
    Label1->setText(text);
}

TForm2::~TForm2()
{
    // The workers end before what they report to goes.
    m_run.reset();
}

bool TForm2::startBatch(const QStringList &files, const FrameSettings &frame, const SaveSettings &save, bool showDone,
                        std::function<void(int, const ItemOutcome &)> onRow)
{
    if (m_run)
        return false;
    m_onRow = std::move(onRow);
    m_problems.clear();
    Log->clear();
    m_showDone = showDone;
    m_cancelled = false;
    m_status = 0;
    setCaption(QStringLiteral("Обработка изображений"));
    ProgressBar1->setRange(0, int(files.size()));
    ProgressBar1->setValue(0);
    BitBtn1->setEnabled(true);
    m_run = std::make_unique<BatchRun>(files, frame, save);
    Timer1->start();
    // Modal for the window that started it, while the event loop goes on as before: the run
    // is the dialog's state, its end the signal batchEnded.
    setWindowModality(Qt::WindowModal);
    show();
    return true;
}

void TForm2::Timer1Timer()
{
    if (!m_run)
        return;
    const bool ended = m_run->finished(); // read before taking, so that nothing is left behind
    int row = m_run->taken();
    for (const ItemOutcome &o : m_run->takeReady()) {
        if (o.state != ItemOutcome::Saved) {
            m_problems << o.message;
            Log->appendPlainText(o.message);
            std::fprintf(stderr, "Sovrant: %s\n", o.message.toLocal8Bit().constData());
            m_status = 1;
        }
        if (m_onRow)
            m_onRow(row, o);
        ++row;
    }
    if (!m_cancelled)
        setCaption(QStringLiteral("Обработано изображений %1 из %2").arg(row).arg(m_run->count()));
    ProgressBar1->setValue(row);
    if (ended)
        finish();
}

void TForm2::finish()
{
    Timer1->stop();
    const bool complete = m_run && m_run->taken() == m_run->count() && !m_cancelled;
    if (!complete)
        m_status = 1;
    m_run.reset(); // joins the workers, which have all ended
    if (m_showDone && !m_cancelled) {
        QString text = QStringLiteral("Операция завершена!");
        if (!m_problems.isEmpty())
            text += QStringLiteral("\nНе удалось обработать: %1").arg(m_problems.size());
        showDoneMessage(text, m_problems);
    }
    accept();
    emit batchEnded(m_status);
}

void TForm2::BitBtn1Click()
{
    if (!m_run)
        return;
    m_cancelled = true;
    m_run->cancel();
    BitBtn1->setEnabled(false);
    setCaption(QStringLiteral("Отмена: ждём изображения в работе"));
    // The timer goes on until the rows in work are done, then closes the dialog.
}

void TForm2::reject()
{
    // Closing the window cancels the same way; it closes once the rows in work are done.
    if (m_run) {
        BitBtn1Click();
        return;
    }
    QDialog::reject();
}

} // namespace sovrant
