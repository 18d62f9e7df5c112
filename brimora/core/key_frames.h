#pragma once
// Key frames of the turn and the tuning grid derived from them.
//
// The user sets a frame's seven tuning values only at some frames, the key frames; every other
// frame of the turn (pictures first .. last of the list) takes values interpolated between the
// key frames around it, the turn being a ring: after the last frame comes the first again.

#include "tuned_frame.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace brimora {

// Fills the entries of values (n of them) whose flag is 0 from those whose flag is set, in
// place: no key gives every entry defaultValue, one key gives every entry its value, two or
// more lay each run between neighbouring keys on the straight line between them, the run
// after the last key running on to the first key across the end of the ring. Angles are plain
// numbers: 170 to -170 passes through 0.
void interpolate(const char *flags, double *values, int n, double defaultValue);

// The key table: one row per key frame, in the order the keys were made, each the picture's
// path (as in the picture list) and the seven values as text. At most one row per path.
// Rows are counted from 1, as the methods return them; as a table model row r - 1 shows key r
// in 8 columns: path, DX, DY, Alpha, Scale, Brightness, Contrast, Gamma.
class KeyFrameTable : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Key {
        QString path;
        FrameTexts texts;
    };

    explicit KeyFrameTable(QObject *parent = nullptr);

    // The row (1 .. keyCount()) of the key for path, compared exactly; -1 when there is none.
    int FindKeyframe(const QString &path) const;
    // Appends a key for path with the values written in the key table's number form.
    void AddKeyframe(const QString &path, const FrameValues &values);
    // Overwrites the key for path, or appends one when there is none.
    void ChangeKeyframe(const QString &path, const FrameValues &values);
    // Removes the key for path, the later keys moving up; nothing when there is none.
    void DeleteKeyframe(const QString &path);
    // Removes every key.
    void ClearKeyframes();

    // A key as a project file holds it: fields path, DX, ..., Gamma (missing ones empty), the
    // texts kept as they are so that the next save writes them back unchanged. A second key
    // for the same picture takes the place of the first.
    void readKeyframe(const QStringList &fields);
    // Key row (1 .. keyCount()) as the fields readKeyframe takes.
    QStringList keyFields(int row) const;

    int keyCount() const { return int(m_keys.size()); }
    const Key &key(int row) const { return m_keys[size_t(row - 1)]; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void setKey(const QString &path, const FrameTexts &texts);

    std::vector<Key> m_keys;
};

// The tuning grid: one row per frame of the turn (frame 0 .. frameCount() - 1, picture
// first + frame of the list) in 9 columns: the frame's number, "Y" for a key frame, and its
// seven values as "%g" texts. It is the one store of the interpolated values, which the
// previews and the export read.
class TuningGrid : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NumberColumn, KeyColumn, FirstValueColumn };
    static constexpr int kColumns = FirstValueColumn + kTuneValues;

    explicit TuningGrid(QObject *parent = nullptr);

    // The header captions, kColumns of them.
    void setHeaders(const QStringList &headers);
    QStringList headers() const { return m_headers; }

    int frameCount() const { return int(m_frames.size()); }
    bool isKey(int frame) const { return m_frames[size_t(frame)].key; }
    const FrameTexts &frameTexts(int frame) const { return m_frames[size_t(frame)].texts; }
    // The frame's values read as C numbers, fractions kept.
    FrameValues frameValues(int frame) const;
    // Positions for the sliders Alpha, Scale, Brightness, Contrast, Gamma: the integer part
    // (leading integer) of the frame's texts.
    std::array<int, 5> sliderPositions(int frame) const;

    // Writes one value text of a frame and marks it a key frame, as a drag does.
    void setFrameText(int frame, TuneValue which, const QString &text);

    // Rebuilds the grid for pictures first .. last of the list: a row per frame, the keys
    // found in that range marked and their values (held in the editor's ranges) in place (a
    // later key for the same picture wins), every other frame interpolated round the ring,
    // all written back as "%g" texts.
    void RestoreKeyframes(const KeyFrameTable &keys, const QStringList &pictures, int first, int last);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // One horizontal header caption (the caption tables set them one by one).
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    struct Frame {
        bool key = false;
        FrameTexts texts;
    };
    void resizeFrames(int count);

    std::vector<Frame> m_frames;
    QStringList m_headers;
};

// The key table and the tuning grid of one turn, with the gestures that change key frames.
// Each gesture acts on a frame of the turn (0-based) and rebuilds the grid; it does nothing,
// and returns false, when the frame has no picture.
class TurnTuning
{
public:
    KeyFrameTable &keys() { return m_keys; }
    const KeyFrameTable &keys() const { return m_keys; }
    TuningGrid &grid() { return m_grid; }
    const TuningGrid &grid() const { return m_grid; }

    // The picture list and the turn's range; the grid is rebuilt for them.
    void setTurn(const QStringList &pictures, int first, int last);
    const QStringList &pictures() const { return m_pictures; }
    int first() const { return m_first; }
    int last() const { return m_last; }
    // The picture of a frame of the turn; empty when there is none.
    QString framePicture(int frame) const;

    void RestoreKeyframes();

    // A parameter slider moved: the frame becomes a key with value in its column and the
    // frame's other six values as the grid shows them.
    bool setParameter(int frame, TuneValue which, double value);
    // "Default values": the frame becomes a key with all seven values 0.
    bool setDefaultValues(int frame);
    // Moves the frame by (dx, dy) pixels in the grid alone, written in the drag's form; the
    // key is made when the drag ends (keepFrame).
    bool dragFrame(int frame, double dx, double dy);
    // The frame becomes a key with its seven values as the grid shows them.
    bool keepFrame(int frame);
    // The frame's key is removed.
    bool clearKeyframe(int frame);
    // Every key is removed.
    void clearAllKeyframes();

private:
    KeyFrameTable m_keys;
    TuningGrid m_grid;
    QStringList m_pictures;
    int m_first = 0, m_last = -1;
};

} // namespace brimora
