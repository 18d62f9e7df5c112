/*
 * Keeps the turn's key frames as text and rebuilds the tuning grid from them. Each TurnTuning
 * gesture writes to KeyFrameTable, where values are stored with 15 significant digits, and then
 * calls RestoreKeyframes. That call matches each key to its frame by picture path, parses the
 * texts back to numbers, fills every column round the ring with interpolate, and writes 6-digit
 * texts into TuningGrid. The grid is therefore derived state, rebuilt from the table after every
 * change. Only dragFrame writes to the grid directly, and that edit survives the next rebuild only
 * after keepFrame turns it into a key.
 */
#include "key_frames.h"

#include "number_text.h"

#include <QHash>

namespace brimora {

void interpolate(const char *flags, double *values, int n, double defaultValue)
{
    if (n <= 0)
        return;
    int keys = 0, lastKey = -1, firstKey = -1;
    for (int i = 0; i < n; ++i) {
        if (flags[i]) {
            ++keys;
            lastKey = i;
            if (firstKey < 0)
                firstKey = i;
        }
    }
    // With one key, lastKey is its index, so every entry, the key included, takes that key's
    // value.
    if (keys < 2) {
        const double value = keys == 0 ? defaultValue : values[lastKey];
        for (int i = 0; i < n; ++i)
            values[i] = value;
        return;
    }
    // Positions run from the first key once round the ring; position p stands for entry
    // p mod n, and position firstKey + n is the first key again, which ends every search.
    const qint64 F = firstKey, N = n;
    // d is the position of the latest key behind p and e the position of the next key ahead. e is
    // searched again only once p has passed it, so the whole ring costs one walk. The 64-bit
    // positions keep F + N from overflowing when n is near INT_MAX.
    qint64 d = F, e = F;
    // Example: n = 5 with keys at 1 (10) and 3 (30). p = 2 gives 20. For p = 4 the search stops at
    // position 6, which is entry 1, so entry 4 gets 30 + 1 * (10 - 30) / 3 ≈ 23.33, and p = 5
    // (entry 0) gets 30 + 2 * (-20) / 3 ≈ 16.67.
    for (qint64 p = F + 1; p < F + N; ++p) {
        if (flags[p % N]) {
            d = p;
            continue;
        }
        if (e <= p) {
            e = p + 1;
            while (e < F + N && !flags[e % N])
                ++e;
        }
        const double from = values[d % N], to = values[e % N];
        // from and to are always key entries, so overwriting non-key entries along the way never
        // changes what later steps read.
        values[p % N] = from + double(p - d) * (to - from) / double(e - d);
    }
}

// ---- KeyFrameTable ----

KeyFrameTable::KeyFrameTable(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Linear scan that returns the first row whose path matches, counted from 1; callers turn it back
// into a vector index with row - 1.
int KeyFrameTable::FindKeyframe(const QString &path) const
{
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i].path == path)
            return int(i) + 1;
    return -1;
}

namespace {
// Each value is written in keyNumberText's 15-significant-digit form, so a key keeps far more
// precision than the grid's 6-digit texts.
FrameTexts keyTexts(const FrameValues &values)
{
    FrameTexts texts;
    for (int i = 0; i < kTuneValues; ++i)
        texts[size_t(i)] = keyNumberText(values[size_t(i)]);
    return texts;
}
} // namespace

// Appends without looking for an existing key with the same path; beginInsertRows and
// endInsertRows bracket the push so attached views learn of the new last row.
void KeyFrameTable::AddKeyframe(const QString &path, const FrameValues &values)
{
    const int row = int(m_keys.size());
    beginInsertRows(QModelIndex(), row, row);
    m_keys.push_back({path, keyTexts(values)});
    endInsertRows();
}

void KeyFrameTable::ChangeKeyframe(const QString &path, const FrameValues &values)
{
    setKey(path, keyTexts(values));
}

// Shared by ChangeKeyframe and readKeyframe. A path already present keeps its row and its place in
// key order, with columns 0 .. kTuneValues reported as changed. A new path is appended as the last
// row.
void KeyFrameTable::setKey(const QString &path, const FrameTexts &texts)
{
    const int row = FindKeyframe(path);
    if (row < 0) {
        const int at = int(m_keys.size());
        beginInsertRows(QModelIndex(), at, at);
        m_keys.push_back({path, texts});
        endInsertRows();
        return;
    }
    m_keys[size_t(row - 1)] = {path, texts};
    emit dataChanged(index(row - 1, 0), index(row - 1, kTuneValues));
}

void KeyFrameTable::DeleteKeyframe(const QString &path)
{
    const int row = FindKeyframe(path);
    if (row < 0)
        return;
    // Model rows are 0-based, hence row - 1; the remove notifications must bracket the erase so
    // views never see a stale row.
    beginRemoveRows(QModelIndex(), row - 1, row - 1);
    m_keys.erase(m_keys.begin() + (row - 1));
    endRemoveRows();
}

void KeyFrameTable::ClearKeyframes()
{
    // A reset rather than a row removal, since every row goes at once.
    beginResetModel();
    m_keys.clear();
    endResetModel();
}

