// SPDX-License-Identifier: MIT
/* cloudgen: cloud pictures made by midpoint displacement, for C and for any
 * language that calls C. The generator fills a caller's buffer with RGBA
 * texels and answers a bad argument with an error code; it never ends the
 * process and keeps no state, so calls may run on any threads at once.
 * cloudgen.hpp is the C++ interface over the same generator. Builds on the C
 * standard headers only.
 *
 *   cloudgen_params p;
 *   cloudgen_params_init(&p);            // the defaults, and p.struct_size
 *   p.size = 512;
 *   p.mode = CLOUDGEN_MODE_BROKEN_PUFFS;
 *   size_t bytes = cloudgen_bytes_for(p.size);
 *   uint8_t* rgba = malloc(bytes);
 *   cloudgen_status s = cloudgen_generate(&p, rgba, bytes);
 *   if (s != CLOUDGEN_OK) puts(cloudgen_status_text(s));
 *
 *   // The density alone, finer than the alpha's 256 steps:
 *   uint16_t* fine = malloc(sizeof *fine * p.size * p.size);
 *   s = cloudgen_generate_density16(&p, fine, (size_t)p.size * p.size);
 *
 * The parameter record carries its own size: a program built against an older
 * cloudgen.h passes the smaller record it knows, and the library takes the
 * defaults for every field past it, so fields are added without a new
 * soname. */
#ifndef CLOUDGEN_CLOUDGEN_H
#define CLOUDGEN_CLOUDGEN_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define CLOUDGEN_API __attribute__((visibility("default")))
#else
#define CLOUDGEN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version, which is the clouds program's. */
#define CLOUDGEN_VERSION_MAJOR 2
#define CLOUDGEN_VERSION_MINOR 0
#define CLOUDGEN_VERSION_PATCH 0
#define CLOUDGEN_VERSION_STRING "2.0.0"
/* The interface version: the shared library's SONAME carries it
 * (libcloudgen.so.2), and it changes whenever a program built against an
 * older one could no longer run with this one. */
#define CLOUDGEN_INTERFACE_VERSION 2

/* Texels along each side of a picture. */
#define CLOUDGEN_MIN_SIZE 2
#define CLOUDGEN_MAX_SIZE 8192
/* The largest roughness (strength of the noise), either way. */
#define CLOUDGEN_MAX_ROUGHNESS 1.0e6f
/* cloudgen_params.cloud_scale: a power of two from 1 up to MAX and to a
 * quarter of the size, or MIN (0.5, clouds twice as large) at sizes 1024,
 * 2048, 4096 and 8192; cloudgen_params.detail: from MIN to MAX. */
#define CLOUDGEN_MAX_CLOUD_SCALE 64.0f
#define CLOUDGEN_MIN_CLOUD_SCALE 0.5f
#define CLOUDGEN_MIN_DETAIL 0.0f
#define CLOUDGEN_MAX_DETAIL 2.0f
/* The largest strength of a normal map's slopes, either way. */
#define CLOUDGEN_MAX_NORMAL_STRENGTH 1.0e6f
/* The rules a picture is made by (cloudgen_params.rules): this version's, or
 * those of 1.1.0 (its coverage and its seamless heights), for its pictures. */
#define CLOUDGEN_RULES_1_1 1
#define CLOUDGEN_RULES_CURRENT 2

/* What a call gives back: CLOUDGEN_OK, or which argument was wrong. */
typedef enum cloudgen_status {
  CLOUDGEN_OK = 0,
  CLOUDGEN_BAD_SIZE = 1, /* size outside CLOUDGEN_MIN_SIZE..CLOUDGEN_MAX_SIZE */
  CLOUDGEN_BAD_MODE = 2, /* mode not one of cloudgen_mode */
  CLOUDGEN_BAD_COLOR = 3, /* r, g or b outside 0..255 */
  CLOUDGEN_BAD_ROUGHNESS = 4, /* roughness not finite or past CLOUDGEN_MAX_ROUGHNESS */
  CLOUDGEN_BAD_BUFFER = 5, /* no parameters, no buffer, or a buffer too small */
  CLOUDGEN_BAD_CURVE = 6, /* with the cover curve: coverage or sharpness outside 0..1 */
  CLOUDGEN_NO_MEMORY = 7, /* the working storage could not be had */
  CLOUDGEN_INTERNAL_ERROR = 8, /* a fault of the generator itself */
  CLOUDGEN_BAD_STRUCT_SIZE = 9, /* struct_size too small for the first fields, or
                                   larger than this library's record with
                                   non-zero bytes past it (fields it does not know) */
  CLOUDGEN_BAD_RULES = 10, /* rules neither CLOUDGEN_RULES_1_1 nor CLOUDGEN_RULES_CURRENT */
  CLOUDGEN_BAD_SHAPE = 11, /* cloud_scale or detail outside its range */
  CLOUDGEN_BAD_TIME = 12, /* shape_time not finite */
  CLOUDGEN_BAD_STRENGTH = 13 /* a normal map's strength not finite or past
                                CLOUDGEN_MAX_NORMAL_STRENGTH */
} cloudgen_status;

/* The three kinds of cloud, named by how they look. */
typedef enum cloudgen_mode {
  CLOUDGEN_MODE_DENSE_BANKS = 0, /* dense banks of fine-grained cloud in diagonal drifts */
  CLOUDGEN_MODE_BROKEN_PUFFS = 1, /* broken, lumpy puffs with clear sky between */
  CLOUDGEN_MODE_SOFT_HAZE = 2 /* a soft, smooth haze with blurred edges */
} cloudgen_mode;

