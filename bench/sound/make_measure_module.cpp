// Writes the sound measurements' module (measure_module.h) to a file.
#include <cstdio>
#include <fstream>

#include "bench/sound/measure_module.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_measure_module OUT.rad\n");
    return 2;
  }
  const auto bytes = zl::sound::bench::MeasureModule();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_measure_module: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
