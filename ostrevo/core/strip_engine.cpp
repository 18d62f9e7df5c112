/*
 * Builds a panorama from video frames. The slider position picks a frame, which is loaded into the
 * background separation. A strip from the middle of the separation result, and the same columns of
 * the frame, is appended to the two parallel panoramas m_result and m_source. The last strip is
 * the live strip: m_minus holds how many right-hand columns the next take overwrites, and m_widths
 * records every strip's width so strips can be taken back. Operations that fail restore the
 * position, frame count and widths. The ten-frame step hands the panorama rows to the tw workers
 * and is settled on this object's thread in Timer4Timer.
 */
#include "strip_engine.h"

#include "file_error.h"
#include "toolkit_reasons.h"

#include <QMetaObject>

#include <algorithm>
#include <new>
#include <utility>

namespace ostrevo {

namespace {

// Timed macros run one ten-frame step per tick.
constexpr int kTimer3Interval = 50;

QString chooseVideoMessage() { return QStringLiteral("Выберите видео файл"); }
QString noMemoryForPanoramaMessage() { return QStringLiteral("Недостаточно памяти для панорамы"); }

} // namespace

StripEngine::StripEngine(BackgroundSeparation &separation, QObject *parent)
    : QObject(parent), m_separation(separation)
{
    // Each timer tick runs Timer3Timer, which drives the timed macro.
    m_timer3.setInterval(kTimer3Interval);
    connect(&m_timer3, &QTimer::timeout, this, &StripEngine::Timer3Timer);
    for (int i = 0; i < TenStepRun::kWorkers; ++i)
        tw[size_t(i)] = std::make_unique<TenWork>(i);
}

StripEngine::~StripEngine()
{
    m_timer3.stop();
    // The workers write into the panoramas: they end before the panoramas do.
    for (auto &worker : tw)
        worker.reset();
}

// Only frame 1 is read here, to learn the frame size. An empty folder is thrown as a FileError so
// that it gets the same unreadable-frame message. Nothing is changed until that read succeeds.
bool StripEngine::openFrames(std::shared_ptr<const FrameFolder> folder)
{
    if (busy() || !folder)
        return false;
    QImage first;
    try {
        if (folder->count() <= 0)
            throw FileError(folder->fileName(1), reasonText(Reason::NoFrames));
        first = folder->load(1);
    } catch (const FileError &e) {
        emit message(unreadableFrameMessage(e.fileName()));
        return false;
    } catch (const std::bad_alloc &) {
        emit message(noMemoryForFrameMessage());
        return false;
    }
    m_folder = std::move(folder);
    m_pictures = m_folder->count();
    m_imageSx = first.width();
    m_imageSy = first.height();
    first = QImage();
    m_settings.angle = 0;
    m_settings.mirrorLeftRight = false;
    m_settings.mirrorUpDown = false;
    m_position = 1;
    emit positionChanged(m_position);
    m_loaded = true;
    m_busy = false;
    // Two entries per picture, the capacity that m_widths is indexed against.
    m_widths.assign(size_t(2) * size_t(m_pictures), 0);
    m_frames = 0;
    // The background of an earlier video would separate the first strips of this one.
    m_separation.clearBackgroundFrame();
    m_separation.deleteBackground();
    Preview1Click();
    // When Preview1Click has taken the first strip, this take runs with m_minus still 0 and so
    // appends a copy, as BitBtn3Click does.
    N25Click();
    updateBusy();
    return true;
}

bool StripEngine::dropFrameFiles()
{
    if (busy())
        return false;
    if (m_folder)
        m_folder = std::make_shared<DeletedFrames>(m_folder);
    return true;
}

bool StripEngine::requireLoaded()
{
    if (!m_loaded)
        emit message(chooseVideoMessage());
    return m_loaded;
}

// Loads the frame at m_position into the separation with the current settings. A read or memory
// failure is reported through message and returns false. frameLoaded also tells whether the
// separation reported BackgroundDropped.
bool StripEngine::loadCurrentFrame()
{
    const QString name = m_folder->fileName(m_position);
    BackgroundSeparation::Outcome outcome;
    try {
        const QImage frame = m_folder->load(m_position);
        outcome = m_separation.loadFrame(frame, name, m_settings);
    } catch (const FileError &e) {
        emit message(unreadableFrameMessage(e.fileName()));
        return false;
    } catch (const std::bad_alloc &) {
        emit message(noMemoryForFrameMessage());
        return false;
    }
    emit frameLoaded(m_position, outcome == BackgroundSeparation::Outcome::BackgroundDropped);
    return true;
}

bool StripEngine::N25Click()
{
    // The guard keeps at least one free entry in m_widths.
    if (m_frames >= maxFrames() - 1)
        return false;
    // A result for field values older than the present ones is not cut.
    try {
        m_separation.finishPendingRecompute();
    } catch (const std::bad_alloc &) {
        emit message(noMemoryForFrameMessage());
        return false;
    }
    const QImage F = m_separation.result();
    const QImage T = m_separation.currentFrame();
    if (F.isNull() || T.isNull())
        return false;
    const int w = m_stripWidth;
    int left = 0, width = F.width();
    // A frame at least m_stripWidth wide gives its centred columns. For example, width 640 and
    // strip 20 give left 310. A narrower frame is taken whole.
    if (F.width() >= w) {
        left = (F.width() - w) / 2;
        width = w;
    }
    // m_minus columns of the live strip are overwritten, not kept.
    const int newWidth = m_result.width() - m_minus + width;
    QImage part, part2;
    try {
        part = F.copy(left, 0, width, F.height());
        part2 = T.copy(left, 0, width, F.height());
    } catch (const std::bad_alloc &) {
    }
    // Both panoramas are reserved before any field changes, so a failure here leaves the strips as
    // they were. A bad_alloc from copy leaves a part null and ends here too.
    if (part.isNull() || part2.isNull() || !m_result.reserve(newWidth) || !m_source.reserve(newWidth)) {
        emit message(noMemoryForPanoramaMessage());
        return false;
    }
    m_part = part;
    m_part2 = part2;
    m_widths[size_t(m_frames)] = qint16(width);
    ++m_frames;
    m_plus = width;
    return N29Click();
}

bool StripEngine::N29Click()
{
    const int W0 = m_result.width();
    const int newWidth = W0 - m_minus + m_part.width();
    // The new width replaces m_minus columns with the strip. If only the second resize fails,
    // m_result is put back to W0 so the two panoramas stay the same width.
    if (!m_result.resize(newWidth) || !m_source.resize(newWidth)) {
        m_result.resize(W0);
        emit message(noMemoryForPanoramaMessage());
        return false;
    }
    if (m_plus > 0) {
        // The strip is pasted at W0 - m_minus, over the live strip's columns.
        m_result.paste(m_part, 0, m_part.width(), W0 - m_minus);
        m_source.paste(m_part2, 0, m_part2.width(), W0 - m_minus);
    }
    emit panoramaChanged();
    return true;
}

bool StripEngine::Preview1Click()
{
    if (!m_loaded || !loadCurrentFrame())
        return false;
    m_frames = 0;
    m_minus = 0;
    // A quarter-turn swaps the sides. For example, a 1920x1080 frame at 90 degrees gives a
    // panorama 1920 rows high.
    const int panoSy = (m_settings.angle == 0 || m_settings.angle == 180) ? m_imageSy : m_imageSx;
    m_result.reset(panoSy);
    m_source.reset(panoSy);
    emit restarted();
    N25Click();
    return true;
}

// Steps back over the last strip and sets m_minus to its width, so N25Click cuts the loaded frame
// into the same place. For example, widths [20, 20] give frames 1 and m_minus 20, then frames 2
// again. On failure the count is restored and m_minus reset.
bool StripEngine::replaceLiveStrip()
{
    if (m_frames < 1)
        return true;
    --m_frames;
    m_minus = m_widths[size_t(m_frames)];
    if (N25Click())
        return true;
    ++m_frames;
    m_minus = 0;
    return false;
}

bool StripEngine::TrackBar1Change()
{
    if (!m_loaded)
        return true;
    if (!loadCurrentFrame())
        return false;
    return replaceLiveStrip();
}

bool StripEngine::moveSlider(int position)
{
    // Clamping keeps the position at 1 or more, even when the folder has no pictures.
    position = std::clamp(position, 1, std::max(1, m_pictures));
    if (position == m_position)
        return true;
    const int old = m_position;
    m_position = position;
    emit positionChanged(m_position);
    if (TrackBar1Change())
        return true;
    m_position = old;
    emit positionChanged(m_position);
    // A frame that loaded but found no room for its strip is not the slider's frame.
    if (m_loaded && m_separation.currentFileName() != m_folder->fileName(old))
        loadCurrentFrame();
    return false;
}

bool StripEngine::setPosition(int position)
{
    if (!m_loaded || busy())
        return false;
    return moveSlider(position);
}

// field points into m_settings, so this one path serves both rotation and perspective.
bool StripEngine::setSetting(int FrameSettings::*field, int value)
{
    if (busy())
        return false;
    m_settings.*field = value;
    // The frame is not reloaded: the new value shows from the next frame load on.
    replaceLiveStrip();
    return true;
}

bool StripEngine::SpinEdit1Change(int rotation)
{
    return setSetting(&FrameSettings::rotation, std::clamp(rotation, kMinRotation, kMaxRotation));
}

bool StripEngine::SpinEdit4Change(int perspective)
{
    return setSetting(&FrameSettings::perspective, perspective);
}

bool StripEngine::SpinEdit3Change(int width)
{
    if (busy())
        return false;
    m_stripWidth = std::clamp(width, kMinWidth, kMaxWidth);
    replaceLiveStrip();
    return true;
}

bool StripEngine::restartWith(const FrameSettings &settings)
{
    if (busy())
        return false;
    // The old settings are kept so a failed restart can put them back.
    const FrameSettings before = std::exchange(m_settings, settings);
    // A frame that cannot be read leaves the panorama as it was, made with the old settings.
    if (m_loaded && !Preview1Click()) {
        m_settings = before;
        return false;
    }
    return true;
}

bool StripEngine::setAngle(int angle)
{
    FrameSettings settings = m_settings;
    settings.angle = angle;
    return restartWith(settings);
}

bool StripEngine::N01Click() { return setAngle(0); }
bool StripEngine::N901Click() { return setAngle(90); }
bool StripEngine::N1801Click() { return setAngle(180); }
bool StripEngine::N2701Click() { return setAngle(270); }

bool StripEngine::setFlip(bool FrameSettings::*field, bool checked)
{
    FrameSettings settings = m_settings;
    settings.*field = checked;
    return restartWith(settings);
}

bool StripEngine::N13Click(bool checked) { return setFlip(&FrameSettings::mirrorUpDown, checked); }
bool StripEngine::N15Click(bool checked) { return setFlip(&FrameSettings::mirrorLeftRight, checked); }

void StripEngine::BitBtn3Click()
{
    if (!m_loaded) {
        emit message(chooseVideoMessage());
        m_autoCounter = 0;
        return;
    }
    if (busy())
        return;
    m_busy = true;
    // With m_minus at 0, N25Click appends rather than overwrites, so the current live strip
    // becomes fixed.
    m_minus = 0;
    const int width = m_result.width(), frames = m_frames;
    N25Click(); // the live strip is duplicated; the copy stays fixed
    // Moving on retakes the live strip, now the duplicate, from the next frame. The rollback runs
    // only if that move failed and the duplicate was actually added.
    if (m_position < m_pictures && !moveSlider(m_position + 1) && m_frames > frames) {
        // The next frame cannot be read: the duplicate goes again.
        m_frames = frames;
        m_result.resize(width);
        m_source.resize(width);
        emit panoramaChanged();
    }
    m_busy = false;
}

void StripEngine::BitBtn2Click()
{
    if (!requireLoaded() || busy())
        return;
    m_busy = true;
    // The live strip is retaken from the current frame, and moving on then replaces it again. The
    // strip count stays the same; only the live strip's frame changes.
    replaceLiveStrip();
    if (m_position < m_pictures)
        moveSlider(m_position + 1);
    m_busy = false;
}

void StripEngine::N24Click()
{
    if (!requireLoaded() || busy() || m_frames == 0)
        return;
    m_busy = true;
    // c is held to the strips that exist, and the clamped value is written back.
    const int c = std::max(0, std::min(m_autoCounter, m_frames));
    m_autoCounter = c;
    const int p = m_position;
    const int target = std::clamp(p - c, 1, std::max(1, m_pictures));
    // The frame the live strip will show is read first: a frame that cannot be read leaves
    // the strips, the panorama and the slider as they were.
    if (target != p) {
        m_position = target;
        if (!loadCurrentFrame()) {
            m_position = p;
            m_busy = false;
            return;
        }
        emit positionChanged(m_position);
    }
    const int frames = m_frames;
    m_minus = 0;
    // m_minus collects the widths of the c strips that go plus the live strip's width. For
    // example, five 20-wide strips and c 2 give m_minus 60 and frames 2, and the take then leaves
    // 3 strips on a panorama 40 columns narrower.
    for (int k = m_frames - c; k < m_frames; ++k)
        m_minus += m_widths[size_t(k)];
    m_frames -= c;
    if (m_frames > 0) {
        --m_frames;
        m_minus += m_widths[size_t(m_frames)];
    }
    // The take cuts the strips that go and puts the frame at the slider in the live strip.
    if (!N25Click()) {
        m_frames = frames;
        m_minus = 0;
        if (target != p) {
            m_position = p;
            emit positionChanged(m_position);
            loadCurrentFrame(); // the live strip's own frame again
        }
    }
    m_busy = false;
}

// Each of these sets how many strips to step back, which N24Click then clamps.
void StripEngine::BitBtn1Click()
{
    m_autoCounter = 1;
    N24Click();
}

void StripEngine::N101Click()
{
    m_autoCounter = 10;
    N24Click();
}

void StripEngine::N1001Click()
{
    m_autoCounter = 100;
    N24Click();
}

void StripEngine::N10001Click()
{
    m_autoCounter = 1000;
    N24Click();
}

void StripEngine::N102Click()
{
    // Between the ticks of a timed macro the step belongs to the macro.
    if (!macroRunning())
        tenFrameStep();
}

void StripEngine::tenFrameStep()
{
    if (!m_loaded) {
        emit message(chooseVideoMessage());
        stopMacro(); // its next tick would only say it again
        return;
    }
    // The step needs more than ten frames after the position.
    if (m_position >= m_pictures - 10 || m_busy)
        return;
    // Ten more strips must fit the strip list below its last entry, as for single takes.
    if (maxFrames() - 1 - m_frames < TenStepRun::kWorkers)
        return;
    // The checkpoint records what undoStep restores: the width, the strip count, the live strip's
    // width entry (which the take below overwrites) and the position.
    const int w = m_stripWidth;
    Checkpoint checkpoint;
    checkpoint.width = m_result.width();
    checkpoint.frames = m_frames;
    checkpoint.liveWidth = m_frames > 0 ? m_widths[size_t(m_frames - 1)] : 0;
    checkpoint.position = m_position;

    m_busy = true;
    updateBusy();
    // Both panoramas are widened before the workers start, so the row pointers handed out below
    // stay fixed while they write.
    const int widened = checkpoint.width + TenStepRun::kWorkers * w;
    if (!m_result.resize(widened) || !m_source.resize(widened)) {
        emit message(noMemoryForPanoramaMessage());
        undoStep(checkpoint);
        return;
    }
    // The main thread's own take of the last frame ends before the workers start.
    m_minus = 0;
    // Moving the slider retakes the live strip from the new frame at the right end of the widened
    // panorama.
    if (!moveSlider(checkpoint.position + TenStepRun::kWorkers)) {
        undoStep(checkpoint);
        return;
    }
    // With the frame at least a slot wide, that take is the last slot, pixel for pixel.
    const bool lastSlotTaken = m_frames > 0 && m_widths[size_t(m_frames - 1)] == w;
    // One width entry of w is added for each worker slot.
    for (int i = 0; i < TenStepRun::kWorkers; ++i)
        m_widths[size_t(m_frames++)] = qint16(w);

    auto run = std::make_shared<TenStepRun>();
    TenStep &step = run->step;
    step.folder = m_folder;
    step.settings = m_settings;
    step.separation = m_separation.snapshot();
    step.position = m_position;
    step.stripWidth = w;
    step.panoramaWidth = m_result.width();
    step.panoramaHeight = m_result.height();
    // The workers write through these raw pointers, so neither panorama may be reallocated until
    // the run ends.
    step.result = m_result.row(0);
    step.source = m_source.row(0);
    step.resultStride = m_result.stride();
    step.sourceStride = m_source.stride();
    step.lastSlotTaken = lastSlotTaken;
    // Completion is queued to this object's thread. done is captured, which keeps the run alive
    // until Timer4Timer sees it.
    run->finished = [this](const std::shared_ptr<TenStepRun> &done) {
        QMetaObject::invokeMethod(this, [this, done] { Timer4Timer(done); }, Qt::QueuedConnection);
    };
    m_step = run;
    m_checkpoint = checkpoint;
    for (auto &worker : tw)
        worker->resume(run);
}

void StripEngine::Timer4Timer(const std::shared_ptr<TenStepRun> &run)
{
    // A stale run, or one whose workers are still running, is ignored. Only the current run, once
    // finished, is settled here.
    if (run != m_step || run->running.load(std::memory_order_acquire) != 0)
        return;
    m_step.reset();
    QString error;
    // The first recorded error is the one reported.
    for (const QString &e : run->errors)
        if (error.isEmpty())
            error = e;
    if (!error.isEmpty()) {
        undoStep(m_checkpoint);
        emit message(error);
        return;
    }
    m_busy = false;
    updateBusy();
    emit panoramaChanged();
}

// Resizing back to the checkpoint width keeps the old live strip's columns. Stopping the macro
// prevents the next tick from trying again. When the slider never moved, moveSlider returns at
// once and nothing is retaken.
void StripEngine::undoStep(const Checkpoint &checkpoint)
{
    m_result.resize(checkpoint.width);
    m_source.resize(checkpoint.width);
    m_frames = checkpoint.frames;
    if (checkpoint.frames > 0)
        m_widths[size_t(checkpoint.frames - 1)] = qint16(checkpoint.liveWidth);
    stopMacro();
    // Back to the frame before the step: its live strip is taken again, the same pixels.
    moveSlider(checkpoint.position);
    m_busy = false;
    updateBusy();
    emit panoramaChanged();
}

// The timer ticks every kTimer3Interval ms, and each tick counts down one run.
void StripEngine::startMacro(int runs)
{
    if (busy())
        return;
    m_autoCounter = runs;
    m_timer3.start();
    updateBusy();
}

void StripEngine::stopMacro()
{
    m_autoCounter = 0;
    m_timer3.stop();
    updateBusy();
}

void StripEngine::N1002Click() { startMacro(10); }
void StripEngine::N10002Click() { startMacro(100); }

// A busy tick is skipped without counting. For example, runs 10 gives ten calls to tenFrameStep,
// with the timer stopped on the one where a is 1.
void StripEngine::Timer3Timer()
{
    if (m_busy)
        return;
    const int a = m_autoCounter;
    m_autoCounter = a - 1;
    if (a <= 1)
        m_timer3.stop();
    tenFrameStep();
    updateBusy();
}

// Zeroing the counter leaves the timer running. The next tick sees a <= 1, stops the timer and
// still calls tenFrameStep once.
void StripEngine::N38Click()
{
    m_autoCounter = 0;
}

void StripEngine::updateBusy()
{
    // busyChanged fires only when busy() differs from the last value reported.
    if (busy() != m_busyShown) {
        m_busyShown = busy();
        emit busyChanged(m_busyShown);
    }
}

std::vector<int> StripEngine::stripWidths() const
{
    return std::vector<int>(m_widths.begin(), m_widths.begin() + m_frames);
}

QImage StripEngine::resultPanorama() const
{
    // During a run the view leaves out the kWorkers slots at the right end, which the workers are
    // still writing.
    if (m_step)
        return m_result.view(m_step->step.panoramaWidth - TenStepRun::kWorkers * m_step->step.stripWidth);
    return m_result.view();
}

QImage StripEngine::sourcePanorama() const
{
    if (m_step)
        return m_source.view(m_step->step.panoramaWidth - TenStepRun::kWorkers * m_step->step.stripWidth);
    return m_source.view();
}

QString StripEngine::frameText() const
{
    return QStringLiteral("Кадр %1 из %2").arg(m_position).arg(m_pictures);
}

QString StripEngine::panoramaSizeText() const
{
    return QStringLiteral("Размеры пано: %1x%2").arg(m_result.width()).arg(m_result.height());
}

QString StripEngine::usedFramesText() const
{
    return QStringLiteral("Использованых кадров:  %1").arg(m_frames);
}

} // namespace ostrevo
