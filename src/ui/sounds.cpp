/*
 * Plays a named sound resource, builds the path of a set's sound file from a selector's text, and
 * splits an in-memory WAVE image into format fields and sample bytes.
 */
#include "sounds.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/sound.h"


namespace kt::ui {

void PlayResourceSound(const QString &name)
{
    // The player keeps its own copy of the image and stops the playing sound before
    // it lets go of the previous one.
    soundPlayer().playMemory(readWaveResource(name));
}

QString previewPath(const QString &programFolder, const Slot &slot, const QString &selectorText)
{
    // The default entry stands for kDefaultSetName; other text is taken as the set's name
    // unchanged.
    const QString set = selectorText != kDefaultEntry ? selectorText : kDefaultSetName;
    return paths::setSoundDir(programFolder, slot.cls->classFolder, set) + slot.file;
}

bool parseWave(const QByteArray &image, WaveData *out)
{
    // Little-endian numbers; every caller has checked that the bytes are there.
    const auto byte = [&](qsizetype at) { return quint32(quint8(image.at(at))); };
    const auto u16 = [&](qsizetype at) { return byte(at) | byte(at + 1) << 8; };
    const auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    if (image.size() < 12 || !image.startsWith("RIFF") || image.mid(8, 4) != "WAVE")
        return false;
    WaveData w;
    bool haveFormat = false, haveData = false;
    qsizetype at = 12;
    while (at + 8 <= image.size()) {
        const QByteArray id = image.mid(at, 4);
        const qsizetype size = u32(at + 4);
        const qsizetype body = at + 8;
        // A chunk may claim more than the image holds: a data chunk claiming 1000 bytes with 600
        // left yields those 600.
        const qsizetype available = std::min<qsizetype>(size, image.size() - body);
        if (id == "fmt " && available >= 16) {
            w.formatTag = u16(body);
            w.channels = u16(body + 2);
            w.sampleRate = int(u32(body + 4));
            w.bitsPerSample = u16(body + 14);
            haveFormat = true;
        } else if (id == "data") {
            w.samples = image.mid(body, available);
            haveData = true;
        }
        // An odd-sized chunk is followed by a pad byte: a body at 20 with size 5 puts the next
        // header at 26.
        at = body + size + (size & 1);
    }
    // Chunks may come in either order, so completeness is judged only here; on failure *out stays
    // untouched.
    if (!haveFormat || !haveData || w.samples.isEmpty() || w.channels <= 0 || w.sampleRate <= 0)
        return false;
    *out = w;
    return true;
}

}  // namespace kt::ui
