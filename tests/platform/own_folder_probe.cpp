// Prints the program folder the file layer finds for a running program.
#include "platform/files.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << kt::fs::ownFolder() << '\n';
    return 0;
}
