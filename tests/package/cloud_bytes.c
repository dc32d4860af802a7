// SPDX-License-Identifier: MIT
/* Writes the three cloud pictures that `clouds --export-clouds DIR --seed
 * SEED --cloud-size SIZE --seamless` makes, as raw RGBA files cloud-0.rgba ..
 * cloud-2.rgba in the current folder, through the C interface of the
 * installed library: picture i has mode i and the seed derived from SEED for
 * index i, the other parameters their defaults. Built by the package tests
 * with pkg-config against the unpacked development package.
 * Usage: cloud_bytes SIZE SEED */
#include <cloudgen/cloudgen.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: cloud_bytes SIZE SEED\n");
    return 2;
  }
  cloudgen_params params;
  cloudgen_params_init(&params);
  params.size = (int32_t)strtol(argv[1], NULL, 10);
  params.seamless = 1;
  const uint32_t seed = (uint32_t)strtoul(argv[2], NULL, 10);
  const size_t bytes = cloudgen_bytes_for(params.size);
  uint8_t* rgba = malloc(bytes ? bytes : 1);
  if (!rgba) return 1;
  for (int32_t i = 0; i < 3; ++i) {
    params.mode = i;
    params.seed = cloudgen_derived_seed(seed, i);
    const cloudgen_status rc = cloudgen_generate(&params, rgba, bytes);
    if (rc != CLOUDGEN_OK) {
      fprintf(stderr, "cloudgen_generate: %s\n", cloudgen_status_text(rc));
      free(rgba);
      return 1;
    }
    char name[32];
    snprintf(name, sizeof name, "cloud-%d.rgba", (int)i);
    FILE* out = fopen(name, "wb");
    if (!out || fwrite(rgba, 1, bytes, out) != bytes || fclose(out) != 0) {
      fprintf(stderr, "cannot write %s\n", name);
      free(rgba);
      return 1;
    }
  }
  free(rgba);
  return 0;
}
