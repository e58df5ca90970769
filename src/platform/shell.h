#pragma once
// Handing files and command lines to the desktop. Programs always start with an
// argument list, never through a command shell.

#include <QString>
#include <QStringList>

namespace kt {

// Window states a launch may ask for.
enum ShowMode { ShowNormal = 1, ShowMaximized = 3, ShowNoActivate = 4 };

class Launcher {
public:
    virtual ~Launcher() = default;
    // Opens `file` (found without regard to letter case, started under its stored name)
    // with `parameters` in `workingFolder`. A program (a script or binary with execute
    // rights) starts with the parameters as its arguments; a Windows program (.exe)
    // starts through Wine when Wine is installed, inside the Wine prefix it lies in
    // (WINEPREFIX is set to the nearest folder above it holding drive_c and
    // system.reg); any other file opens in the desktop's default application. Gives
    // 32 or more on success, a smaller code on failure (2 file not found, 5 access
    // denied, 31 nothing to open it with).
    virtual int shellOpen(const QString &file, const QString &parameters, const QString &workingFolder,
                          int showMode) = 0;
    // Starts the program named at the head of `commandLine` with the rest as its
    // arguments (split the way a shell would split words, without running one). A
    // program named by its path starts in its own folder, a Windows program through
    // Wine as above.
    virtual bool startProgram(const QString &commandLine, int showMode, QString *error) = 0;
    // Shows the folder `folder` in the desktop's file manager. False with the reason in
    // `error` (a folder that is not there, nothing to show it with).
    virtual bool openFolder(const QString &folder, QString *error) = 0;
};

// The launcher in use: the system's unless a test installs another.
Launcher &launcher();
void setLauncher(Launcher *l);  // not owned; nullptr brings back the system's

class SystemLauncher : public Launcher {
public:
    int shellOpen(const QString &file, const QString &parameters, const QString &workingFolder,
                  int showMode) override;
    bool startProgram(const QString &commandLine, int showMode, QString *error) override;
    // Through the folder opener below.
    bool openFolder(const QString &folder, QString *error) override;
};

// How the system's launcher hands a folder to the desktop: the windows set the desktop
// services' own way (which also reaches a sandbox's portal). Until they do, xdg-open
// is started with the folder as its one argument. The opener gets an existing folder's
// path and answers whether the desktop took it.
using FolderOpener = bool (*)(const QString &folder);
void setFolderOpener(FolderOpener opener);  // nullptr brings back xdg-open

}  // namespace kt
