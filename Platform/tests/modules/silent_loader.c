/* Stands in for the system loader asked for its account of a load, and never gives it, as one held
 * by a search folder on a share that stopped answering: it keeps its output open, or with
 * VNT_SILENT_CLOSED set closes it first, and waits until it is killed. A static program: the
 * loader's settings for a trace, which come with it, would list a dynamic one's libraries in place
 * of running it. */
#include <stdlib.h>
#include <unistd.h>

int main(void)
{
    if (getenv("VNT_SILENT_CLOSED")) {
        close(1);
        close(2);
    }
    for (;;)
        pause();
}
