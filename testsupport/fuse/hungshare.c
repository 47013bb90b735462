/* A share whose server stops answering, for the desktop tests that need a thread held in the
 * kernel, as on NFS, SMB or a FUSE file system whose server hangs: the end of the process does not
 * end such a thread, which keeps the process's open files until the share answers.
 *
 *   vnt_hungshare BACKING FLAG MOUNT-POINT [FUSE OPTIONS...]
 *
 * Serves the folder BACKING read-only at MOUNT-POINT. While the file FLAG exists, every call on the
 * share waits in this server, so that the caller waits in the kernel; removing FLAG answers them.
 * Each call that waits prints "held PATH" on the standard output. BACKING and FLAG may be relative:
 * both are taken from the folder the server starts in (FLAG's folder must exist then, FLAG itself
 * need not), since the server runs from "/".
 */
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <libgen.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char *backing;
static const char *flag;

/* A call that waits says so on the standard output, with its path, so that a test knows when the
 * program waits on the share. */
static void waitWhileHung(const char *path)
{
    if (access(flag, F_OK) != 0)
        return;
    printf("held %s\n", path);
    fflush(stdout);
    while (access(flag, F_OK) == 0)
        usleep(20000);
}

/* The backing file of a path of the share. */
static const char *backed(const char *path, char *out)
{
    snprintf(out, PATH_MAX, "%s%s", backing, path);
    return out;
}

static void *start(struct fuse_conn_info *conn, struct fuse_config *config)
{
    (void)conn;
    /* Every look reaches the server: nothing is answered from the kernel's caches. */
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->direct_io = 1;
    return NULL;
}

static int getAttributes(const char *path, struct stat *st, struct fuse_file_info *file)
{
    (void)file;
    char real[PATH_MAX];
    waitWhileHung(path);
    return lstat(backed(path, real), st) == 0 ? 0 : -errno;
}

static int readFolder(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset,
    struct fuse_file_info *file, enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)file;
    (void)flags;
    char real[PATH_MAX];
    waitWhileHung(path);
    DIR *folder = opendir(backed(path, real));
    if (!folder)
        return -errno;
    for (struct dirent *entry; (entry = readdir(folder));)
        fill(buffer, entry->d_name, NULL, 0, 0);
    closedir(folder);
    return 0;
}

static int openFile(const char *path, struct fuse_file_info *file)
{
    char real[PATH_MAX];
    waitWhileHung(path);
    if ((file->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = open(backed(path, real), O_RDONLY);
    if (fd < 0)
        return -errno;
    file->fh = (uint64_t)fd;
    return 0;
}

static int readFile(const char *path, char *buffer, size_t size, off_t offset, struct fuse_file_info *file)
{
    waitWhileHung(path);
    const ssize_t got = pread((int)file->fh, buffer, size, offset);
    return got >= 0 ? (int)got : -errno;
}

static int closeFile(const char *path, struct fuse_file_info *file)
{
    (void)path;
    close((int)file->fh);
    return 0;
}

static const struct fuse_operations operations = {
    .init = start,
    .getattr = getAttributes,
    .readdir = readFolder,
    .open = openFile,
    .read = readFile,
    .release = closeFile,
};

/* The absolute path of a file that may not exist yet, through the real path of its folder; NULL
 * when the folder cannot be resolved or the path names no file in it. */
static const char *resolvedFile(const char *path, char *out)
{
    char folderPart[PATH_MAX], namePart[PATH_MAX], folder[PATH_MAX];
    if (strlen(path) >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return NULL;
    }
    strcpy(folderPart, path);
    strcpy(namePart, path);
    const char *name = basename(namePart);
    if (path[0] == 0 || path[strlen(path) - 1] == '/' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
        errno = path[0] ? EISDIR : ENOENT;
        return NULL;
    }
    if (!realpath(dirname(folderPart), folder))
        return NULL;
    if (snprintf(out, PATH_MAX, "%s/%s", strcmp(folder, "/") == 0 ? "" : folder, name) >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return NULL;
    }
    return out;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s BACKING FLAG MOUNT-POINT [FUSE OPTIONS...]\n"
                        "  BACKING and FLAG may be relative to the current folder; FLAG need not exist\n",
            argv[0]);
        return 2;
    }
    static char realBacking[PATH_MAX], realFlag[PATH_MAX];
    if (!realpath(argv[1], realBacking)) {
        perror(argv[1]);
        return 2;
    }
    if (!resolvedFile(argv[2], realFlag)) {
        perror(argv[2]);
        return 2;
    }
    backing = realBacking;
    flag = realFlag;
    /* fuse_main takes the program's name, the mount point and the options. */
    argv[2] = argv[0];
    return fuse_main(argc - 2, argv + 2, &operations, NULL);
}
