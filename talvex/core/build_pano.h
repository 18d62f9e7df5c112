#pragma once
// Building panoramas from a video by slit scanning: every frame gives, for each view point, a
// belt of BeltWidth columns, and the belts of consecutive frames lie side by side in the
// view point's layer of the model's buffer.

#include <QString>
#include <QtGlobal>

#include <vector>

namespace talvex {

// Frames first..last, both included; empty when last < first.
struct FrameRange
{
    qint64 first = 0;
    qint64 last = -1;
    qint64 count() const { return last >= first ? last - first + 1 : 0; }
};

// The part of the build range firstFrame..lastFrame (framesInRange frames) that worker
// threadIndex of threadCount takes: an equal share each, the last worker also the remainder.
// With more workers than frames every worker but the last gets an empty range.
FrameRange workerRange(qint64 firstFrame, qint64 lastFrame, qint64 framesInRange, int threadCount,
                       int threadIndex);

// Where the belts of a build come from and where they go.
struct BeltLayout
{
    int frameWidth = 0; // decoded frame
    int frameHeight = 0;
    int rotation = 0; // 0, 90, 180 or 270 (turning clockwise); anything else counts as 0
    bool flipLeftRight = false;
    bool flipUpDown = false;
    int beltWidth = 1;
    std::vector<int> belts; // belt column of each view point, in the turned and mirrored picture
    int panoWidth = 0;
    int panoHeight = 0;
};

// Copies belts of frame batches into a panorama buffer. The picture of a frame is the frame
// turned by the rotation and then mirrored; panorama column c of a frame's belt holds picture
// column belts[i] - c (the belt runs leftwards from the belt column), clamped to the picture.
// Frame number s of the build (counted from the build's first frame) fills columns
// s x beltWidth .. s x beltWidth + beltWidth - 1 of every layer; different frames never write
// the same bytes, so workers with disjoint frames may copy at the same time.
class BeltCopier
{
public:
    explicit BeltCopier(const BeltLayout &layout);

    // frames: count frames packed as a FrameSource delivers them; the first of them is frame
    // number slot of the build. pano: the buffer of panoBytes bytes (layers one after the other,
    // panoHeight rows of panoWidth pixels each). Frames whose columns would fall outside the
    // panorama, and every frame when panoBytes is too small for the layout, are skipped.
    // Returns the number of frames copied.
    int copy(const uchar *frames, int count, qint64 slot, uchar *pano, qint64 panoBytes) const;

private:
    BeltLayout layout_;
    qint64 frameBytes_ = 0;
    int rows_ = 0;                     // panorama rows that get pixels: min(panoHeight, picture height)
    std::vector<qint64> rowOffset_;    // per panorama row: its part of the byte offset in a frame
    std::vector<qint64> columnOffset_; // per view point and belt column: the column's part
    std::vector<char> forward_;        // per view point: its belt is one forward run of the frame
};

} // namespace talvex