// fields.value returns an empty string for a missing index, so a short field list yields empty
// texts instead of an out-of-range read; fields past the last tune value are ignored.
void KeyFrameTable::readKeyframe(const QStringList &fields)
{
    FrameTexts texts;
    for (int i = 0; i < kTuneValues; ++i)
        texts[size_t(i)] = fields.value(i + 1);
    setKey(fields.value(0), texts);
}

QStringList KeyFrameTable::keyFields(int row) const
{
    // key() does no range check, so row must be 1 .. keyCount().
    const Key &k = key(row);
    QStringList fields{k.path};
    for (const QString &t : k.texts)
        fields << t;
    return fields;
}

int KeyFrameTable::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : keyCount();
}

int KeyFrameTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1 + kTuneValues;
}

QVariant KeyFrameTable::data(const QModelIndex &index, int role) const
{
    // Only display text is provided; rows past the end answer with an empty QVariant.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= keyCount())
        return {};
    const Key &k = m_keys[size_t(index.row())];
    return index.column() == 0 ? k.path : k.texts[size_t(index.column() - 1)];
}

// ---- TuningGrid ----

TuningGrid::TuningGrid(QObject *parent)
    : QAbstractTableModel(parent),
      m_headers{QStringLiteral("№"),          QStringLiteral("Keyframe"), QStringLiteral("DX"),
                QStringLiteral("DY"),         QStringLiteral("Alpha"),    QStringLiteral("Scale"),
                QStringLiteral("Brightness"), QStringLiteral("Contrast"), QStringLiteral("Gamma")}
{
}

void TuningGrid::setHeaders(const QStringList &headers)
{
    // A short list is padded with empty captions so that setHeaderData and headerData can index
    // any of the kColumns sections. Extra captions are kept, but only sections 0 .. kColumns - 1
    // are announced as changed.
    m_headers = headers;
    while (m_headers.size() < kColumns)
        m_headers << QString();
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

bool TuningGrid::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Vertical headers and other roles are refused.
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns
        || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_headers[section] = value.toString();
    emit headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

FrameValues TuningGrid::frameValues(int frame) const
{
    FrameValues values{};
    // frameTexts does no range check, so frame must be 0 .. frameCount() - 1; a text that does not
    // start with a number reads as 0.
    const FrameTexts &texts = frameTexts(frame);
    for (int i = 0; i < kTuneValues; ++i)
        values[size_t(i)] = cLeadingNumber(texts[size_t(i)]);
    return values;
}

std::array<int, 5> TuningGrid::sliderPositions(int frame) const
{
    const FrameTexts &texts = frameTexts(frame);
    // cLeadingInt stops at the first non-digit, so "12.7" gives 12 and "-3.5" gives -3.
    return {cLeadingInt(texts[Alpha]), cLeadingInt(texts[Scale]), cLeadingInt(texts[Brightness]),
            cLeadingInt(texts[Contrast]), cLeadingInt(texts[Gamma])};
}

void TuningGrid::setFrameText(int frame, TuneValue which, const QString &text)
{
    if (frame < 0 || frame >= frameCount())
        return;
    Frame &f = m_frames[size_t(frame)];
    f.key = true;
    f.texts[which] = text;
    // The changed range starts at KeyColumn because the key mark may turn on along with the value.
    emit dataChanged(index(frame, KeyColumn), index(frame, kColumns - 1));
}

// New frames start as non-keys with empty texts; an unchanged count sends no signal.
void TuningGrid::resizeFrames(int count)
{
    const int now = frameCount();
    if (count > now) {
        beginInsertRows(QModelIndex(), now, count - 1);
        m_frames.resize(size_t(count));
        endInsertRows();
    } else if (count < now) {
        beginRemoveRows(QModelIndex(), count, now - 1);
        m_frames.resize(size_t(count));
        endRemoveRows();
    }
}

void TuningGrid::RestoreKeyframes(const KeyFrameTable &keys, const QStringList &pictures, int first, int last)
{
    // The frames with a picture: first .. last held inside the list.
    const qint64 begin = std::max(first, 0);
    // Computed in 64 bits so that last or the list size near the int limits cannot overflow.
    // Example: first -2, last 10 and five pictures give begin 0, end 4, M 5; first 3 and last 1
    // give M 0 and an empty grid.
    const qint64 end = std::min<qint64>(last, qint64(pictures.size()) - 1);
    const int M = int(std::max<qint64>(0, end - begin + 1));
    resizeFrames(M);

    // Frame of each picture in the range: its first place, as the search from first finds it.
    QHash<QString, int> frameOf;
    frameOf.reserve(M);
    // Filled from the last frame down so that, for a picture listed twice, the earlier frame's
    // insert overwrites the later one and wins.
    for (int f = M - 1; f >= 0; --f)
        frameOf.insert(pictures[int(begin) + f], f);

    std::vector<char> flags(size_t(M), 0);
    std::vector<FrameValues> values(size_t(M), FrameValues{});
    // Keys whose picture lies outside the range are skipped. Keys are visited in table order, so a
    // later key landing on the same frame overwrites the earlier key's values.
    for (int k = 1; k <= keys.keyCount(); ++k) {
        const auto found = frameOf.constFind(keys.key(k).path);
        if (found == frameOf.constEnd())
            continue;
        flags[size_t(*found)] = 1;
        for (int i = 0; i < kTuneValues; ++i)
            values[size_t(*found)][size_t(i)] =
                clampTuneValue(TuneValue(i), cLeadingNumber(keys.key(k).texts[size_t(i)]));
    }

    std::vector<double> column(static_cast<size_t>(M));
    // Each tuning value is interpolated on its own column, with 0 everywhere when no frame in
    // range is a key.
    for (int i = 0; i < kTuneValues; ++i) {
        for (int f = 0; f < M; ++f)
            column[size_t(f)] = values[size_t(f)][size_t(i)];
        interpolate(flags.data(), column.data(), M, 0.0);
        for (int f = 0; f < M; ++f)
            m_frames[size_t(f)].texts[size_t(i)] = gridNumberText(column[size_t(f)]);
    }
    // Only frames that received a key are marked; every other frame shows interpolated values.
    for (int f = 0; f < M; ++f)
        m_frames[size_t(f)].key = flags[size_t(f)] != 0;
    // Row count changes were already announced by resizeFrames; this reports the rewritten
    // contents of every remaining row.
    if (M > 0)
        emit dataChanged(index(0, 0), index(M - 1, kColumns - 1));
}

int TuningGrid::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : frameCount();
}

