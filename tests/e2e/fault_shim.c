/* Faults for the journeys, loaded into the real program with LD_PRELOAD: writes, syncs,
 * truncations and reservations of files in one folder fail with ENOSPC or EIO while a
 * control file says so, as a full disk or a failing one would make them fail.
 *
 *   FAULT_SHIM_FOLDER   the folder whose files fail (an absolute path, as /proc names it)
 *   FAULT_SHIM_CONTROL  the control file; while it is there, it holds "ENOSPC N" or
 *                       "EIO N": the first N calls on the folder's files after the text was
 *                       written pass, every later one fails. Without the file, all pass.
 *
 * The control file is read on each call on a file of the folder, so that a journey can
 * start a fault, or clear it, at the moment it chooses while the program runs. Calls on
 * other files (the terminal, the disc list) always pass. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static long passedSinceWritten; /* calls let through since the control text was written */
static struct timespec controlWritten;

/* True when `fd` is a file directly in the folder. */
static int inFolder(int fd) {
  const char* folder = getenv("FAULT_SHIM_FOLDER");
  if (folder == NULL || fd < 0) return 0;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  size_t length = strlen(folder);
  return strncmp(path, folder, length) == 0 && path[length] == '/' &&
         strchr(path + length + 1, '/') == NULL;
}

/* The errno the call on `fd` is to fail with, or 0 for none. */
static int faultFor(int fd) {
  const char* control = getenv("FAULT_SHIM_CONTROL");
  if (control == NULL || !inFolder(fd)) return 0;
  int saved = errno;
  struct stat st;
  if (stat(control, &st) != 0) {
    errno = saved;
    return 0;
  }
  if (st.st_mtim.tv_sec != controlWritten.tv_sec || st.st_mtim.tv_nsec != controlWritten.tv_nsec) {
    controlWritten = st.st_mtim;
    passedSinceWritten = 0;
  }
  char kind[16] = "";
  long pass = 0;
  FILE* f = fopen(control, "r");
  if (f != NULL) {
    if (fscanf(f, "%15s %ld", kind, &pass) < 1) kind[0] = '\0';
    fclose(f);
  }
  errno = saved;
  int code = strcmp(kind, "ENOSPC") == 0 ? ENOSPC : strcmp(kind, "EIO") == 0 ? EIO : 0;
  if (code == 0) return 0;
  if (passedSinceWritten < pass) {
    ++passedSinceWritten;
    return 0;
  }
  return code;
}

/* The system's own function of that name, found once. */
#define NEXT(name, result, parameters)      \
  static result(*next) parameters = NULL; \
  if (next == NULL) next = (result(*) parameters)dlsym(RTLD_NEXT, name)

#define FAIL_IF_FAULTED(fd)         \
  do {                              \
    int fault = faultFor(fd);       \
    if (fault != 0) {               \
      errno = fault;                \
      return -1;                    \
    }                               \
  } while (0)

ssize_t write(int fd, const void* bytes, size_t count) {
  NEXT("write", ssize_t, (int, const void*, size_t));
  FAIL_IF_FAULTED(fd);
  return next(fd, bytes, count);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  NEXT("pwrite", ssize_t, (int, const void*, size_t, off_t));
  FAIL_IF_FAULTED(fd);
  return next(fd, bytes, count, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset) {
  NEXT("pwrite64", ssize_t, (int, const void*, size_t, off64_t));
  FAIL_IF_FAULTED(fd);
  return next(fd, bytes, count, offset);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
  NEXT("writev", ssize_t, (int, const struct iovec*, int));
  FAIL_IF_FAULTED(fd);
  return next(fd, parts, count);
}

int fsync(int fd) {
  NEXT("fsync", int, (int));
  FAIL_IF_FAULTED(fd);
  return next(fd);
}

int fdatasync(int fd) {
  NEXT("fdatasync", int, (int));
  FAIL_IF_FAULTED(fd);
  return next(fd);
}

int ftruncate(int fd, off_t length) {
  NEXT("ftruncate", int, (int, off_t));
  FAIL_IF_FAULTED(fd);
  return next(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  NEXT("ftruncate64", int, (int, off64_t));
  FAIL_IF_FAULTED(fd);
  return next(fd, length);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  NEXT("fallocate", int, (int, int, off_t, off_t));
  FAIL_IF_FAULTED(fd);
  return next(fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off64_t offset, off64_t length) {
  NEXT("fallocate64", int, (int, int, off64_t, off64_t));
  FAIL_IF_FAULTED(fd);
  return next(fd, mode, offset, length);
}
