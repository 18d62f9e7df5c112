// VINTOREL: client of one Vintorel decoder process. It starts the decoder, sends it text
// commands through the shared COMMAND block, polls the RESULT block for the echo and copies
// decoded frames out of the DATA block. One instance is used by one thread only, the one that
// calls Run (Stop excepted), and a share name by one instance of the program at a time.
#pragma once

#include "vintorel_transport.h"

#include <QString>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <vector>

// Counts and pauses of the client's waits; tests shorten them.
struct VintorelTiming {
    using ms = std::chrono::milliseconds;
    // The waits look again often, so a quick decoder is never kept waiting. The first command
    // waits for the decoder to be up without a limit of its own: until it is, until its process
    // ends, or until the client is stopped (an open also until it is cancelled).
    ms runPause{20};          // longest pause between two looks for the ready marker
    int resultPolls = 100;    // polls of RESULT per Result call
    ms pollPause{1};          // after a poll without the reply
    // Result calls for "open"; 0: no limit. The decoder answers an open once it has counted
    // every frame, which takes as long as reading the file: the client waits while the decoder
    // runs, until the open is cancelled (CancelOpen) or the client stopped.
    int openTries = 0;
    ms openPause{20};         // between two of them
    int readTries = 50;       // Result calls for "read"
    ms readPause{20};         // after each one that fails
    ms settleLimit{60000};    // longest wait for the echo of "frames" and "bufupdate"
    ms exitWait{2000};        // time the decoder gets to end after "exit"
    ms stopWait{500};         // time it gets to end after SIGTERM once stopped
};

class VINTOREL {
public:
    VINTOREL();
    ~VINTOREL();
    VINTOREL(const VINTOREL&) = delete;
    VINTOREL& operator=(const VINTOREL&) = delete;

    void SetShareName(const QString& name);
    void SetEXE(const QString& path);
    void SetTiming(const VintorelTiming& timing) { timing_ = timing; }

    // Starts the decoder in a process group of its own and returns at once: the first command
    // waits for it to be up and maps its blocks.
    void Run();
    // Writes a command; false when there is no COMMAND block or the text does not fit. The
    // first one waits for the decoder to be up (see VintorelTiming), on the thread that calls it.
    bool Command(const QString& text);
    // Polls for the echo of LastCommand; on a match Reply is its reply text.
    bool Result();
    // The last wait for LastCommand (Result, Read, Open ...) found the decoder's failure reply
    // to it: that command will never be echoed (a read that ran out of time, say).
    bool ResultFailed() const { return failed_; }
    bool TimeOut(int seconds);
    // Frames per read, 1..20; other counts change nothing. False when the decoder did
    // not confirm or the DATA block cannot be mapped for that many frames.
    bool SetFramesBuf(int frames);
    // Sizes FrameBuffer for FramesPerRead frames; false (with ErrorText) when that much
    // memory cannot be had.
    bool ResizeVideoBuf();
    // `cancel`, when given, is the caller's own withdrawal of this open: set from any thread,
    // before Open is called or while it waits, it ends the open as CancelOpen does. Open never
    // clears it, so a withdrawal made before the open began is not lost.
    bool Open(const QString& path, const std::atomic<bool>* cancel = nullptr);
    // Callable from any thread while Open waits (for the decoder to be up, or for its reply):
    // that open ends, fails and is withdrawn (the client sends "close", which stops the
    // decoder's counting, when the open was written). Later opens wait as before; a call that
    // comes before Open has begun is forgotten by it (a caller that may cancel that early
    // passes its own flag to Open).
    void CancelOpen();
    // A rectangle of the frame: w x h pixels from (x, y).
    struct Band {
        int x = 0, y = 0, w = 0, h = 0;
    };
    // The following reads of the open video hold only the rectangles bands of each frame
    // (1 to 32, the "band" command), packed: frame after frame, each the bands' pixels band
    // after band, row after row. Open, Close and ClearBand go back to whole frames. False
    // when the decoder refused them (the reads stay as they were). SetFramesBuf and
    // ResizeVideoBuf size the blocks for the reads as they are when they are called.
    bool SetBands(const std::vector<Band>& bands);
    bool ClearBand();
    // Bytes of one frame of a read: its bands' pixels, or the whole frame's.
    std::int64_t ReadFrameBytes() const;
    bool Close();
    void Exit();
    void Seek(std::int64_t frame);
    bool Read();
    bool ReadAsync();
    bool GetData();

    // Callable from any thread: every wait of the client (start-up, open, settling, reads,
    // pauses) ends at once and fails, and Exit ends the decoder with SIGTERM without waiting
    // for it to take "exit". For good: a stopped client only ends its decoder.
    void Stop();
    bool StopRequested() const { return stop_.load(std::memory_order_acquire); }

    // Process id of the started decoder, 0 when none runs.
    pid_t DecoderPid() const { return pid_; }
    // The decoder was started and has not ended. Once it is seen to have ended, no video is
    // open any more (Opened false).
    bool DecoderAlive();
    // The share that names this client's decoder, blocks and marker (empty before Run).
    const std::string& EffectiveShare() const { return share_; }

    QString ShareName;
    QString ExePath;
    QString Reply;
    QString LastCommand;
    QString ErrorText;
    int FramesPerRead = 1;
    int FrameWidth = 0;
    int FrameHeight = 0;
    std::int64_t BufferBytes = 10;
    std::int64_t DataViewSize = 20;
    double Fps = 0;
    std::int64_t FrameCount = 0;
    std::int64_t NextFrame = 0;
    bool Opened = false;
    // The bands of the reads; empty: whole frames.
    std::vector<Band> Bands;
    std::vector<unsigned char> FrameBuffer;

private:
    enum class Wait { Matched, Failed, Dead, Timeout, Stopped };
    Wait poll();
    // Maps COMMAND, RESULT and DATA once the decoder is up. With `wait`, waits for that while the
    // decoder runs, until the client is stopped or one of `cancels` (those not null) is set;
    // else looks once.
    bool attach(bool wait, std::initializer_list<const std::atomic<bool>*> cancels = {});
    // Sends sig to the decoder's process group (the decoder and whatever it started).
    void signalDecoder(int sig);
    bool waitSettled();
    bool bufUpdate(std::int64_t bytes);
    bool mapData(std::int64_t bytes);
    void appendError(const QString& text);
    void sleep(std::chrono::milliseconds length);
    // Waits while the decoder runs; false as soon as it has ended or the client is stopped.
    bool pause(std::chrono::milliseconds length);
    // Waits up to length for the decoder to end; true when it still runs.
    bool stillRunningAfter(std::chrono::milliseconds length);
    void stopDecoder();

    VintorelTiming timing_;
    bool failed_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cancelOpen_{false};
    std::string share_;
    pid_t pid_ = 0;
    vintorel::MappedBlock command_;
    vintorel::MappedBlock result_;
    vintorel::MappedBlock data_;
};
