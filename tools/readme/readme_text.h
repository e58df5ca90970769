#pragma once
// The player's readme and the shipped program folder, made at build time from the
// catalogue so that neither can disagree with the program.

#include <QString>
#include <QStringList>

namespace kt::readme {

// Longest line the readme may hold, so it reads well in any editor.
inline constexpr int kMaxLine = 80;

// Per class: the file every slot expects in a model set, the world-model companions
// with their capital-T forms, the sound and sprite files and where the game keeps them.
QStringList slotTable();
// Class folder to the game's sound folder, one line each.
QStringList soundFolderTable();

struct Filled {
    QString text;
    QStringList problems;  // empty when the text is fit to ship
};
// Fills a template: "@VERSION@", the counts "@SLOTS@", "@MODEL_SLOTS@", "@SOUND_SLOTS@",
// "@DEFAULT_MODELS@" and "@DEFAULT_SOUNDS@" anywhere, and a line that holds only "@SLOT_TABLE@" or
// "@SOUND_FOLDERS@" becomes that table. Reports lines longer than kMaxLine and
// place-holders left over.
Filled fill(const QString &templateText);

// Folders of the shipped program folder, relative: every class folder with an empty
// "VTM Default" set and, where the class has sounds, its "sound" subfolder.
QStringList programFolders();

}  // namespace kt::readme
