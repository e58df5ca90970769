#pragma once
// A set added while the program runs appears in its selectors at once: the start-up
// scans' own steps offer it and name it in blue where its file is the installed one.
// Selections stay where they are.

#include "state/session.h"

#include <QString>

namespace kt::library {

void offerNewSet(Session &session, const QString &classFolder, const QString &setName);

}  // namespace kt::library
