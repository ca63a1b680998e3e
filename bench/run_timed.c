/* Runs one command and reports its wall time, CPU times and peak resident set, which /usr/bin/time gives only to 10 ms. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int usage(const char *self) {
  fprintf(stderr, "usage: %s [-i STDIN [-s SKIP]] [-o STDOUT] -r REPORT -- COMMAND...\n", self);
  return 2;
}

static double seconds(struct timeval tv) { return (double)tv.tv_sec + (double)tv.tv_usec / 1e6; }

int main(int argc, char **argv) {
  const char *in = NULL, *out = "/dev/null", *report = NULL;
  long long skip = 0;
  int opt;
  /* The leading "+" stops option parsing at the first non-option, so options meant for the timed
     command stay in its argv. */
  while ((opt = getopt(argc, argv, "+i:s:o:r:")) != -1) {
    switch (opt) {
      case 'i': in = optarg; break;
      case 's': skip = atoll(optarg); break;
      case 'o': out = optarg; break;
      case 'r': report = optarg; break;
      default: return usage(argv[0]);
    }
  }
  if (optind >= argc || !report) return usage(argv[0]);

  struct timespec t0, t1;
  /* The clock starts before fork, so the wall time includes the fork and exec as well as the
     command itself. */
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    return 1;
  }
  if (pid == 0) {
    /* Standard input may start past a file's first bytes, so a reader of stdin sees only the messages. */
    if (in) {
      int fd = open(in, O_RDONLY);
      if (fd < 0 || lseek(fd, skip, SEEK_SET) < 0 || dup2(fd, 0) < 0) _exit(126);
      close(fd);
    }
    int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    close(fd);
    execvp(argv[optind], argv + optind);
    _exit(127);
  }
  int status;
  struct rusage ru;
  /* wait4 also fills in the child's resource usage, and it is retried when a signal interrupts it. */
  while (wait4(pid, &status, 0, &ru) < 0) {
    if (errno != EINTR) {
      perror("wait4");
      return 1;
    }
  }
  clock_gettime(CLOCK_MONOTONIC, &t1);
  double wall = (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9;

  FILE *f = fopen(report, "w");
  if (!f) {
    perror(report);
    return 1;
  }
  /* A child killed by a signal is reported as 128 plus the signal number, so SIGKILL (9) gives
     137. */
  fprintf(f, "%.6f %.6f %.6f %ld %d\n", wall, seconds(ru.ru_utime), seconds(ru.ru_stime), ru.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return fclose(f) ? 1 : 0;
}
