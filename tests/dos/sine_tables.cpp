// The scroller's two sine tables as the native build makes them (InitScroller), written in
// SINETAB.COM's layout: WaveA then WaveB, little-endian 16-bit words. The DOSBox check
// compares the two files entry for entry.
#include <cstdio>

#include "intro/effects/sine_scroller.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dos_sine_tables FILE\n");
    return 2;
  }
  InitScroller();
  FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = true;
  const auto put = [&](int16_t v) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(v & 0xFF),
                                    static_cast<unsigned char>((static_cast<unsigned>(v) >> 8) & 0xFF)};
    ok = ok && std::fwrite(bytes, 1, 2, f) == 2;
  };
  for (int16_t v : WaveA) put(v);
  for (int16_t v : WaveB) put(v);
  ok = std::fclose(f) == 0 && ok;
  return ok ? 0 : 1;
}
