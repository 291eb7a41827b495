// Build-time converter: reads gzip-compressed PSF1 console fonts and writes a C++ source
// with the first 256 glyphs of each as a table, so the program reads no font file when
// it runs. Usage: psf2cpp OUT.cpp NAME HEIGHT FONT.psf.gz [NAME HEIGHT FONT.psf.gz ...]
#include <zlib.h>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || (argc - 2) % 3 != 0) {
    std::fprintf(stderr, "usage: psf2cpp OUT.cpp NAME HEIGHT FONT.psf.gz ...\n");
    return 2;
  }
  std::string text = "// Generated at build time from console fonts; do not edit.\n#include \"pc/bios/rom_font.h\"\n\nnamespace pc {\n";
  for (int a = 2; a < argc; a += 3) {
    const std::string name = argv[a];
    const int height = std::atoi(argv[a + 1]);
    std::vector<unsigned char> psf;
    if (!ReadGzip(argv[a + 2], psf)) {
      std::fprintf(stderr, "psf2cpp: cannot read %s\n", argv[a + 2]);
      return 1;
    }
    // PSF1: magic 36h 04h, mode, bytes per glyph; then the glyphs.
    if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04 || psf[3] != height ||
        psf.size() < 4u + 256u * static_cast<unsigned>(height)) {
      std::fprintf(stderr, "psf2cpp: %s is not a %d-line PSF1 font\n", argv[a + 2], height);
      return 1;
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
