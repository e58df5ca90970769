#pragma once
// The settings room: kitrack.ini parsed, formatted, loaded and saved. It uses QtCore,
// the catalogue and the platform's file layer.
//
// kitrack.ini: three bracketed fields, read by joining all lines and finding each
// key without regard to case; written whole, CR LF between fields.

#include <QString>
#include <QStringList>

#include <optional>

namespace kt {

enum class SpriteSwitch { Unset, On, Off };

inline const QString kDefaultCommandLine = QStringLiteral("-game vantor -console");

struct Settings {
    QString modFolder;                              // {M}, as stored
    SpriteSwitch sprites = SpriteSwitch::Unset;     // unset behaves like off
    QString commandLine = kDefaultCommandLine;
    QString text;                                   // settings text as last read or written

    bool spritesOn() const { return sprites == SpriteSwitch::On; }
};

// The value of `key` in the settings text made of `lines` (joined without their ends).
// The key is found without regard to case; its value runs to the last "]" of the key's
// line, or, when another field's key follows on that line, to the last "]" before it,
// so a "]" inside a mod folder or a command line survives. When the key's line holds no
// "]" after it, the value runs to the next "]" of the text. nullopt for a missing key,
// no "]" after it, or a position past 32767.
std::optional<QString> findIniValue(const QStringList &lines, const QString &key);
// The same for a text of one line.
std::optional<QString> findIniValue(const QString &text, const QString &key);

// A sprite value as a whole number: blanks around it allowed, decimals rounded to the
// nearest (halves to even); nullopt for anything else or outside -32768..32767.
std::optional<int> parseWholeNumber(const QString &value);

enum class LoadStatus { Loaded, Missing, Corrupt };

struct LoadResult {
    LoadStatus status = LoadStatus::Corrupt;
    Settings settings;
};

// Reads the settings from the lines of kitrack.ini: Loaded or Corrupt. A mod folder
// without its trailing separator (a hand-edited file) gets one, so every path formed
// from it stays inside the folder. Blanks (spaces, tabs) around the value are dropped
// from the folder used; the settings text keeps them. A leading "~" is the home folder;
// an empty mod folder or one that is not an absolute path is Corrupt.
LoadResult parseIniLines(const QStringList &lines, const Settings &initial = {});

// Reads {P}kitrack.ini. The file counts as present only when a listing gives exactly
// the name "kitrack.ini". `initial` gives the values that a field may leave alone (the
// sprite switch of a value other than 0 or 1).
LoadResult readIniFile(const QString &programFolder, const Settings &initial = {});

// The texts written at first run and by the close step.
QString firstRunIniText(const QString &modFolder);
QString closeStepIniText(const Settings &settings);

// Writes the whole settings file under exactly the name kitrack.ini (a file beside it
// whose name differs in letter case is left alone). The old file is replaced in one
// step; when the program folder takes no new files but kitrack.ini can be written, it
// is written in place. On failure the result says why.
struct SaveResult {
    bool ok = true;
    QString error;
    int code = 0;  // the system's error number when known
};
SaveResult writeIniFile(const QString &programFolder, const QString &text);

// The main window's close step, file part: trims leading and trailing spaces from the
// command line (for good), makes the close-step text the settings text and writes it.
SaveResult saveOnClose(const QString &programFolder, Settings &settings);

// The error shown when kitrack.ini is corrupt.
inline const QString kCorruptIniMessage = QStringLiteral("Error! kitrack.ini is corrupted!");

}  // namespace kt
