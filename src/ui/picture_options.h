#pragma once
// The pictures' part of the Options window: pictures in the lists on or off, the
// cache's size on disk and a button that empties it. Put into the window below its
// own frames, which moves what lies below them and makes the window taller.

class QDialog;

namespace kt::ui {

class SelectorPictures;

void addPictureOptions(QDialog *options, SelectorPictures *pictures);
// How much taller the window gets for it, in pixels.
int pictureOptionsRoom();

}  // namespace kt::ui
