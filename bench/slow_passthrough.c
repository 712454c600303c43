// A passthrough file system for the benchmarks: a folder mounted again through FUSE, every lookup,
// getattr, readdir and getxattr waiting a fixed time before it is answered, as the requests to a
// network share wait on the other side. The kernel keeps no names or attributes (every timeout 0),
// so that each request of a walk reaches it, and several requests are answered at once.
//   slow_passthrough SOURCE MICROSECONDS MOUNTPOINT [-f] [-o OPTIONS]
// Built by the benchmark that mounts it (libfuse3-dev): cc slow_passthrough.c $(pkg-config --cflags
// --libs fuse3).
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

static const char* source;
static long delay;  // microseconds

static void Wait(void) {
  struct timespec wait = {delay / 1000000, (delay % 1000000) * 1000};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// The path in the source folder; FUSE's paths start with '/'.
static void Source(const char* path, char* full) { snprintf(full, PATH_MAX, "%s%s", source, path); }

static void* Init(struct fuse_conn_info* connection, struct fuse_config* config) {
  (void)connection;
  config->use_ino = 1;
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  return NULL;
}

static int GetAttributes(const char* path, struct stat* facts, struct fuse_file_info* file) {
  (void)file;
  char full[PATH_MAX];
  Source(path, full);
  Wait();
  return lstat(full, facts) == 0 ? 0 : -errno;
}

static int ReadDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                         struct fuse_file_info* file, enum fuse_readdir_flags flags) {
  (void)offset, (void)file, (void)flags;
  char full[PATH_MAX];
  Source(path, full);
  Wait();
  DIR* directory = opendir(full);
  if (directory == NULL) return -errno;
  for (struct dirent* entry; (entry = readdir(directory)) != NULL;) {
    struct stat facts = {0};
    facts.st_ino = entry->d_ino;
    facts.st_mode = (mode_t)DTTOIF(entry->d_type);
    if (fill(buffer, entry->d_name, &facts, 0, 0) != 0) break;
  }
  closedir(directory);
  return 0;
}

static int GetExtendedAttribute(const char* path, const char* name, char* value, size_t size) {
  char full[PATH_MAX];
  Source(path, full);
  Wait();
  const ssize_t got = lgetxattr(full, name, value, size);
  return got >= 0 ? (int)got : -errno;
}

static int SetExtendedAttribute(const char* path, const char* name, const char* value, size_t size, int flags) {
  char full[PATH_MAX];
  Source(path, full);
  return lsetxattr(full, name, value, size, flags) == 0 ? 0 : -errno;
}

static int ListExtendedAttributes(const char* path, char* list, size_t size) {
  char full[PATH_MAX];
  Source(path, full);
  const ssize_t got = llistxattr(full, list, size);
  return got >= 0 ? (int)got : -errno;
}

static int RemoveExtendedAttribute(const char* path, const char* name) {
  char full[PATH_MAX];
  Source(path, full);
  return lremovexattr(full, name) == 0 ? 0 : -errno;
}

static int ChangeMode(const char* path, mode_t mode, struct fuse_file_info* file) {
  (void)file;
  char full[PATH_MAX];
  Source(path, full);
  return chmod(full, mode) == 0 ? 0 : -errno;
}

static int ReadLink(const char* path, char* buffer, size_t size) {
  char full[PATH_MAX];
  Source(path, full);
  const ssize_t got = readlink(full, buffer, size - 1);
  if (got < 0) return -errno;
  buffer[got] = '\0';
  return 0;
}

static int Open(const char* path, struct fuse_file_info* file) {
  char full[PATH_MAX];
  Source(path, full);
  const int fd = open(full, file->flags);
  if (fd < 0) return -errno;
  file->fh = (uint64_t)fd;
  return 0;
}

static int Read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* file) {
  (void)path;
  const ssize_t got = pread((int)file->fh, buffer, size, offset);
  return got >= 0 ? (int)got : -errno;
}

static int Release(const char* path, struct fuse_file_info* file) {
  (void)path;
  close((int)file->fh);
  return 0;
}

static const struct fuse_operations operations = {
    .init = Init,
    .getattr = GetAttributes,
    .readdir = ReadDirectory,
    .getxattr = GetExtendedAttribute,
    .setxattr = SetExtendedAttribute,
    .listxattr = ListExtendedAttributes,
    .removexattr = RemoveExtendedAttribute,
    .chmod = ChangeMode,
    .readlink = ReadLink,
    .open = Open,
    .read = Read,
    .release = Release,
};

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: slow_passthrough SOURCE MICROSECONDS MOUNTPOINT [FUSE OPTIONS]\n");
    return 2;
  }
  source = realpath(argv[1], NULL);
  delay = atol(argv[2]);
  if (source == NULL) {
    perror(argv[1]);
    return 2;
  }
  // FUSE's own arguments: the program's name, then the mount point and its options.
  argv[2] = argv[0];
  return fuse_main(argc - 2, argv + 2, &operations, NULL);
}
