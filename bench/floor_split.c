/* The least work a mail splitter does: one CR LF file per message, written with open/write/close, for timing against. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define IN_SIZE (1u << 20)
#define OUT_SIZE (4u << 20)
/* Enough bytes at a line start to tell a message start; shorter tails wait for the next read. */
#define PREFIX 10

static char in[IN_SIZE];
static char out[OUT_SIZE];
static size_t out_len;
static int out_fd = -1;
static unsigned count;

static void die(const char *what) {
  perror(what);
  exit(1);
}

static void flush(void) {
  for (size_t done = 0; done < out_len;) {
    ssize_t n = write(out_fd, out + done, out_len - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      die("write");
    }
    done += (size_t)n;
  }
  out_len = 0;
}

static void finish_message(void) {
  if (out_fd < 0) return;
  flush();
  if (close(out_fd)) die("close");
  out_fd = -1;
}

static void start_message(void) {
  char name[32];
  finish_message();
  snprintf(name, sizeof name, "M%07u.msg", count++);
  out_fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out_fd < 0) die(name);
}

static void emit(const char *p, size_t n, int eol) {
  if (out_len + n + 2 > OUT_SIZE) flush();
  memcpy(out + out_len, p, n);
  out_len += n;
  if (eol) {
    out[out_len++] = '\r';
    out[out_len++] = '\n';
  }
}

int main(int argc, char **argv) {
  int exchange;
  if (argc != 3 || (!(exchange = !strcmp(argv[1], "exchange")) && strcmp(argv[1], "from"))) {
    fprintf(stderr, "usage: %s from|exchange FOLDER\n", argv[0]);
    return 2;
  }
  int fd = open(argv[2], O_RDONLY);
  if (fd < 0) die(argv[2]);

  /* A From-line folder is skipped up to its first message; an export starts with one. */
  int writing = 0, pending = exchange, at_start = 1, skipping = 0, eof = 0;
  size_t have = 0;
  while (!eof) {
    ssize_t got = read(fd, in + have, IN_SIZE - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      die("read");
    }
    eof = got == 0;
    have += (size_t)got;
    size_t pos = 0;
    while (pos < have) {
      char *nl = memchr(in + pos, '\n', have - pos);
      size_t n = nl ? (size_t)(nl - (in + pos)) : have - pos;
      int complete = nl != NULL || eof;
      if (!complete) {
        if (at_start && n < PREFIX) break;
        /* A CR at the end of a read may be half of CR LF: keep it for the next one. */
        if (in[have - 1] == '\r') n--;
        if (n == 0) break;
      }
      const char *p = in + pos;
      if (at_start) {
        if (!exchange && n >= 5 && !memcmp(p, "From ", 5)) {
          start_message();
          writing = 1;
        } else if (exchange && n >= 10 && !memcmp(p, "----------", 10)) {
          skipping = 1;
          pending = 1;
        }
      }
      if (!skipping && (writing || pending)) {
        if (pending) {
          start_message();
          pending = 0;
          writing = 1;
        }
        emit(p, complete && n && p[n - 1] == '\r' ? n - 1 : n, complete);
      }
      if (complete) skipping = 0;
      at_start = complete;
      pos += n + (nl != NULL && complete);
    }
    memmove(in, in + pos, have - pos);
    have -= pos;
  }
  finish_message();
  printf("%u\n", count);
  return 0;
}
