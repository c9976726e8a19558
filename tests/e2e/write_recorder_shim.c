/* Preloaded into the program a journey runs, it records every change the program makes to
 * the files of one folder, in the order the calls return, so that the journey can rebuild
 * what a disk would hold had the power gone at any point of the run. It changes nothing:
 * each call goes on to the C library as it was made, and only a call that succeeded is
 * recorded.
 *
 * WRITE_RECORDER_DIR names the folder (an absolute path, as realpath gives it) and
 * WRITE_RECORDER_LOG the log, which is appended to: each record is one line, a write's
 * bytes following its line.
 *
 *   open FD EXISTED TRUNCATED NAME   a file of the folder opened (EXISTED 0: made by it)
 *   folder FD                        the folder itself opened, for its sync
 *   write FD OFFSET LENGTH           then LENGTH bytes
 *   truncate FD LENGTH
 *   sync FD                          fsync or fdatasync of a file, or of the folder
 *   rename FROM TO                   names within the folder
 *   unlink NAME
 *   close FD
 *
 * Names are recorded without the folder; a file outside the folder is not recorded. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum { kMaxFds = 4096 };

enum FdKind { kUntracked = 0, kFile = 1, kFolder = 2 };

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static char folder[PATH_MAX];
static size_t folderLength;
static int logFd = -1;
static unsigned char kinds[kMaxFds];

static int (*realOpen)(const char*, int, ...);
static int (*realOpenat)(int, const char*, int, ...);
static ssize_t (*realWrite)(int, const void*, size_t);
static ssize_t (*realPwrite)(int, const void*, size_t, off_t);
static int (*realFsync)(int);
static int (*realFdatasync)(int);
static int (*realFtruncate)(int, off_t);
static int (*realRename)(const char*, const char*);
static int (*realRenameat)(int, const char*, int, const char*);
static int (*realUnlink)(const char*);
static int (*realUnlinkat)(int, const char*, int);
static int (*realRemove)(const char*);
static int (*realClose)(int);

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

static void findRealCalls(void) {
  realOpen = (int (*)(const char*, int, ...))next("open");
  realOpenat = (int (*)(int, const char*, int, ...))next("openat");
  realWrite = (ssize_t(*)(int, const void*, size_t))next("write");
  realPwrite = (ssize_t(*)(int, const void*, size_t, off_t))next("pwrite");
  realFsync = (int (*)(int))next("fsync");
  realFdatasync = (int (*)(int))next("fdatasync");
  realFtruncate = (int (*)(int, off_t))next("ftruncate");
  realRename = (int (*)(const char*, const char*))next("rename");
  realRenameat = (int (*)(int, const char*, int, const char*))next("renameat");
  realUnlink = (int (*)(const char*))next("unlink");
  realUnlinkat = (int (*)(int, const char*, int))next("unlinkat");
  realRemove = (int (*)(const char*))next("remove");
  realClose = (int (*)(int))next("close");
}

__attribute__((constructor)) static void startRecording(void) {
  findRealCalls();
  const char* dir = getenv("WRITE_RECORDER_DIR");
  const char* log = getenv("WRITE_RECORDER_LOG");
  if (dir == NULL || log == NULL || strlen(dir) >= sizeof folder) return;
  strcpy(folder, dir);
  folderLength = strlen(folder);
  while (folderLength > 1 && folder[folderLength - 1] == '/') folder[--folderLength] = '\0';
  logFd = realOpen(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

/* Appends one record whole; a record the log cannot take is dropped, which the journey then
 * sees as a log that does not end as the run did. */
static void record(const void* data, size_t length, const char* format, ...) {
  char line[2 * PATH_MAX + 64];
  va_list arguments;
  va_start(arguments, format);
  int n = vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (n < 0 || (size_t)n >= sizeof line) return;
  struct iovec parts[2] = {{line, (size_t)n}, {(void*)data, length}};
  ssize_t wrote = writev(logFd, parts, data != NULL ? 2 : 1);
  (void)wrote;
}

/* The name of `path` within the folder when it names a file directly inside it; "." when
 * it names the folder itself; NULL otherwise. */
static const char* nameInFolder(const char* path, char* full, size_t size) {
  if (logFd < 0 || path == NULL) return NULL;
  if (path[0] == '/') {
    if (snprintf(full, size, "%s", path) >= (int)size) return NULL;
  } else {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == NULL) return NULL;
    if (snprintf(full, size, "%s/%s", cwd, path) >= (int)size) return NULL;
  }
  size_t length = strlen(full);
  while (length > 2 && full[length - 1] == '.' && full[length - 2] == '/') full[length -= 2] = '\0';
  while (length > 1 && full[length - 1] == '/') full[--length] = '\0';
  if (strcmp(full, folder) == 0) return ".";
  if (strncmp(full, folder, folderLength) != 0 || full[folderLength] != '/') return NULL;
  const char* name = full + folderLength + 1;
  while (name[0] == '.' && name[1] == '/') name += 2;
  return strchr(name, '/') == NULL && name[0] != '\0' ? name : NULL;
}

static int tracked(int fd) { return logFd >= 0 && fd >= 0 && fd < kMaxFds ? kinds[fd] : 0; }

static int openedAs(int fd, const char* path, int flags, int existed) {
  char full[PATH_MAX];
  const char* name = nameInFolder(path, full, sizeof full);
  if (fd < 0 || fd >= kMaxFds || name == NULL) return fd;
  pthread_mutex_lock(&lock);
  if (strcmp(name, ".") == 0) {
    kinds[fd] = kFolder;
    record(NULL, 0, "folder %d\n", fd);
  } else {
    kinds[fd] = kFile;
    record(NULL, 0, "open %d %d %d %s\n", fd, existed, (flags & O_TRUNC) ? 1 : 0, name);
  }
  pthread_mutex_unlock(&lock);
  return fd;
}

