/* Renders the scalable icon to a square PNG of the given size, at build time:
 *   penlark_render_icon icon.svg size out.png */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s icon.svg size out.png\n", argv[0]);
    return 2;
  }
  int size = atoi(argv[2]);
  GError *error = NULL;
  GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error);
  if (!pixbuf) {
    fprintf(stderr, "%s: cannot render %s: %s (is the SVG loader, librsvg2-common, installed?)\n", argv[0], argv[1],
            error->message);
    return 1;
  }
  if (!gdk_pixbuf_save(pixbuf, argv[3], "png", &error, NULL)) {
    fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[3], error->message);
    return 1;
  }
  g_object_unref(pixbuf);
  return 0;
}
