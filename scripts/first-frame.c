/* The time from a program's start to its first frame on an X server: starts the
 * program given (an argument list, no shell) and reads the whole screen every
 * millisecond until a pixel of the splash's version text (yellow: red and green high,
 * blue low) is there. Prints the milliseconds. Used by scripts/first-frame.
 *   first-frame PROGRAM [ARG...]   (DISPLAY names the server; its root must be black) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: first-frame PROGRAM [ARG...]\n");
        return 2;
    }
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "first-frame: cannot open the display\n");
        return 2;
    }
    Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    const double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    double found = -1;
    while (now_ms() - start < 20000 && found < 0) {
        XImage *img = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        for (int y = 0; img && y < a.height && found < 0; ++y)
            for (int x = 0; x < a.width; ++x) {
                unsigned long p = XGetPixel(img, x, y);
                unsigned r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
                if (r > 120 && g > 120 && b < 60) {
                    found = now_ms() - start;
                    break;
                }
            }
        if (img)
            XDestroyImage(img);
        usleep(1000);
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    if (found < 0) {
        fprintf(stderr, "first-frame: no frame within 20 s\n");
        return 1;
    }
    printf("%.0f\n", found);
    return 0;
}