int TuningGrid::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant TuningGrid::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= frameCount())
        return {};
    const Frame &f = m_frames[size_t(index.row())];
    switch (index.column()) {
    case NumberColumn:
        // Shows the 0-based frame index, not the picture's place in the list.
        return QString::number(index.row());
    case KeyColumn:
        return f.key ? QStringLiteral("Y") : QString();
    default:
        return f.texts[size_t(index.column() - FirstValueColumn)];
    }
}

QVariant TuningGrid::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles fall through to the base class's defaults.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- TurnTuning ----

void TurnTuning::setTurn(const QStringList &pictures, int first, int last)
{
    m_pictures = pictures;
    m_first = first;
    m_last = last;
    // Replaces the list and range, then rebuilds at once so the grid always matches them.
    RestoreKeyframes();
}

QString TurnTuning::framePicture(int frame) const
{
    if (frame < 0 || frame >= m_grid.frameCount())
        return {};
    // The grid's frame count bounds the frame, and value() gives an empty string past the list's
    // end. Frame f shows picture max(first, 0) + f, which matches the begin used by
    // RestoreKeyframes.
    return m_pictures.value(std::max(m_first, 0) + frame);
}

void TurnTuning::RestoreKeyframes()
{
    m_grid.RestoreKeyframes(m_keys, m_pictures, m_first, m_last);
}

bool TurnTuning::setParameter(int frame, TuneValue which, double value)
{
    const QString path = framePicture(frame);
    // An empty path counts as no picture, and the gesture returns false with nothing changed.
    if (path.isEmpty())
        return false;
    // The other six values come from the grid's 6-digit texts, so interpolated values are stored
    // as the grid rounded them.
    FrameValues values = m_grid.frameValues(frame);
    values[which] = value;
    m_keys.ChangeKeyframe(path, values);
    RestoreKeyframes();
    return true;
}

bool TurnTuning::setDefaultValues(int frame)
{
    const QString path = framePicture(frame);
    if (path.isEmpty())
        return false;
    m_keys.ChangeKeyframe(path, FrameValues{});
    RestoreKeyframes();
    return true;
}

bool TurnTuning::dragFrame(int frame, double dx, double dy)
{
    if (framePicture(frame).isEmpty())
        return false;
    const FrameValues values = m_grid.frameValues(frame);
    // Only the grid changes. The next RestoreKeyframes, from any gesture, rebuilds from the key
    // table and drops this offset unless keepFrame stored it first. The fixed two-decimal text is
    // padded with leading spaces and still reads back through cLeadingNumber, which skips blanks.
    m_grid.setFrameText(frame, DX, dragNumberText(clampTuneValue(DX, values[DX] + dx)));
    m_grid.setFrameText(frame, DY, dragNumberText(clampTuneValue(DY, values[DY] + dy)));
    return true;
}

bool TurnTuning::keepFrame(int frame)
{
    const QString path = framePicture(frame);
    if (path.isEmpty())
        return false;
    // Stores the grid's values, including any dragged DX and DY, as the frame's key.
    m_keys.ChangeKeyframe(path, m_grid.frameValues(frame));
    RestoreKeyframes();
    return true;
}

bool TurnTuning::clearKeyframe(int frame)
{
    const QString path = framePicture(frame);
    if (path.isEmpty())
        return false;
    // With the key gone, the rebuild gives the frame interpolated values again.
    m_keys.DeleteKeyframe(path);
    RestoreKeyframes();
    return true;
}

void TurnTuning::clearAllKeyframes()
{
    m_keys.ClearKeyframes();
    RestoreKeyframes();
}

} // namespace brimora
