/* The start-up floor of export: a C program that does nothing but write a
 * given palette picture as a PNG with libpng. It reads the picture from a
 * raw file (a header line "WIDTH HEIGHT DEPTH COLOURS", then COLOURS x R G B
 * and the packed rows) and writes OUT.png.
 *
 *   png_floor RAW OUT.png
 */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: png_floor RAW OUT.png\n");
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  if (!in) return 1;
  unsigned width, height, depth, colours;
  if (fscanf(in, "%u %u %u %u", &width, &height, &depth, &colours) != 4 || fgetc(in) != '\n' || colours == 0 ||
      colours > 256 || depth == 0 || depth > 8 || width == 0 || height == 0) {
    fclose(in);
    return 1;
  }
  png_color palette[256];
  for (unsigned i = 0; i < colours; ++i) {
    unsigned char rgb[3];
    if (fread(rgb, 1, 3, in) != 3) return 1;
    palette[i].red = rgb[0];
    palette[i].green = rgb[1];
    palette[i].blue = rgb[2];
  }
  const size_t rowBytes = ((size_t)width * depth + 7) / 8;
  unsigned char* rows = malloc(rowBytes * height);
  if (!rows || fread(rows, 1, rowBytes * height, in) != rowBytes * height) return 1;
  fclose(in);

  FILE* out = fopen(argv[2], "wb");
  if (!out) return 1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) return 1;
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, (int)depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, (int)colours);
  png_write_info(png, info);
  for (unsigned y = 0; y < height; ++y) png_write_row(png, rows + rowBytes * y);
  png_write_end(png, NULL);
  png_destroy_write_struct(&png, &info);
  free(rows);
  return fclose(out) == 0 ? 0 : 1;
}
