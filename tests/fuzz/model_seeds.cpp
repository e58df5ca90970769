// Writes the model fuzzer's seeds: the test fixtures, each model whole (an animated one
// with its animations file appended, as the target reads it), into the folder given as
// the only argument.
#include "support/model_writer.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: model_seeds FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    using namespace kt::test;
    const struct {
        const char *name;
        MdlShape shape;
    } seeds[] = {{"box.mdl", texturedBox()},      {"fan.mdl", fanAndStrip()},
                 {"parts.mdl", twoBodyParts()},   {"chrome.mdl", chromeAndMasked()},
                 {"companion.mdl", boxWithCompanionTextures()}, {"animated.mdl", animatedBox()},
                 {"animated_group.mdl", animatedBoxWithAnimationsFile()}};
    for (const auto &s : seeds) {
        const MdlFiles files = writeMdl(s.shape);
        // The companion's seed is its textures file: the target reads the bytes as both.
        QByteArray bytes = s.shape.texturesInCompanion ? files.textures : files.model;
        for (const QByteArray &group : files.groups)
            bytes += group;
        QFile f(QDir(folder).filePath(QString::fromLatin1(s.name)));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
    }
    return 0;
}
