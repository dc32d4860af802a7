// SPDX-License-Identifier: MIT
/* The cloud generator from C: one call fills a buffer of ours with a cloud
 * picture's RGBA texels, and this program writes its colour channels as a
 * binary PPM file. A bad argument comes back as an error code with a text.
 * Builds on cloudgen.h only (link -lcloudgen, or pkg-config cloudgen).
 *
 *   cloud_example_c [FILE.ppm [SIZE [SEED [MODE]]]]    (cloud.ppm 256 1 0) */
#include <cloudgen/cloudgen.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  const char* file = argc > 1 ? argv[1] : "cloud.ppm";
  cloudgen_params params;
  cloudgen_params_init(&params); /* 256 x 256, roughness 8, grey 150, CLOUDGEN_MODE_DENSE_BANKS */
  params.seed = 1;
  if (argc > 2) params.size = (int32_t)strtol(argv[2], NULL, 10);
  if (argc > 3) params.seed = (uint32_t)strtoul(argv[3], NULL, 10);
  if (argc > 4) params.mode = (int32_t)strtol(argv[4], NULL, 10);

  /* 0 for a size out of range: the generator then says what is wrong. */
  const size_t bytes = cloudgen_bytes_for(params.size);
  uint8_t* rgba = malloc(bytes ? bytes : 1);
  if (!rgba) {
    fprintf(stderr, "cloud_example_c: out of memory\n");
    return 1;
  }
  const cloudgen_status status = cloudgen_generate(&params, rgba, bytes);
  if (status != CLOUDGEN_OK) {
    fprintf(stderr, "cloud_example_c: %s\n", cloudgen_status_text(status));
    free(rgba);
    return 2;
  }

  FILE* out = fopen(file, "wb");
  if (!out) {
    perror(file);
    free(rgba);
    return 1;
  }
  fprintf(out, "P6\n%d %d\n255\n", (int)params.size, (int)params.size);
  for (size_t texel = 0; texel < bytes; texel += 4) fwrite(rgba + texel, 1, 3, out);
  free(rgba);
  if (fclose(out) != 0) {
    perror(file);
    return 1;
  }
  printf("%s: %d x %d clouds, seed %u, mode %d\n", file, (int)params.size, (int)params.size, (unsigned)params.seed,
         (int)params.mode);
  return 0;
}
