// The embedded typeface: decoded from the Base64 constant generated at build time and
// registered with fontconfig for this process only.
//
// Fontconfig reads fonts from files, and registering a pattern that points at memory
// (FcFontSetAdd) crashes Pango 1.50, so the bytes go to an anonymous in-memory file
// (memfd) that stays open for the life of the process and is registered by its
// /proc/self/fd path. Nothing is written to disk and nothing is installed for the user.
#include <fontconfig/fontconfig.h>
#include <pango/pangofc-font.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "std/diag.h"
#include "window/gtk/shell_internal.h"

extern "C" {
extern const char penlark_embedded_font_base64[];
extern const size_t penlark_embedded_font_base64_len;
}

namespace penlark::gtk {

namespace {

int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool write_all(int fd, const unsigned char *p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Makes every pattern asking for the embedded family prefer the registered file, so that a
// copy of the same family installed on the system never takes its place. The file name is
// the strongest element of fontconfig's matching.
void prefer_registered_file(const std::string &family, const std::string &file) {
  std::string rules =
      "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\"><fontconfig>"
      "<match target=\"pattern\"><test name=\"family\" compare=\"eq\"><string>" +
      family + "</string></test><edit name=\"file\" mode=\"assign\" binding=\"strong\"><string>" + file +
      "</string></edit></match></fontconfig>";
  FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8 *>(rules.c_str()), FcTrue);
}

}  // namespace

std::optional<std::vector<unsigned char>> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      unsigned char c = static_cast<unsigned char>(text[i + k]);
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = base64_value(c);
      if (v[k] < 0) return std::nullopt;
    }
    unsigned bits = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    out.push_back(static_cast<unsigned char>(bits >> 16));
    if (pad < 2) out.push_back(static_cast<unsigned char>(bits >> 8));
    if (pad < 1) out.push_back(static_cast<unsigned char>(bits));
  }
  return out;
}

std::optional<Embedded_font> load_font_from_base64(std::string_view base64) {
  auto bytes = decode_base64(base64);
  if (!bytes || bytes->empty()) {
    diag_line("Failed to decode Base64 font data");
    return std::nullopt;
  }

  int fd = memfd_create("penlark-font", MFD_CLOEXEC);
  if (fd < 0 || !write_all(fd, bytes->data(), bytes->size())) {
    diag_line(std::string("Failed to create in-memory font file: ") + std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  std::string file = "/proc/self/fd/" + std::to_string(fd);
  auto path = reinterpret_cast<const FcChar8 *>(file.c_str());

  int count = 0;
  FcPattern *face = FcFreeTypeQuery(path, 0, nullptr, &count);
  if (!face) {
    diag_line("Failed to register font: fontconfig cannot read the font data");
    ::close(fd);
    return std::nullopt;
  }
  if (!FcConfigAppFontAddFile(nullptr, path)) {
    diag_line("Failed to register font: FcConfigAppFontAddFile refused " + file);
    FcPatternDestroy(face);
    ::close(fd);
    return std::nullopt;
  }

  FcChar8 *family = nullptr;
  FcValue weight;
  if (FcPatternGetString(face, FC_FAMILY, 0, &family) != FcResultMatch || !family || !*family) {
    diag_line("Failed to get font name");
    FcPatternDestroy(face);
    return std::nullopt;  // registered already: the file stays open
  }
  Embedded_font font;
  font.family = reinterpret_cast<const char *>(family);
  font.weight = 400;
  if (FcPatternGet(face, FC_WEIGHT, 0, &weight) == FcResultMatch) {
    double w = weight.type == FcTypeInteger ? weight.u.i : weight.type == FcTypeDouble ? weight.u.d : FC_WEIGHT_REGULAR;
    font.weight = FcWeightToOpenType(static_cast<int>(w));
  }
  font.file = file;
  FcPatternDestroy(face);
  prefer_registered_file(font.family, font.file);

  // The font must now resolve to the registered file.
  PangoFontDescription *desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.family.c_str());
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(font.weight));
  pango_font_description_set_absolute_size(desc, 15 * PANGO_SCALE);
  PangoContext *ctx = typesetting_context();
  PangoFont *loaded = pango_font_map_load_font(pango_context_get_font_map(ctx), ctx, desc);
  pango_font_description_free(desc);
  bool resolved = false;
  if (loaded && PANGO_IS_FC_FONT(loaded)) {
    FcChar8 *loaded_file = nullptr;
    FcPattern *pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(loaded));
    resolved = pattern && FcPatternGetString(pattern, FC_FILE, 0, &loaded_file) == FcResultMatch &&
               font.file == reinterpret_cast<const char *>(loaded_file);
  }
  if (loaded) g_object_unref(loaded);
  if (!resolved) {
    diag_line("Failed to create Pango font");
    return std::nullopt;
  }
  return font;
}

const Embedded_font &embedded_font() {
  static const Embedded_font font = [] {
    auto loaded =
        load_font_from_base64(std::string_view(penlark_embedded_font_base64, penlark_embedded_font_base64_len));
    if (!loaded) {
      std::fputs("penlark: fatal error: the embedded font could not be loaded\n", stderr);
      std::fflush(stdout);
      std::abort();
    }
    return *loaded;
  }();
  return font;
}

}  // namespace penlark::gtk
