// tethered-exec <parent process id> <program> [arguments...]
//
// Becomes <program> once the death of the thread that started it is set to
// end it too: the library's spawn cannot set that for a child, and a program
// killed while its archiver writes must not leave the archiver writing on.
// When the starter is gone already (the process id it gave is no longer our
// parent), it ends instead. Nothing here allocates or reads a file, so it
// costs its own exec and little more. Its name holds no "quillon": while it
// runs it must not count as a second instance of the program.

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

extern char **environ;

int main(int argc, char **argv)
{
    if (argc < 3)
        return 127;
    char *end = nullptr;
    const long parent = strtol(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0')
        return 127;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != static_cast<pid_t>(parent))
        return 127;
    execve(argv[2], argv + 2, environ);
    return 127;
}
