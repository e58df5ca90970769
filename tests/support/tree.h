#pragma once
// Builds program folders, libraries and mod folders on disk: files of given sizes and
// modification times. Serves the tests' fixtures and the demo installation alike.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kt::tree {

// A fixed, whole-second time that fixtures use unless they need another.
inline constexpr qint64 kBaseTime = 1600000000;

// Writes `root + rel` (making folders on the way) with `content` and modification time.
void writeFile(const QString &root, const QString &rel, const QByteArray &content, qint64 mtime = kBaseTime);
// A file of `size` bytes filled with a pattern from `seed`.
void writeSized(const QString &root, const QString &rel, qint64 size, qint64 mtime = kBaseTime, char seed = 'a');
void makeDirs(const QString &root, const QString &rel);
void setTime(const QString &path, qint64 mtime);

QByteArray readFile(const QString &path);
bool exists(const QString &path);
qint64 mtimeOf(const QString &path);
qint64 sizeOf(const QString &path);
// Every file below `root`, relative, sorted, hidden ones included.
QStringList allFiles(const QString &root);

// A small playable WAVE file: PCM, one channel, 22050 samples per second, 8 bits.
QByteArray makeWave(int samples, int tone = 440);

// The size a fixture gives a game file of a class folder's default set: distinct for
// every file (a sound's size is that of its WAVE data).
qint64 defaultSize(const QString &classFolder, const QString &file);

// Where fixtures put their trees: below a dot folder and a blank, as players keep
// their games inside a Wine prefix.
inline const QString kPlayerRootPath = QStringLiteral("home/.wine/drive_c/Program Files/");

// A temporary folder with kPlayerRootPath made inside it; removed with everything below.
class PlayerRoot {
public:
    PlayerRoot();
    bool isValid() const { return m_temp.isValid(); }
    // The folder for the fixture's trees, ending with a separator.
    QString path() const { return m_path; }
    // The temporary folder itself, ending with a separator.
    QString base() const { return m_base; }

private:
    QTemporaryDir m_temp;
    QString m_base, m_path;
};

// A program folder {P} beside a game folder holding the mod folder {M}.
class Installation {
public:
    // Lays out under `root` (a fresh PlayerRoot when empty): {root}kitrack/ and
    // {root}game/vantor/ with models/, sound/ and sprites/.
    explicit Installation(const QString &root = QString());

    QString root() const { return m_root; }
    QString P() const { return m_P; }
    QString M() const { return m_M; }

    // Every class folder with a complete "VTM Default" set: all model files, companions
    // and the sounds of the first-run list, sizes from defaultSize().
    void addDefaultSets();
    // Copies every default set file into the mod folder, keeping times: a clean game.
    void installDefaults();
    // A model set {P}{C}/{S}/ with the given files (relative: "v_m4.mdl", "sound/fire.wav",
    // "sprites/w_m4.spr"), each of `size` bytes, or its own size when size is -1.
    void addSet(const QString &classFolder, const QString &setName, const QStringList &files, qint64 size = -1,
                qint64 mtime = kBaseTime + 1000);
    // Copies a set's file into the mod folder the way Apply does (bytes and time).
    void installFromSet(const QString &classFolder, const QString &setName, const QString &fileInSet,
                        const QString &modRel);
    void writeSettings(const QString &modFolder, const QString &sprites = QStringLiteral("1"),
                       const QString &commandLine = QStringLiteral("-game vantor -console"));
    // A player's installation after the first run: the default sets installed, one set
    // "mac-10" in m4/ holding a view model, the settings naming the mod folder.
    void makePlayed();

    QString modModel(const QString &file) const { return m_M + QStringLiteral("models/") + file; }

private:
    std::unique_ptr<PlayerRoot> m_temp;
    QString m_root, m_P, m_M;
};

}  // namespace kt::tree
