/* A stand-in Windows game for the launch tests: appends one record to launch.log
   beside itself, with its working folder and its arguments, in UTF-8:
       run
       cwd <working folder>
       arg <argument>        (one line per argument)
       end
   The record is written with one call and the file opened for appending, so a
   reader that sees "end" sees the whole record. */
#include <windows.h>

#include <stdlib.h>
#include <string.h>

static char *utf8(const wchar_t *w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, NULL, 0, NULL, NULL);
    char *s = malloc(n > 0 ? (size_t)n : 1);
    if (n <= 0 || !WideCharToMultiByte(CP_UTF8, 0, w, -1, s, n, NULL, NULL))
        s[0] = 0;
    return s;
}

static void add(char **buf, size_t *len, const char *a, const char *b)
{
    size_t la = strlen(a), lb = strlen(b);
    *buf = realloc(*buf, *len + la + lb + 2);
    memcpy(*buf + *len, a, la);
    memcpy(*buf + *len + la, b, lb);
    (*buf)[*len + la + lb] = '\n';
    *len += la + lb + 1;
    (*buf)[*len] = 0;
}

int wmain(int argc, wchar_t **argv)
{
    wchar_t cwd[4096], self[4096];
    if (!GetCurrentDirectoryW(4096, cwd) || !GetModuleFileNameW(NULL, self, 4096))
        return 2;
    wchar_t *slash = wcsrchr(self, L'\\');
    if (!slash)
        return 2;
    wcscpy(slash + 1, L"launch.log");

    char *buf = NULL;
    size_t len = 0;
    add(&buf, &len, "run", "");
    char *c = utf8(cwd);
    add(&buf, &len, "cwd ", c);
    free(c);
    for (int i = 1; i < argc; ++i) {
        char *a = utf8(argv[i]);
        add(&buf, &len, "arg ", a);
        free(a);
    }
    add(&buf, &len, "end", "");

    HANDLE h = CreateFileW(self, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 3;
    DWORD written = 0;
    BOOL ok = WriteFile(h, buf, (DWORD)len, &written, NULL);
    CloseHandle(h);
    free(buf);
    return ok && written == len ? 0 : 4;
}
