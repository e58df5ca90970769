/*
 * Routes sound through one replaceable player, with a silent one standing in so callers need no
 * null check, and loads WAVE data from Qt resources.
 */
#include "sound.h"

#include <QFile>

namespace kt {

namespace {

class SilentPlayer : public SoundPlayer {
public:
    void playFile(const QString &) override {}
    void playMemory(const QByteArray &) override {}
    void stop() override {}
};

SilentPlayer g_silent;
SoundPlayer *g_player = nullptr;

}  // namespace

SoundPlayer &soundPlayer() { return g_player ? *g_player : g_silent; }

void setSoundPlayer(SoundPlayer *player) { g_player = player; }

QByteArray readWaveResource(const QString &name)
{
    // The name carries no folder or extension: "BANG_ID_STRING" opens ":/wave/BANG_ID_STRING.wav".
    QFile f(QStringLiteral(":/wave/") + name + QStringLiteral(".wav"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

}  // namespace kt
