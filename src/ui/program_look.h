#pragma once
// One look for the whole program, whatever the desktop's theme: the program's light
// palette and its font on every window, menu, list, text field and tool tip, drawn by
// one style that follows a palette to the letter. A desktop with a dark palette then
// shows the program as on a light one, never light windows with dark lists in them.

#include <QFont>
#include <QPalette>

namespace kt::ui {

// The program's palette: black on the light grey of its windows, black on white in
// lists and text fields, white on navy for a selection; greyed text when disabled.
QPalette programPalette();

// The program's font for running text: the bold face of the main window in its plain
// weight, at the same size.
QFont programFont();

// Makes the program's palette, font and style the application's, also for the classes
// a desktop theme gives palettes and fonts of their own (menus, the menu bar, lists,
// text fields, tool tips). Called once after the application is made, before the
// first window; a palette or font a desktop theme sets on the application later is
// replaced by the program's again.
void useProgramLook();

}  // namespace kt::ui
