#!/usr/bin/env bash
# Only the bottom layers (system, terminal, devices) call the system: every
# other layer's objects, and the program's own main, are refused if they
# need one of the C library's system-call wrappers.
#
#   system_calls.sh OBJECT_OR_ARCHIVE...
set -euo pipefail
wrappers='
accept accept4 bind chdir chmod clock_nanosleep close connect creat dup dup2 dup3
epoll_create epoll_create1 epoll_ctl epoll_wait execv execve execvp _exit exit_group
fchmod fcntl fcntl64 fdatasync flock fork fstat fstat64 fsync ftruncate getaddrinfo
getrlimit getsockopt ioctl isatty kill link listen lseek lseek64 lstat mkdir mkfifo
mmap mmap64 mprotect munmap nanosleep open open64 openat openat64 pipe pipe2 poll
ppoll pread pread64 pselect pthread_kill pthread_sigmask pwrite raise read readlink
readv recv recvfrom recvmsg rename rmdir select send sendmsg sendto setitimer
setrlimit setsockopt shutdown sigaction sigaltstack signal sigprocmask sigsuspend
sigtimedwait sigwait sleep socket stat stat64 symlink tcdrain tcflush tcgetattr
tcsetattr timer_create ttyname ttyname_r umask unlink usleep vfork wait waitpid
write writev __fxstat __fxstat64 __open_2 __open64_2 __read_chk __poll_chk __ppoll_chk
'
declare -A wrapper
for name in $wrappers; do wrapper[$name]=1; done
status=0
for object in "$@"; do
  while read -r symbol; do
    symbol=${symbol%%@*}
    if [[ -n ${wrapper[$symbol]:-} ]]; then
      echo "$(basename "$object") calls the system: $symbol" >&2
      status=1
    fi
  done < <(nm --undefined-only --format=just-symbols "$object" 2>/dev/null | sort -u)
done
exit $status