/* The parameter record. Made by cloudgen_params_init, which sets struct_size
 * to the record's size as the caller was built: a library that knows more
 * fields takes the defaults for those a record lacks, so that later fields
 * need no new soname. */
typedef struct cloudgen_params {
  size_t struct_size; /* sizeof(cloudgen_params) as the caller was built; cloudgen_params_init sets it */
  int32_t size; /* texels along each side */
  float roughness; /* strength of the noise (the program's --roughness) */
  int32_t r, g, b; /* colour of the densest cloud (height 255) */
  int32_t mode; /* a cloudgen_mode */
  uint32_t seed; /* the random generator's seed */
  int32_t seamless; /* non-zero: the picture tiles with no seam */
  /* The cover curve (off unless cover_curve is non-zero): a height h becomes
   * the density 255 * (1 - sharpness^v), rounded and at least 1, where
   * v = h + 1 - T > 0, and 0 (clear sky) where v <= 0; T is the picture's
   * threshold that makes the share of texels with any cloud come nearest
   * coverage (under CLOUDGEN_RULES_1_1, T = 256 * (1 - coverage)). */
  int32_t cover_curve;
  float coverage; /* share of the texels with density > 0, 0..1 */
  float sharpness; /* softness of the clouds' edges, 0 (hard)..1 */
  int32_t straight_alpha; /* non-zero: every texel's colour is the full one, only alpha carries density */
  int32_t rules; /* CLOUDGEN_RULES_CURRENT, or CLOUDGEN_RULES_1_1 for 1.1.0's pictures */
  float cloud_scale; /* 1, or 2, 4, ...: clouds that many times smaller;
                      * 0.5 (from size 1024 on): twice as large */
  float detail; /* how much the fine levels add: the noise falls with the
                 * cell edge to the power 2 - detail (1 the classic) */
  float shape_time; /* on the clouds' closed path of shapes: 0 (and every
                     * whole number) the still picture, 1 the same again */
  /* New fields go here, at the end. */
} cloudgen_params;

/* The defaults: 256 x 256, roughness 8, grey 150, CLOUDGEN_MODE_DENSE_BANKS,
 * seed 0, not seamless, no cover curve (coverage 0.5 and sharpness 0.96 when
 * it is switched on), the colour multiplied by the density, this version's
 * rules, cloud scale 1, detail 1 and shape time 0; struct_size is
 * sizeof(cloudgen_params). */
CLOUDGEN_API void cloudgen_params_init(cloudgen_params* params);

/* Bytes of a SIZE x SIZE picture (SIZE * SIZE * 4), 0 for a size out of range. */
CLOUDGEN_API size_t cloudgen_bytes_for(int32_t size);

/* CLOUDGEN_OK for parameters cloudgen_generate takes, else the first fault. */
CLOUDGEN_API cloudgen_status cloudgen_check(const cloudgen_params* params);

/* Fills RGBA (BYTES bytes, at least cloudgen_bytes_for(params->size)) with
 * the picture: row by row, 4 bytes a texel (red, green, blue, alpha =
 * density). The same parameters always give the same bytes. Returns
 * CLOUDGEN_OK or an error code; for a bad argument RGBA is left untouched. */
CLOUDGEN_API cloudgen_status cloudgen_generate(const cloudgen_params* params, uint8_t* rgba, size_t bytes);

/* Fills RGBA as cloudgen_generate does with the tangent-space normal map of
 * the picture's density: the density (0..1) times STRENGTH taken as a height
 * in texels, its slopes by central differences (wrapping around the edges of
 * a seamless picture, held at the edges of another). Each texel is
 * (x, y, z, 255), every axis from -1..1 to 0..255, x along the columns, y
 * along the rows, z out of the picture. Returns CLOUDGEN_OK or an error code. */
CLOUDGEN_API cloudgen_status cloudgen_normal_map(const cloudgen_params* params, float strength, uint8_t* rgba,
                                                 size_t bytes);

/* Fills OUT (COUNT values, at least size * size) with the picture's density
 * at 16 bits, row by row: the same field as cloudgen_generate's alpha grown
 * in 16-bit heights, 0..65535, a value v lying where the alpha v / 257 does
 * (within a few steps of it). The colour and straight_alpha play no part.
 * Returns CLOUDGEN_OK or an error code (CLOUDGEN_BAD_BUFFER for a COUNT too
 * small); for a bad argument OUT is left untouched. */
CLOUDGEN_API cloudgen_status cloudgen_generate_density16(const cloudgen_params* params, uint16_t* out,
                                                         size_t count);
/* The same density as floats 0..1 (the 16-bit values / 65535). */
CLOUDGEN_API cloudgen_status cloudgen_generate_density_float(const cloudgen_params* params, float* out,
                                                             size_t count);

/* A seed for picture INDEX made from one seed a user gives; distinct indices
 * always give distinct seeds. */
CLOUDGEN_API uint32_t cloudgen_derived_seed(uint32_t seed, int32_t index);

/* A short English text for a status, never NULL. */
CLOUDGEN_API const char* cloudgen_status_text(cloudgen_status status);

/* The library's version as it runs ("2.0.0"), which may be newer than the
 * CLOUDGEN_VERSION_STRING a program was built with. */
CLOUDGEN_API const char* cloudgen_version(void);
/* The library's CLOUDGEN_INTERFACE_VERSION. */
CLOUDGEN_API int cloudgen_interface_version(void);

#ifdef __cplusplus
}
#endif

#endif /* CLOUDGEN_CLOUDGEN_H */
