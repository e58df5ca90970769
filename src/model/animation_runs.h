#pragma once
// The runs that hold a sequence's animation, shared by the reader (which walks every
// channel once to check it) and by posing. For each bone a sequence has a record of six
// unsigned 16-bit offsets, one per channel (position x y z, angles x y z), counted from
// the record; 0 means the channel keeps the bone's reference value. Otherwise the
// channel's runs start there, in 16-bit items: a header item of two bytes, `valid` then
// `total`, followed by `valid` signed values; the run covers `total` frames, and frames
// past `valid` repeat its last value.

#include <QtEndian>

namespace kt::model::runs {

inline constexpr qint64 kBoneRecordSize = 12;

enum class Read { Ok, Outside, EmptyRun };

// The stored value of `frame` (>= 0) of the channel whose runs begin at `at` in the
// `size` bytes at `data`. `steps` counts the runs passed over; `reach` is raised to the
// end of the last byte read. The walk ends: every run passed takes at least one frame.
inline Read storedValue(const uchar *data, qint64 size, qint64 at, int frame, qint16 &value, qint64 &steps,
                        qint64 &reach)
{
    for (;;) {
        if (at < 0 || at > size - 2)
            return Read::Outside;
        const int valid = data[at];
        const int total = data[at + 1];
        if (total == 0)
            return Read::EmptyRun;
        if (total > frame) {
            // Item 0 is the header; with no valid values at all that is what it reads.
            const qint64 item = at + 2 * qint64(valid > frame ? frame + 1 : valid);
            if (item > size - 2)
                return Read::Outside;
            value = qFromLittleEndian<qint16>(data + item);
            reach = qMax(reach, item + 2);
            return Read::Ok;
        }
        frame -= total;
        at += 2 * qint64(1 + valid);
        ++steps;
    }
}

// The offset of channel `channel` of bone `bone` in the records beginning at `records`.
inline int channelOffset(const uchar *records, int bone, int channel)
{
    return qFromLittleEndian<quint16>(records + bone * kBoneRecordSize + 2 * channel);
}

}  // namespace kt::model::runs
