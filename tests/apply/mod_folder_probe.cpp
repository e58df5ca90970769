// Prints what the mod folder check says about argv[1], as "code|problem", for the test
// that runs it as another user.
#include "apply/mod_folder.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const kt::ModFolderProblem p = kt::modFolderProblem(QString::fromLocal8Bit(argv[1]));
    QTextStream(stdout) << p.code << '|' << p.what << '\n';
    return 0;
}