static int exists(int dirfd, const char* path) {
  struct stat st;
  return fstatat(dirfd, path, &st, 0) == 0;
}

static int openAt(int dirfd, const char* path, int flags, mode_t mode) {
  int existed = logFd >= 0 ? exists(dirfd, path) : 1;
  int fd = realOpenat(dirfd, path, flags, mode);
  int saved = errno;
  /* Only names the program gives from its own working directory, as the engine does. */
  if (dirfd == AT_FDCWD || path[0] == '/') openedAs(fd, path, flags, existed);
  errno = saved;
  return fd;
}

static mode_t modeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int)
                                                                 : 0;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openAt(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openAt(dirfd, path, flags, mode);
}

/* On this system's 64-bit files the 64 forms are the same calls. */
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dirfd, const char* path, int flags, ...) __attribute__((alias("openat")));

/* The checked forms a fortified build calls for an open without a mode. */
int __open_2(const char* path, int flags) { return openAt(AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return openAt(AT_FDCWD, path, flags, 0); }

static void recordWrite(int fd, off_t offset, const void* data, ssize_t n) {
  if (n <= 0 || tracked(fd) != kFile) return;
  pthread_mutex_lock(&lock);
  record(data, (size_t)n, "write %d %lld %zd\n", fd, (long long)offset, n);
  pthread_mutex_unlock(&lock);
}

ssize_t pwrite(int fd, const void* data, size_t length, off_t offset) {
  ssize_t n = realPwrite(fd, data, length, offset);
  int saved = errno;
  recordWrite(fd, offset, data, n);
  errno = saved;
  return n;
}

ssize_t pwrite64(int fd, const void* data, size_t length, off_t offset)
    __attribute__((alias("pwrite")));

ssize_t write(int fd, const void* data, size_t length) {
  off_t at = tracked(fd) == kFile ? lseek(fd, 0, SEEK_CUR) : 0;
  ssize_t n = realWrite(fd, data, length);
  int saved = errno;
  /* A file opened for appending writes at its end, wherever its offset stood. */
  if (n > 0 && tracked(fd) == kFile && (fcntl(fd, F_GETFL) & O_APPEND))
    at = lseek(fd, 0, SEEK_CUR) - n;
  recordWrite(fd, at, data, n);
  errno = saved;
  return n;
}

static int synced(int fd, int result) {
  int saved = errno;
  if (result == 0 && tracked(fd) != kUntracked) {
    pthread_mutex_lock(&lock);
    record(NULL, 0, "sync %d\n", fd);
    pthread_mutex_unlock(&lock);
  }
  errno = saved;
  return result;
}

int fsync(int fd) { return synced(fd, realFsync(fd)); }
int fdatasync(int fd) { return synced(fd, realFdatasync(fd)); }

int ftruncate(int fd, off_t length) {
  int result = realFtruncate(fd, length);
  int saved = errno;
  if (result == 0 && tracked(fd) == kFile) {
    pthread_mutex_lock(&lock);
    record(NULL, 0, "truncate %d %lld\n", fd, (long long)length);
    pthread_mutex_unlock(&lock);
  }
  errno = saved;
  return result;
}

int ftruncate64(int fd, off_t length) __attribute__((alias("ftruncate")));

static void recordRename(const char* from, const char* to) {
  char fullFrom[PATH_MAX], fullTo[PATH_MAX];
  const char* a = nameInFolder(from, fullFrom, sizeof fullFrom);
  const char* b = nameInFolder(to, fullTo, sizeof fullTo);
  pthread_mutex_lock(&lock);
  if (a != NULL && b != NULL) {
    record(NULL, 0, "rename %s %s\n", a, b);
  } else if (a != NULL) {
    record(NULL, 0, "unlink %s\n", a); /* moved out of the folder: gone from it */
  }
  pthread_mutex_unlock(&lock);
}

int rename(const char* from, const char* to) {
  int result = realRename(from, to);
  int saved = errno;
  if (result == 0) recordRename(from, to);
  errno = saved;
  return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  int result = realRenameat(fromDir, from, toDir, to);
  int saved = errno;
  if (result == 0 && fromDir == AT_FDCWD && toDir == AT_FDCWD) recordRename(from, to);
  errno = saved;
  return result;
}

static void recordUnlink(const char* path) {
  char full[PATH_MAX];
  const char* name = nameInFolder(path, full, sizeof full);
  if (name == NULL || strcmp(name, ".") == 0) return;
  pthread_mutex_lock(&lock);
  record(NULL, 0, "unlink %s\n", name);
  pthread_mutex_unlock(&lock);
}

int unlink(const char* path) {
  int result = realUnlink(path);
  int saved = errno;
  if (result == 0) recordUnlink(path);
  errno = saved;
  return result;
}

int unlinkat(int dirfd, const char* path, int flags) {
  int result = realUnlinkat(dirfd, path, flags);
  int saved = errno;
  if (result == 0 && dirfd == AT_FDCWD && !(flags & AT_REMOVEDIR)) recordUnlink(path);
  errno = saved;
  return result;
}

int remove(const char* path) {
  int result = realRemove(path);
  int saved = errno;
  if (result == 0) recordUnlink(path);
  errno = saved;
  return result;
}

int close(int fd) {
  int kind = tracked(fd);
  int result = realClose(fd);
  int saved = errno;
  if (kind != kUntracked) {
    pthread_mutex_lock(&lock);
    kinds[fd] = kUntracked;
    record(NULL, 0, "close %d\n", fd);
    pthread_mutex_unlock(&lock);
  }
  errno = saved;
  return result;
}
