#pragma once
// Path forms of the program folder {P} and the mod folder {M}. Folder paths the
// program holds end with a separator; pieces are joined by plain concatenation. A
// hand-edited mod folder without its trailing separator gets one where a piece is
// joined to it, so its files are still found inside it, never beside it.

#include <QString>
#include <QStringList>

namespace kt {

inline constexpr QChar kSep = QLatin1Char('/');

// The default entry of every selector and the three label captions.
inline const QString kDefaultEntry = QStringLiteral("-- VTM Default --");
inline const QString kDefaultCaption = QStringLiteral("VTM Default");
inline const QString kUnknownCaption = QStringLiteral("Unknown");
inline const QString kDefaultSetName = QStringLiteral("VTM Default");
// The entry of every selector whose slot has a first-run backup, and its label's caption.
inline const QString kOriginalEntry = QStringLiteral("-- Original --");
inline const QString kOriginalCaption = QStringLiteral("Original");
inline const QString kModFolderName = QStringLiteral("vantor");
// Whether a folder named `name` can be the mod folder: "vantor" in any letter case.
inline bool isModFolderName(const QString &name) { return name.compare(kModFolderName, Qt::CaseInsensitive) == 0; }
inline const QString kSettingsFileName = QStringLiteral("kitrack.ini");
inline const QString kReadmeFileName = QStringLiteral("readme.txt");
inline const QString kGameExecutable = QStringLiteral("hl.exe");

// Appends a separator unless the path already ends with one (a root keeps its one).
QString withTrailingSep(const QString &folder);

// Why Windows file systems (NTFS, FAT), where games often live, would refuse `name` as
// a file or folder name: one of \ / : * ? " < > | in it, or a dot or blank at its end.
// Empty when they take it. `what` starts the sentence ("A loadout name").
QString windowsNameProblem(const QString &name, const QString &what);

// A set's own picture, shown beside its name in the selectors' lists: the first of
// these names (any letter case) that the set folder holds.
inline const QStringList &setPictureNames()
{
    static const QStringList names{QStringLiteral("preview.png"), QStringLiteral("preview.jpg"),
                                   QStringLiteral("preview.webp")};
    return names;
}
inline bool isSetPictureName(const QString &name)
{
    return setPictureNames().contains(name, Qt::CaseInsensitive);
}
// A set picture larger than this is no picture the add keeps.
inline constexpr qint64 kMaxSetPictureBytes = 16ll * 1024 * 1024;

namespace paths {
// Program folder tree.
QString settingsFile(const QString &P);                       // {P}kitrack.ini
QString readme(const QString &P);                             // {P}readme.txt
QString classDir(const QString &P, const QString &C);         // {P}{C}/
QString setDir(const QString &P, const QString &C, const QString &S);  // {P}{C}/{S}/
QString defaultSetDir(const QString &P, const QString &C);    // {P}{C}/VTM Default/
QString setSoundDir(const QString &P, const QString &C, const QString &S);    // {P}{C}/{S}/sound/
QString setSpritesDir(const QString &P, const QString &C, const QString &S);  // {P}{C}/{S}/sprites/
QString backupsDir(const QString &P);                         // {P}backups/
QString backupSoundRoot(const QString &P);                    // {P}backups/sound/
QString backupSoundDir(const QString &P, const QString &D);   // {P}backups/sound/{D}/
QString backupSpritesDir(const QString &P);                   // {P}backups/sprites/
// Mod folder tree.
QString modModelsDir(const QString &M);                       // {M}models/
QString modSoundRoot(const QString &M);                       // {M}sound/
QString modSoundDir(const QString &M, const QString &D);      // {M}sound/{D}/
QString modSpritesDir(const QString &M);                      // {M}sprites/
}  // namespace paths

}  // namespace kt
