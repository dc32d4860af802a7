// SPDX-License-Identifier: MIT
/* A consumer of the installed C interface, built through pkg-config alone:
 * writes the demo's three clouds of one seed (picture i: mode i, seed
 * cloudgen_derived_seed(seed, i)) as raw RGBA
 * files, OUT/cloud-0.rgba .. cloud-2.rgba, after checking that every bad
 * argument comes back as its error code and leaves the buffer untouched.
 * The words after SIZE give the look, as for the C++ consumer.
 * Builds on <cloudgen/cloudgen.h> only.
 *
 *   consumer_c OUT SEED SIZE [seamless] [roughness=X] [color=RRGGBB] [coverage=X]
 *              [sharpness=X] [straight] [rules=N] [cloud_scale=X] [detail=X] [shape_time=X]
 *              (coverage or sharpness: the cover curve) */
#include <cloudgen/cloudgen.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Runs two self-checks against the library and then makes the pictures, with this counter tying
// the parts together. A failed check adds to it and lets the run go on, so one run can report
// several problems, and main turns a nonzero count into exit status 1 only after the pictures are
// written. The checks work on their own buffers and records; nothing but the counter passes from
// them to the picture loop.
static int faults = 0;

// Enumerators rather than const ints, because in C only these are constant expressions that can
// size ordinary arrays. The probe picture takes 16 * 16 * 4 = 1024 bytes.
enum { PROBE_SIZE = 16, PROBE_BYTES = PROBE_SIZE * PROBE_SIZE * 4 };

// Copies the buffer, makes the call, then compares both the returned code and the bytes. A wrong
// code and a changed buffer count as separate faults. The copy holds PROBE_BYTES + 8 bytes, so
// bytes must not exceed that; a null buffer skips both the copy and the comparison.
static void expect_code(const char* what, const cloudgen_params* p, uint8_t* buffer, size_t bytes,
                        cloudgen_status code) {
  uint8_t before[PROBE_BYTES + 8];
  if (buffer) memcpy(before, buffer, bytes);
  const cloudgen_status got = cloudgen_generate(p, buffer, bytes);
  if (got != code) {
    fprintf(stderr, "consumer_c: %s gave %d (%s), not %d\n", what, (int)got, cloudgen_status_text(got), (int)code);
    ++faults;
  }
  if (buffer && memcmp(before, buffer, bytes) != 0) {
    fprintf(stderr, "consumer_c: %s wrote into the buffer\n", what);
    ++faults;
  }
}

