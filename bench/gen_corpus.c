/* Writes, from a seed, a From-line mail folder and an Exchange text export of the same messages, plus the byte counts each splitter should produce. */
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t rng;

static uint64_t next64(void) {
  uint64_t z = (rng += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
static unsigned below(unsigned n) { return (unsigned)(((next64() >> 32) * n) >> 32); }
static unsigned between(unsigned lo, unsigned hi) { return lo + below(hi - lo + 1); }
static double unit(void) { return (double)(next64() >> 11) * 0x1.0p-53; }
static int chance(double p) { return unit() < p; }

#define PICK(a) (a)[below(sizeof(a) / sizeof((a)[0]))]

static const char *words[] = {
    "the", "and", "meeting", "report", "please", "attached", "budget", "we", "will",
    "have", "to", "check", "again", "next", "week", "project", "server", "backup",
    "invoice", "customer", "thanks", "for", "your", "message", "update", "schedule",
    "der", "die", "das", "und", "nicht", "Besprechung", "Bericht", "bitte", "anbei",
    "Rechnung", "Kunde", "Termin", "morgen", "noch", "einmal", "prüfen", "Grüße",
    "für", "über", "Änderung", "Angebot", "Lieferung", "vielen", "Dank", "ist", "mit",
    "data", "migration", "folder", "mail", "archive", "quarter", "figures", "draft",
    "version", "final", "review", "comments", "question", "answer", "office", "team",
    "colleagues", "regards", "price", "order", "delivery", "contract", "signed",
    "from", "about", "after", "before", "during", "Montag", "Freitag", "Woche",
    "Abteilung", "Projekt", "Sicherung", "Ordner", "Dateien", "Problem", "gelöst",
    "possible", "important", "urgent", "minor", "issue", "fixed", "tomorrow", "today",
};
static const char *given[] = {"Anna", "Bernd", "Claudia", "Dieter", "Eva", "Frank", "Gisela",
                              "Hans", "Ines", "Jürgen", "Karin", "Lukas", "Maria", "Norbert",
                              "Olga", "Peter", "Renate", "Stefan", "Tanja", "Uwe"};
static const char *family[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer",
                               "Wagner", "Becker", "Schulz", "Hoffmann", "Koch", "Richter",
                               "Klein", "Wolf", "Neumann", "Schwarz", "Braun", "Zimmermann"};
static const char *domains[] = {"example.org", "example.net", "example.com", "firma.example",
                                "verwaltung.example", "mail.example.de", "kunde.example"};
static const char *day_en[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
static const char *day_de[] = {"Donnerstag", "Freitag", "Samstag", "Sonntag",
                               "Montag", "Dienstag", "Mittwoch"};
static const char *mon_en[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
static const char *mon_de[] = {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli",
                               "August", "September", "Oktober", "November", "Dezember"};
static const char *mailers[] = {"Microsoft Outlook 8.5", "Mozilla 4.7 [de] (Win98; I)",
                                "QUALCOMM Windows Eudora Version 4.3", "Microsoft Outlook Express 5.50"};
static const char *filetypes[][2] = {{"application/pdf", "pdf"},
                                     {"application/msword", "doc"},
                                     {"image/jpeg", "jpg"},
                                     {"application/zip", "zip"}};
static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/* A growing text buffer for one message body. */
static char *body;
static size_t body_len, body_cap;

static void put(const char *s, size_t n) {
  if (body_len + n > body_cap) {
    while (body_len + n > body_cap) body_cap = body_cap ? body_cap * 2 : 1 << 21;
    body = realloc(body, body_cap);
    if (!body) { perror("realloc"); exit(1); }
  }
  memcpy(body + body_len, s, n);
  body_len += n;
}
static void puts_(const char *s) { put(s, strlen(s)); }
static void putf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void putf(const char *fmt, ...) {
  char tmp[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(tmp, sizeof tmp, fmt, ap);
  va_end(ap);
  put(tmp, (size_t)n);
}

/* Ends the line begun at `start`, escaping a leading "From " as mail folders do. */
static void end_line(size_t start) {
  if (body_len - start >= 5 && memcmp(body + start, "From ", 5) == 0) {
    put(" ", 1);
    memmove(body + start + 1, body + start, body_len - start - 1);
    body[start] = '>';
  }
  put("\n", 1);
}

/* One paragraph of roughly `len` bytes; wrapped at `width` or, when width is 0, kept on one line. */
static void paragraph(size_t len, unsigned width, const char *prefix) {
  size_t written = 0, line_start = body_len, col = 0;
  int sentence_start = 1;
  puts_(prefix);
  col = strlen(prefix);
  while (written < len) {
    const char *w = PICK(words);
    size_t wl = strlen(w);
    if (width && col + 1 + wl > width && col > strlen(prefix)) {
      end_line(line_start);
      line_start = body_len;
      puts_(prefix);
      col = strlen(prefix);
    } else if (col > strlen(prefix)) {
      put(" ", 1);
      col++;
    }
    put(w, wl);
    if (sentence_start && w[0] >= 'a' && w[0] <= 'z') body[body_len - wl] = (char)(w[0] - 32);
    sentence_start = 0;
    col += wl;
    written += wl + 1;
    if (chance(0.08)) {
      put(".", 1);
      col++;
      sentence_start = 1;
    } else if (chance(0.03)) {
      put(",", 1);
      col++;
    }
  }
  put(".", 1);
  end_line(line_start);
}

/* Text until the body holds at least `target` bytes. */
static void text_part(size_t target, int unwrapped) {
  size_t goal = body_len + target;
  unsigned width = between(64, 76);
  while (body_len < goal) {
    size_t left = goal - body_len;
    size_t plen = between(60, 700);
    if (plen > left) plen = left < 20 ? 20 : left;
    if (chance(0.15)) {
      paragraph(plen, width - 2, "> ");
    } else if (unwrapped && chance(0.6)) {
      paragraph(plen < 300 ? plen + between(200, 900) : plen, 0, "");
    } else {
      paragraph(plen, width, "");
    }
    if (chance(0.02)) puts_(">From the minutes of the last meeting:\n");
    put("\n", 1);
  }
}

static void base64_part(size_t target) {
  char line[80];
  size_t done = 0;
  while (done < target) {
    size_t n = target - done >= 76 ? 76 : ((target - done + 3) & ~(size_t)3);
    if (n < 4) n = 4;
    for (size_t i = 0; i < n; i += 8) {
      uint64_t r = next64();
      for (size_t j = i; j < i + 8 && j < n; j++, r >>= 6) line[j] = b64[r & 63];
    }
    if (n < 76) line[n - 1] = '=';
    line[n] = '\n';
    put(line, n + 1);
    done += n + 1;
  }
}

struct civil { int y, m, d, wd, hh, mi, ss; };

static struct civil civil_from(int64_t t) {
  int64_t days = t / 86400, secs = t % 86400;
  struct civil c;
  c.wd = (int)(days % 7);
  int64_t z = days + 719468, era = z / 146097, doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  c.d = (int)(doy - (153 * mp + 2) / 5 + 1);
  c.m = (int)(mp < 10 ? mp + 3 : mp - 9);
  c.y = (int)(yoe + era * 400 + (c.m <= 2));
  c.hh = (int)(secs / 3600);
  c.mi = (int)(secs / 60 % 60);
  c.ss = (int)(secs % 60);
  return c;
}

/* Output files and the byte counts each splitter is expected to write. */
static FILE *mbox, *exch;
static unsigned long long mbox_bytes, exch_bytes, preamble_bytes;
static unsigned long long floor_from, floor_exch, tolv_elm, tolv_exch, long_lines, b64_lines;

static void mbox_line(const char *p, size_t n) {
  fwrite(p, 1, n, mbox);
  fputc('\n', mbox);
  mbox_bytes += n + 1;
  floor_from += n + 2;
  tolv_elm += (n > 255 ? 255 : n) + 2;
  if (n > 255) long_lines++;
}

static void exch_line(const char *p, size_t n) {
  fwrite(p, 1, n, exch);
  fwrite("\r\n", 1, 2, exch);
  exch_bytes += n + 2;
  floor_exch += n + 2;
  tolv_exch += (n > 255 ? 255 : n) + 2;
}

static void exch_header(const char *label, const char *out_label, const char *value) {
  char tmp[512];
  int n = snprintf(tmp, sizeof tmp, "%s%s", label, value);
  exch_line(tmp, (size_t)n);
  tolv_exch += strlen(out_label) - strlen(label);
}

static void mbox_linef(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void mbox_linef(const char *fmt, ...) {
  char tmp[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(tmp, sizeof tmp, fmt, ap);
  va_end(ap);
  mbox_line(tmp, (size_t)n);
}

static unsigned long long parse_size(const char *s) {
  char *end;
  double v = strtod(s, &end);
  switch (*end) {
    case 'k': case 'K': v *= 1024; break;
    case 'm': case 'M': v *= 1024 * 1024; break;
    case 'g': case 'G': v *= 1024.0 * 1024 * 1024; break;
    case 0: break;
    default: fprintf(stderr, "bad size %s\n", s); exit(2);
  }
  return (unsigned long long)v;
}

int main(int argc, char **argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s SEED SIZE FOLDER EXPORT META\n", argv[0]);
    return 2;
  }
  rng = strtoull(argv[1], NULL, 10) * 0x2545F4914F6CDD1Dull + 1;
  unsigned long long target = parse_size(argv[2]);
  mbox = fopen(argv[3], "wb");
  exch = fopen(argv[4], "wb");
  FILE *meta = fopen(argv[5], "w");
  if (!mbox || !exch || !meta) { perror("fopen"); return 1; }
  setvbuf(mbox, NULL, _IOFBF, 1 << 22);
  setvbuf(exch, NULL, _IOFBF, 1 << 22);

  static const char preamble[] =
      "This folder was exported from the old mail system on the file server.\n"
      "Do not edit it by hand; the messages below keep their original headers.\n"
      "Diese Datei wurde automatisch erzeugt.\n\n";
  fputs(preamble, mbox);
  mbox_bytes = preamble_bytes = sizeof preamble - 1;

  /* Truncated Pareto on [2 KiB, 1 MiB]: most messages small, a few large; mean about 7 KiB. */
  const double alpha = 1.29, lo = 2048, hi = 1 << 20;
  const double tail = pow(lo / hi, alpha);
  unsigned long long messages = 0, with_attachment = 0, hist[5] = {0};
  int64_t when = 883612800 + (int64_t)below(86400 * 30);
  char from_addr[128], from_full[256], to_full[256], subject[256], date_de[128];

  while (mbox_bytes < target) {
    double size = lo * pow(1 - unit() * (1 - tail), -1 / alpha);
    size_t msg_size = (size_t)(size > hi ? hi : size);
    hist[msg_size < 4096 ? 0 : msg_size < 16384 ? 1 : msg_size < 65536 ? 2 : msg_size < 262144 ? 3 : 4]++;
    when += between(60, 7200);
    struct civil c = civil_from(when);
    const char *gn = PICK(given), *fn = PICK(family), *dom = PICK(domains);
    const char *tgn = PICK(given), *tfn = PICK(family), *tdom = PICK(domains);
    snprintf(from_addr, sizeof from_addr, "%c.%s@%s", gn[0], fn, dom);
    snprintf(from_full, sizeof from_full, "%s %s <%s>", gn, fn, from_addr);
    snprintf(to_full, sizeof to_full, "%s %s <%c.%s@%s>", tgn, tfn, tgn[0], tfn, tdom);
    size_t sl = (size_t)snprintf(subject, sizeof subject, "%s", chance(0.4) ? "Re: " : chance(0.1) ? "AW: " : "");
    for (unsigned i = 0, n = between(2, 7); i < n; i++)
      sl += (size_t)snprintf(subject + sl, sizeof subject - sl, "%s%s", i ? " " : "", PICK(words));
    snprintf(date_de, sizeof date_de, "%s, %d. %s %d %02d:%02d", day_de[c.wd], c.d, mon_de[c.m - 1], c.y, c.hh, c.mi);

    /* The body is shared by both formats; its size is what is left after a typical header block. */
    body_len = 0;
    size_t body_target = msg_size > 1400 ? msg_size - 1100 : 300;
    unsigned long long id = next64();
    int attach = msg_size > 24576 || chance(0.06);
    if (attach) {
      with_attachment++;
      const char *const *ft = PICK(filetypes);
      size_t text = between(300, 3000);
      if (text > body_target / 2) text = body_target / 2;
      puts_("This is a multi-part message in MIME format.\n\n");
      putf("--=_tv_%016llx\n", id);
      puts_("Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n\n");
      text_part(text, chance(0.1));
      putf("--=_tv_%016llx\n", id);
      putf("Content-Type: %s; name=\"Anlage-%u.%s\"\n", ft[0], below(100000), ft[1]);
      puts_("Content-Transfer-Encoding: base64\n");
      putf("Content-Disposition: attachment; filename=\"Anlage-%u.%s\"\n\n", below(100000), ft[1]);
      size_t before = body_len;
      base64_part(body_target > before + 100 ? body_target - before - 100 : 200);
      putf("\n--=_tv_%016llx--\n", id);
    } else {
      text_part(body_target, chance(0.1));
    }
    if (chance(0.5)) putf("-- \n%s %s\n%s\n", gn, fn, from_addr);

    /* From-line folder. */
    mbox_linef("From %s %s %s %2d %02d:%02d:%02d %d", from_addr, day_en[c.wd], mon_en[c.m - 1], c.d, c.hh, c.mi, c.ss, c.y);
    tolv_elm += 1;
    mbox_linef("Return-Path: <%s>", from_addr);
    for (unsigned i = 0, n = between(1, 4); i < n; i++) {
      mbox_linef("Received: from mx%u.%s (mx%u.%s [192.0.2.%u])", i, dom, i, dom, below(250) + 1);
      mbox_linef("\tby mail.%s (8.9.3/8.9.3) with ESMTP id %c%c%05u", tdom, 'A' + below(26), 'A' + below(26), below(100000));
      mbox_linef("\tfor <%c.%s@%s>; %s, %d %s %d %02d:%02d:%02d +0100", tgn[0], tfn, tdom, day_en[c.wd], c.d, mon_en[c.m - 1], c.y, c.hh, c.mi, c.ss);
    }
    mbox_linef("Message-ID: <%d%02d%02d%02d%02d%02d.%llx@%s>", c.y, c.m, c.d, c.hh, c.mi, c.ss, id & 0xffffffffffull, dom);
    mbox_linef("Date: %s, %d %s %d %02d:%02d:%02d +0100", day_en[c.wd], c.d, mon_en[c.m - 1], c.y, c.hh, c.mi, c.ss);
    mbox_linef("From: %s", from_full);
    mbox_linef("To: %s", to_full);
    mbox_linef("Subject: %s", subject);
    mbox_linef("X-Mailer: %s", PICK(mailers));
    mbox_linef("MIME-Version: 1.0");
    if (attach)
      mbox_linef("Content-Type: multipart/mixed; boundary=\"=_tv_%016llx\"", id);
    else
      mbox_linef("Content-Type: text/plain; charset=UTF-8");
    mbox_line("", 0);

    /* Exchange export: separator between messages, the four German header lines, then the body. */
    if (messages) {
      fwrite("----------\r\n", 1, 12, exch);
      exch_bytes += 12;
    }
    exch_header("Von: ", "From: ", from_full);
    exch_header("An: ", "To: ", to_full);
    exch_header("Betreff: ", "Subject: ", subject);
    exch_header("Gesendet: ", "Date: ", date_de);
    exch_line("", 0);

    for (size_t pos = 0; pos < body_len;) {
      char *nl = memchr(body + pos, '\n', body_len - pos);
      size_t n = (size_t)(nl - (body + pos));
      if (n == 76 && body[pos] != ' ' && !memchr(body + pos, ' ', n)) b64_lines++;
      mbox_line(body + pos, n);
      exch_line(body + pos, n);
      pos += n + 1;
    }
    mbox_line("", 0);
    messages++;
  }

  if (fclose(mbox) || fclose(exch)) { perror("write"); return 1; }
  fprintf(meta,
          "messages=%llu\nwith_attachment=%llu\nmbox_bytes=%llu\npreamble_bytes=%llu\nexchange_bytes=%llu\n"
          "floor_from_bytes=%llu\nfloor_exchange_bytes=%llu\ntolvane_elm_bytes=%llu\ntolvane_exchange_bytes=%llu\n"
          "long_lines=%llu\nbase64_lines=%llu\n"
          "size_under_4k=%llu\nsize_4k_16k=%llu\nsize_16k_64k=%llu\nsize_64k_256k=%llu\nsize_256k_1m=%llu\n",
          messages, with_attachment, mbox_bytes, preamble_bytes, exch_bytes, floor_from, floor_exch,
          tolv_elm, tolv_exch, long_lines, b64_lines, hist[0], hist[1], hist[2], hist[3], hist[4]);
  return fclose(meta) ? 1 : 0;
}
