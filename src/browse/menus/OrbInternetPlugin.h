/* The internet plug-in library: a shared library (an ELF shared object) that
 * a product ships beside the program to supply the default entries of the
 * sites menu. The program loads it on demand, by its absolute path only, and
 * calls these C entry points:
 *
 *   StartupDLL          right after loading
 *   GetSitesMenuCount   the number of entries
 *   GetSitesMenuItem    one entry: Index, a title buffer of
 *                       ORB_SITES_TITLE_SIZE bytes and an address buffer of
 *                       ORB_SITES_URL_SIZE bytes, both owned by the caller
 *                       and valid only during the call; the library writes
 *                       NUL-terminated texts in the Windows-1252 code page
 *                       (a text that fills its whole buffer is taken
 *                       without a NUL); a zero result skips the entry; the
 *                       title "-" makes a separator
 *   GetSitesMenuItemv2  the same, used instead when the product asks for
 *                       the second version of the entries
 *   ShutdownDLL         before unloading
 */
#ifndef ORB_INTERNET_PLUGIN_H
#define ORB_INTERNET_PLUGIN_H

#include <stdint.h>

#define ORB_SITES_TITLE_SIZE 256
#define ORB_SITES_URL_SIZE 1001

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*TStartupDLLProc)(void);
typedef int32_t (*TGetSitesMenuCountProc)(void);
typedef uint8_t (*TGetSitesMenuItemProc)(int32_t Index, char *Title, char *Url);
typedef void (*TShutdownDLLProc)(void);

/* What a plug-in library defines (and exports). */
void StartupDLL(void);
int32_t GetSitesMenuCount(void);
uint8_t GetSitesMenuItem(int32_t Index, char *Title, char *Url);
uint8_t GetSitesMenuItemv2(int32_t Index, char *Title, char *Url);
void ShutdownDLL(void);

#ifdef __cplusplus
}
#endif

#endif