// Each case restarts from the good record and spoils it in one respect, so the expected code can
// come only from that change. The buffer is 8 bytes longer than the picture needs, which rules out
// a size complaint in the parameter cases and leaves a marked tail for the overrun check.
static void check_bad_arguments(void) {
  uint8_t buffer[PROBE_BYTES + 8];
  memset(buffer, 0xA5, sizeof buffer);
  cloudgen_params good;
  cloudgen_params_init(&good);
  good.size = PROBE_SIZE;
  cloudgen_params p;

  p = good;
  p.size = 1;
  expect_code("size 1", &p, buffer, sizeof buffer, CLOUDGEN_BAD_SIZE);
  p = good;
  p.size = -4;
  expect_code("size -4", &p, buffer, sizeof buffer, CLOUDGEN_BAD_SIZE);
  p = good;
  p.size = 8193;
  expect_code("size 8193", &p, buffer, sizeof buffer, CLOUDGEN_BAD_SIZE);
  p = good;
  p.mode = 3;
  expect_code("mode 3", &p, buffer, sizeof buffer, CLOUDGEN_BAD_MODE);
  p = good;
  p.mode = -1;
  expect_code("mode -1", &p, buffer, sizeof buffer, CLOUDGEN_BAD_MODE);
  p = good;
  p.r = 256;
  expect_code("red 256", &p, buffer, sizeof buffer, CLOUDGEN_BAD_COLOR);
  p = good;
  p.b = -1;
  expect_code("blue -1", &p, buffer, sizeof buffer, CLOUDGEN_BAD_COLOR);
  p = good;
  p.roughness = NAN;
  expect_code("roughness NaN", &p, buffer, sizeof buffer, CLOUDGEN_BAD_ROUGHNESS);
  p = good;
  p.roughness = 2e6f;
  expect_code("roughness 2e6", &p, buffer, sizeof buffer, CLOUDGEN_BAD_ROUGHNESS);
  p = good;
  p.cover_curve = 1;
  p.coverage = -0.5f;
  expect_code("coverage -0.5", &p, buffer, sizeof buffer, CLOUDGEN_BAD_CURVE);
  p = good;
  p.cover_curve = 1;
  p.sharpness = 1.01f;
  expect_code("sharpness 1.01", &p, buffer, sizeof buffer, CLOUDGEN_BAD_CURVE);
  // Back to the good record here, since p still carries the bad sharpness; now only the buffer
  // argument is wrong.
  expect_code("a buffer one byte short", &good, buffer, PROBE_BYTES - 1, CLOUDGEN_BAD_BUFFER);
  expect_code("no buffer", &good, NULL, PROBE_BYTES, CLOUDGEN_BAD_BUFFER);
  // Missing parameters share the buffer's error code; there is no separate one for them.
  expect_code("no parameters", NULL, buffer, sizeof buffer, CLOUDGEN_BAD_BUFFER);

  /* A good call writes the picture and not a byte past it. */
  if (cloudgen_generate(&good, buffer, sizeof buffer) != CLOUDGEN_OK) ++faults;
  // Bytes 1024 to 1031 still hold the 0xA5 fill unless the call ran past the picture. The first
  // changed byte is enough to report.
  for (size_t i = PROBE_BYTES; i < sizeof buffer; ++i)
    if (buffer[i] != 0xA5) {
      fprintf(stderr, "consumer_c: byte %zu past the picture was written\n", i);
      ++faults;
      break;
    }
  // A size outside the accepted range needs 0 bytes, which is how a caller can tell it from a real
  // one.
  if (cloudgen_bytes_for(1) != 0 || cloudgen_bytes_for(PROBE_SIZE) != PROBE_BYTES) ++faults;
  if (cloudgen_interface_version() != CLOUDGEN_INTERFACE_VERSION) ++faults;
  if (strcmp(cloudgen_version(), CLOUDGEN_VERSION_STRING) != 0) {
    fprintf(stderr, "consumer_c: library %s, header %s\n", cloudgen_version(), CLOUDGEN_VERSION_STRING);
    ++faults;
  }
  /* A record whose struct_size was never set (zeroed memory) is refused. */
  cloudgen_params unset;
  // Zeroing also leaves rules at 0, which is an error of its own below, so this case also pins
  // that struct_size is reported ahead of it.
  memset(&unset, 0, sizeof unset);
  unset.size = PROBE_SIZE;
  expect_code("struct_size 0", &unset, buffer, sizeof buffer, CLOUDGEN_BAD_STRUCT_SIZE);
  p = good;
  p.rules = 0;
  expect_code("rules 0", &p, buffer, sizeof buffer, CLOUDGEN_BAD_RULES);
  p = good;
  p.cloud_scale = 3.0f;
  expect_code("cloud_scale 3", &p, buffer, sizeof buffer, CLOUDGEN_BAD_SHAPE);
  p = good;
  p.detail = NAN;
  expect_code("detail NaN", &p, buffer, sizeof buffer, CLOUDGEN_BAD_SHAPE);
  p = good;
  p.shape_time = INFINITY;
  expect_code("shape_time inf", &p, buffer, sizeof buffer, CLOUDGEN_BAD_TIME);
  if (cloudgen_normal_map(&good, NAN, buffer, sizeof buffer) != CLOUDGEN_BAD_STRENGTH) ++faults;
  /* The normal map of a flat sky faces straight out. */
  p = good;
  // Zero coverage leaves no cloud and so no slope, even at strength 8. The normal (0, 0, 1) is
  // stored as 128, 128, 255 with opaque alpha; only the first pixel is looked at.
  p.cover_curve = 1;
  p.coverage = 0.0f;
  if (cloudgen_normal_map(&p, 8.0f, buffer, sizeof buffer) != CLOUDGEN_OK || buffer[0] != 128 || buffer[1] != 128 ||
      buffer[2] != 255 || buffer[3] != 255) {
    fprintf(stderr, "consumer_c: the normal map of a clear sky is not flat\n");
    ++faults;
  }
}

/* The look the words give; 0 for a word it does not know. */
static int read_look(char** words, int count, cloudgen_params* p) {
  for (int k = 0; k < count; ++k) {
    const char* word = words[k];
    const char* eq = strchr(word, '=');
    const char* value = eq ? eq + 1 : "";
    const size_t key = eq ? (size_t)(eq - word) : strlen(word);
    if (key == 8 && strncmp(word, "seamless", key) == 0) {
      p->seamless = 1;
    } else if (key == 8 && strncmp(word, "straight", key) == 0) {
      p->straight_alpha = 1;
    } else if (key == 9 && strncmp(word, "roughness", key) == 0) {
      p->roughness = strtof(value, NULL);
    } else if (key == 8 && strncmp(word, "coverage", key) == 0) {
      // Either curve word switches the curve on, and the one not given keeps its value from
      // cloudgen_params_init.
      p->cover_curve = 1;
      p->coverage = strtof(value, NULL);
    } else if (key == 9 && strncmp(word, "sharpness", key) == 0) {
      p->cover_curve = 1;
      p->sharpness = strtof(value, NULL);
    } else if (key == 5 && strncmp(word, "rules", key) == 0) {
      p->rules = (int32_t)strtol(value, NULL, 10);
    } else if (key == 11 && strncmp(word, "cloud_scale", key) == 0) {
      p->cloud_scale = strtof(value, NULL);
    } else if (key == 6 && strncmp(word, "detail", key) == 0) {
      p->detail = strtof(value, NULL);
    } else if (key == 10 && strncmp(word, "shape_time", key) == 0) {
      p->shape_time = strtof(value, NULL);
    } else if (key == 5 && strncmp(word, "color", key) == 0) {
      // Read as one hexadecimal number: FF8000 gives red 255, green 128, blue 0.
      const unsigned long rgb = strtoul(value, NULL, 16);
      p->r = (int32_t)(rgb >> 16 & 0xFF);
      p->g = (int32_t)(rgb >> 8 & 0xFF);
      p->b = (int32_t)(rgb & 0xFF);
    } else {
      fprintf(stderr, "consumer_c: unknown word %s\n", word);
      return 0;
    }
  }
  return 1;
}

