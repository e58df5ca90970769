// Build-time generator for the shipped program folder.
//   kitrack-readme-gen <template> <readme.txt>   fills the readme's tables from the catalogue
//   kitrack-readme-gen --layout <folder>         makes the empty class folders and default sets
#include "readme_text.h"

#include "catalogue/paths.h"
#include "platform/files.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// Makes every missing folder along an absolute path.
bool makePath(const QString &path)
{
    // The walk starts at the root, so a relative path would be made under "/"; layout() makes its
    // folder absolute first. For "/a/b" it checks "/a", then "/a/b", and empty parts from doubled
    // or trailing slashes are skipped.
    QString at = QStringLiteral("/");
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += part;
        if (!kt::fs::isDir(at) && !kt::fs::makeDir(at))
            return false;
        at += kt::kSep;
    }
    return true;
}

int layout(QString folder)
{
    // A relative folder is taken from the current folder, because makePath() reads whatever it
    // gets from the root.
    if (!folder.startsWith(QLatin1Char('/')))
        folder = kt::withTrailingSep(kt::fs::currentFolder()) + folder;
    folder = kt::withTrailingSep(folder);
    // The empty first entry stands for the target folder itself, so it is made even when no class
    // folders follow.
    for (const QString &rel : QStringList{QString()} + kt::readme::programFolders()) {
        if (!makePath(folder + rel)) {
            err() << "cannot make " << folder << rel << "\n";
            return 1;
        }
    }
    return 0;
}

int readme(const QString &templatePath, const QString &outPath)
{
    const auto lines = kt::fs::readLines(templatePath);
    if (!lines) {
        err() << "cannot read " << templatePath << "\n";
        return 1;
    }
    const kt::readme::Filled filled = kt::readme::fill(lines->join(QLatin1Char('\n')));
    // Problems stop the run before anything is written, and the exit code 1 lets a build step
    // fail. All of them are printed, not just the first.
    if (!filled.problems.isEmpty()) {
        for (const QString &p : filled.problems)
            err() << templatePath << ": " << p << "\n";
        return 1;
    }
    QString text = filled.text;
    // fill() joins lines with newlines only between them, so the last one may lack its own.
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    const auto written = kt::fs::writeWholeFile(outPath, text.toLocal8Bit());
    if (!written.ok) {
        err() << "cannot write " << outPath << ": " << written.error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--layout"))
        return layout(args[1]);
    // A first argument starting with a dash is not taken as a template name, so a mistyped option
    // ends in the usage text and exit code 2.
    if (args.size() == 2 && !args[0].startsWith(QLatin1Char('-')))
        return readme(args[0], args[1]);
    err() << "usage: kitrack-readme-gen <template> <readme.txt>\n"
             "       kitrack-readme-gen --layout <folder>\n";
    return 2;
}
