// Build-time converter: reads gzip-compressed PSF1 console fonts and writes a C++ source
// with the first 256 glyphs of each as a table, so the program reads no font file when
// it runs. Usage: psf2cpp OUT.cpp NAME HEIGHT FONT.psf.gz [+XX=OTHER.psf.gz:YY ...] [NAME ...]
// A +XX=OTHER.psf.gz:YY after a font puts OTHER's glyph YYh (hex) in place of its glyph
// XXh: a font that differs from the code page wanted in a few glyphs, mended from one
// that has them.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool ReadGzip(const char* path, std::vector<unsigned char>& out) {
  gzFile f = gzopen(path, "rb");
  if (f == nullptr) return false;
  unsigned char buf[4096];
  int n = 0;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  gzclose(f);
  return n == 0;
}


// PSF1: magic 36h 04h, mode, bytes per glyph; then the glyphs.
bool ReadFont(const char* path, int height, std::vector<unsigned char>& psf) {
  if (!ReadGzip(path, psf)) {
    std::fprintf(stderr, "psf2cpp: cannot read %s\n", path);
    return false;
  }
  if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04 || psf[3] != height ||
      psf.size() < 4u + 256u * static_cast<unsigned>(height)) {
    std::fprintf(stderr, "psf2cpp: %s is not a %d-line PSF1 font\n", path, height);
    return false;
  }
  return true;
}

// "+9b=cp850-8x8.psf.gz:bd" into the font's glyphs.
bool Patch(const std::string& patch, int height, std::vector<unsigned char>& psf) {
  const size_t eq = patch.find('=');
  const size_t colon = patch.rfind(':');
  if (eq == std::string::npos || colon == std::string::npos || colon < eq) {
    std::fprintf(stderr, "psf2cpp: a patch is +XX=FONT:YY, not %s\n", patch.c_str());
    return false;
  }
  const unsigned long to = std::strtoul(patch.substr(1, eq - 1).c_str(), nullptr, 16);
  const unsigned long from = std::strtoul(patch.substr(colon + 1).c_str(), nullptr, 16);
  std::vector<unsigned char> other;
  if (to > 255 || from > 255 || !ReadFont(patch.substr(eq + 1, colon - eq - 1).c_str(), height, other)) return false;
  const size_t h = static_cast<size_t>(height);
  std::copy_n(other.begin() + static_cast<std::ptrdiff_t>(4 + from * h), h,
              psf.begin() + static_cast<std::ptrdiff_t>(4 + to * h));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: psf2cpp OUT.cpp NAME HEIGHT FONT.psf.gz [+XX=OTHER.psf.gz:YY ...] ...\n");
    return 2;
  }
  std::string text = "// Generated at build time from console fonts; do not edit.\n#include \"pc/bios/rom_font.h\"\n\nnamespace pc {\n";
  for (int a = 2; a < argc;) {
    if (a + 3 > argc) {
      std::fprintf(stderr, "psf2cpp: %s needs a height and a font\n", argv[a]);
      return 2;
    }
    const std::string name = argv[a];
    const int height = std::atoi(argv[a + 1]);
    std::vector<unsigned char> psf;
    if (!ReadFont(argv[a + 2], height, psf)) return 1;
    for (a += 3; a < argc && argv[a][0] == '+'; ++a) {
      if (!Patch(argv[a], height, psf)) return 1;
    }
    text += "\nconst std::array<uint8_t, 256 * " + std::to_string(height) + "> " + name + " = {\n";
    for (int g = 0; g < 256; ++g) {
      text += "   ";
      for (int r = 0; r < height; ++r) {
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02x,", psf[4 + g * height + r]);
        text += hex;
      }
      text += "\n";
    }
    text += "};\n";
  }
  text += "\n}  // namespace pc\n";
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr || std::fputs(text.c_str(), out) < 0 || std::fclose(out) != 0) {
    std::fprintf(stderr, "psf2cpp: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