/* FNV-1a over 16-bit values as little-endian words. */
static uint64_t fnv1a(const uint16_t* values, size_t count) {
  uint64_t h = 0xcbf29ce484222325u;
  for (size_t i = 0; i < count; ++i) {
    h = (h ^ (values[i] & 0xFFu)) * 0x100000001b3u;
    h = (h ^ (values[i] >> 8)) * 0x100000001b3u;
  }
  return h;
}

/* The two density fields that the C++ and Python tests pin too, at 16 bits
 * and as floats (the 16-bit values / 65535), and a count one value short. */
static void check_density_fields(void) {
  // Room for the larger field, 100 * 100 values; the 64 * 64 one uses the first 4096.
  enum { MOST = 100 * 100 };
  static uint16_t fine[MOST];
  static float field[MOST];
  cloudgen_params p;
  cloudgen_params_init(&p);
  p.size = 64;
  p.mode = CLOUDGEN_MODE_BROKEN_PUFFS;
  p.seed = 3;
  p.seamless = 1;
  cloudgen_params q;
  cloudgen_params_init(&q);
  q.size = 100;
  q.mode = CLOUDGEN_MODE_SOFT_HAZE;
  q.seed = 8;
  q.cover_curve = 1;
  q.coverage = 0.4f;
  const struct {
    const cloudgen_params* params;
    uint64_t hash;
  } fields[] = {{&p, 0xa0d0b9e8f9f1dd0cu}, {&q, 0xf79c262e528cd064u}};
  for (int f = 0; f < 2; ++f) {
    const size_t count = (size_t)fields[f].params->size * (size_t)fields[f].params->size;
    // The hash covers every value, so any change in the generator's output for these parameters
    // shows here. This call also fills fine, which the float comparison below relies on.
    if (cloudgen_generate_density16(fields[f].params, fine, count) != CLOUDGEN_OK ||
        fnv1a(fine, count) != fields[f].hash) {
      fprintf(stderr, "consumer_c: density field %d is not the pinned one\n", f);
      ++faults;
    }
    if (cloudgen_generate_density_float(fields[f].params, field, count) != CLOUDGEN_OK) ++faults;
    for (size_t i = 0; i < count; ++i)
      if (field[i] != (float)fine[i] / 65535.0f) {
        fprintf(stderr, "consumer_c: density float %d differs at %zu\n", f, i);
        ++faults;
        break;
      }
    // The array itself is large enough; only the stated count is short, and the call must go by
    // that.
    if (cloudgen_generate_density16(fields[f].params, fine, count - 1) != CLOUDGEN_BAD_BUFFER) ++faults;
  }
}

// Exits with 2 for too few arguments or an unknown look word, 1 for a picture that could not be
// made or written or for any failed check, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: consumer_c OUT SEED SIZE [LOOK...]\n");
    return 2;
  }
  check_bad_arguments();
  check_density_fields();
  const uint32_t seed = (uint32_t)strtoul(argv[2], NULL, 10);
  for (int32_t i = 0; i < 3; ++i) {
    cloudgen_params p;
    cloudgen_params_init(&p);
    // The record is built afresh for each picture, and size, mode and seed are set after the look.
    if (!read_look(argv + 4, argc - 4, &p)) return 2;
    p.size = (int32_t)atoi(argv[3]);
    p.mode = i;
    p.seed = cloudgen_derived_seed(seed, i);
    const size_t bytes = cloudgen_bytes_for(p.size);
    uint8_t* rgba = malloc(bytes);
    if (!rgba || cloudgen_generate(&p, rgba, bytes) != CLOUDGEN_OK) {
      fprintf(stderr, "consumer_c: picture %d not made\n", (int)i);
      return 1;
    }
    char name[4096];
    snprintf(name, sizeof name, "%s/cloud-%d.rgba", argv[1], (int)i);
    FILE* out = fopen(name, "wb");
    int written = out && fwrite(rgba, 1, bytes, out) == bytes;
    // Output is buffered, so a full disk may show only when fclose flushes it; a failed close
    // therefore counts as a failed write.
    if (out && fclose(out) != 0) written = 0;
    free(rgba);
    if (!written) {
      perror(name);
      return 1;
    }
  }
  return faults == 0 ? 0 : 1;
}
