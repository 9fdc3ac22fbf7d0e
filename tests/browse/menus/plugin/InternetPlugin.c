/* A small internet plug-in library for the tests. Entry 0 is a plain site,
 * 1 is skipped, 2 a separator, 3 fills both buffers without a NUL and 4
 * holds a Windows-1252 character. With PLUGIN_PARTIAL the count and shutdown
 * entries are missing. When VEK_TEST_PLUGIN_LOG names a file, start-up and
 * shutdown are appended to it. */
#include "browse/menus/OrbInternetPlugin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void Log(const char *what)
{
    const char *path = getenv("VEK_TEST_PLUGIN_LOG");
    if (!path)
        return;
    FILE *f = fopen(path, "a");
    if (!f)
        return;
    fputs(what, f);
    fputc('\n', f);
    fclose(f);
}

static uint8_t Fill(int32_t Index, char *Title, char *Url, int v2)
{
    switch (Index) {
    case 0:
        strcpy(Title, v2 ? "IMDb v2" : "IMDb");
        strcpy(Url, "https://www.imdb.com/find?q=%Title%");
        return 1;
    case 2:
        strcpy(Title, "-");
        return 1;
    case 3:
        memset(Title, 'T', ORB_SITES_TITLE_SIZE);
        memset(Url, 'u', ORB_SITES_URL_SIZE);
        return 1;
    case 4:
        strcpy(Title, "Caf\xe9");
        strcpy(Url, "https://example.org/");
        return 1;
    default:
        return 0;
    }
}

void StartupDLL(void) { Log("start"); }

uint8_t GetSitesMenuItem(int32_t Index, char *Title, char *Url) { return Fill(Index, Title, Url, 0); }

uint8_t GetSitesMenuItemv2(int32_t Index, char *Title, char *Url) { return Fill(Index, Title, Url, 1); }

#ifndef PLUGIN_PARTIAL
int32_t GetSitesMenuCount(void) { return 5; }

void ShutdownDLL(void) { Log("stop"); }
#endif
