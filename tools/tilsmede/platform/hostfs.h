// The host's file calls, as the file services make them (dosfile.cpp, dosdir.cpp,
// commit.cpp): each has the POSIX call's name, arguments and results.  The plain
// build makes the system's own calls.  The fuzz build makes them on a file system
// held in this process's memory (memfs.cpp), so that its targets run without a
// disk: no file, flush or directory of the host is touched.
#pragma once

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace hostfs {

#ifdef TILSMEDE_FUZZ

struct DIR;
int open(const char *path, int flags, mode_t mode = 0);
int close(int fd);
ssize_t read(int fd, void *data, size_t count);
ssize_t pread(int fd, void *data, size_t count, off_t offset);
ssize_t write(int fd, const void *data, size_t count);
off_t lseek(int fd, off_t offset, int whence);
int fstat(int fd, struct stat *st);
int fsync(int fd);
int fcntl(int fd, int cmd, int arg = 0);
int truncatefd(int fd, off_t size);
int stat(const char *path, struct stat *st);
int lstat(const char *path, struct stat *st);
int access(const char *path, int mode);
ssize_t readlink(const char *path, char *to, size_t size);
int rename(const char *from, const char *to);
// A file system in one process has no other writer between the look and the rename.
inline int renamenoreplace(const char *from, const char *to) {
    struct stat st;
    if (hostfs::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return hostfs::rename(from, to);
}
int link(const char *from, const char *to);
int unlink(const char *path);
int mkdir(const char *path, mode_t mode);
int rmdir(const char *path);
int chown(const char *path, uid_t uid, gid_t gid);
int chmod(const char *path, mode_t mode);
DIR *opendir(const char *path);
dirent *readdir(DIR *dp);
int closedir(DIR *dp);
char *getcwd(char *buf, size_t size);
int chdir(const char *path);

#else

using DIR = ::DIR;
inline int open(const char *path, int flags, mode_t mode = 0) {
    return ::open(path, flags, mode);
}
inline int close(int fd) {
    return ::close(fd);
}
inline ssize_t read(int fd, void *data, size_t count) {
    return ::read(fd, data, count);
}
inline ssize_t pread(int fd, void *data, size_t count, off_t offset) {
    return ::pread(fd, data, count, offset);
}
inline ssize_t write(int fd, const void *data, size_t count) {
    return ::write(fd, data, count);
}
inline off_t lseek(int fd, off_t offset, int whence) {
    return ::lseek(fd, offset, whence);
}
inline int fstat(int fd, struct stat *st) {
    return ::fstat(fd, st);
}
inline int fsync(int fd) {
    return ::fsync(fd);
}
inline int fcntl(int fd, int cmd, int arg = 0) {
    return ::fcntl(fd, cmd, arg);
}
// The open file cut to size, whichever way it was opened.
inline int truncatefd(int fd, off_t size) {
    return ::truncate(("/proc/self/fd/" + std::to_string(fd)).c_str(), size);
}
inline int stat(const char *path, struct stat *st) {
    return ::stat(path, st);
}
inline int lstat(const char *path, struct stat *st) {
    return ::lstat(path, st);
}
inline int access(const char *path, int mode) {
    return ::access(path, mode);
}
inline ssize_t readlink(const char *path, char *to, size_t size) {
    return ::readlink(path, to, size);
}
inline int rename(const char *from, const char *to) {
    return ::rename(from, to);
}
// A rename that fails with EEXIST where something stands at to, EINVAL where the
// file system cannot tell.
inline int renamenoreplace(const char *from, const char *to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
inline int link(const char *from, const char *to) {
    return ::link(from, to);
}
inline int unlink(const char *path) {
    return ::unlink(path);
}
inline int mkdir(const char *path, mode_t mode) {
    return ::mkdir(path, mode);
}
inline int rmdir(const char *path) {
    return ::rmdir(path);
}
inline int chown(const char *path, uid_t uid, gid_t gid) {
    return ::chown(path, uid, gid);
}
inline int chmod(const char *path, mode_t mode) {
    return ::chmod(path, mode);
}
inline DIR *opendir(const char *path) {
    return ::opendir(path);
}
inline dirent *readdir(DIR *dp) {
    return ::readdir(dp);
}
inline int closedir(DIR *dp) {
    return ::closedir(dp);
}
inline char *getcwd(char *buf, size_t size) {
    return ::getcwd(buf, size);
}
inline int chdir(const char *path) {
    return ::chdir(path);
}

#endif

} // namespace hostfs
