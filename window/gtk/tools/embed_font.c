/* Build-time generator: writes a C file defining the font as one standard Base64 string
 * constant, penlark_embedded_font_base64, and its length. Usage: embed_font FONT OUT.c */
#include <stdio.h>
#include <stdlib.h>

static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s FONT OUT.c\n", argv[0]);
    return 2;
  }
  FILE *in = fopen(argv[1], "rb");
  if (!in) {
    perror(argv[1]);
    return 1;
  }
  size_t cap = 1 << 20, len = 0;
  unsigned char *buf = malloc(cap);
  size_t n;
  while (buf && (n = fread(buf + len, 1, cap - len, in)) > 0) {
    len += n;
    if (len == cap) buf = realloc(buf, cap *= 2);
  }
  fclose(in);
  if (!buf || len == 0) {
    fprintf(stderr, "%s: empty or unreadable\n", argv[1]);
    return 1;
  }
  FILE *out = fopen(argv[2], "w");
  if (!out) {
    perror(argv[2]);
    return 1;
  }
  fprintf(out, "/* Generated from %s at build time. Do not edit. */\n#include <stddef.h>\n", argv[1]);
  fprintf(out, "const char penlark_embedded_font_base64[] =\n\"");
  size_t written = 0, col = 0;
  for (size_t i = 0; i < len; i += 3) {
    unsigned v = (unsigned)buf[i] << 16;
    if (i + 1 < len) v |= (unsigned)buf[i + 1] << 8;
    if (i + 2 < len) v |= buf[i + 2];
    char q[4] = {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], i + 1 < len ? alphabet[(v >> 6) & 63] : '=',
                 i + 2 < len ? alphabet[v & 63] : '='};
    fwrite(q, 1, 4, out);
    written += 4;
    col += 4;
    if (col >= 96 && i + 3 < len) {
      fputs("\"\n\"", out);
      col = 0;
    }
  }
  fprintf(out, "\";\nconst size_t penlark_embedded_font_base64_len = %zu;\n", written);
  free(buf);
  return fclose(out) == 0 ? 0 : 1;
}
