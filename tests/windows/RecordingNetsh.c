/* Stands in for netsh.exe under Wine in tools/windows-test.sh: Wine's own
   netsh takes "advfirewall firewall add rule" and keeps nothing, so it cannot
   list the rules the installer adds. This one appends each command line it
   is started with to the file VELD72_NETSH_LOG names, and succeeds. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int main (void)
{
    const char* log = getenv ("VELD72_NETSH_LOG");
    FILE* f = log != NULL ? fopen (log, "a") : NULL;
    if (f == NULL)
        return 1;
    fprintf (f, "%s\n", GetCommandLineA());
    fclose (f);
    return 0;
}
