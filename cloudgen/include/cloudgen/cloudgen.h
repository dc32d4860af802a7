// SPDX-License-Identifier: MIT
/* cloudgen: cloud pictures made by midpoint displacement, for C and for any
 * language that calls C. The generator fills a caller's buffer with RGBA
 * texels and answers a bad argument with an error code; it never ends the
 * process and keeps no state, so calls may run on any threads at once.
 * cloudgen.hpp is the C++ interface over the same generator. Builds on the C
 * standard headers only. */
#ifndef CLOUDGEN_CLOUDGEN_H
#define CLOUDGEN_CLOUDGEN_H

#include <stddef.h>
#include <stdint.h>

#include "cloudgen/version.h"

#if defined(__GNUC__)
#define CLOUDGEN_API __attribute__((visibility("default")))
#else
#define CLOUDGEN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version: the shared library's SONAME carries it
 * (libcloudgen.so.2), and it changes whenever a program built against an
 * older one could no longer run with this one. */
#define CLOUDGEN_INTERFACE_VERSION 2

/* Texels along each side of a picture. */
#define CLOUDGEN_MIN_SIZE 2
#define CLOUDGEN_MAX_SIZE 8192
/* The largest strength of the noise, either way. */
#define CLOUDGEN_MAX_SCALE 1.0e6f
/* The rules a picture is made by (cloudgen_params.rules): this version's, or
 * those of 1.1.0 (its coverage and its seamless heights), for its pictures. */
/* cloudgen_params.cloud_scale: a power of two from 1 up to this and to a
 * quarter of the size; cloudgen_params.detail: from MIN to MAX. */
#define CLOUDGEN_MAX_CLOUD_SCALE 64.0f
#define CLOUDGEN_MIN_DETAIL 0.0f
#define CLOUDGEN_MAX_DETAIL 2.0f
#define CLOUDGEN_RULES_1_1 1
#define CLOUDGEN_RULES_CURRENT 2

/* The three modes (cloudgen_params.mode), named by how their clouds look:
 * dense banks in diagonal drifts, broken puffs between clear gaps, and a soft
 * haze with blurred edges. */
#define CLOUDGEN_MODE_DENSE_BANKS 0
#define CLOUDGEN_MODE_BROKEN_PUFFS 1
#define CLOUDGEN_MODE_SOFT_HAZE 2

/* Results of cloudgen_generate: 0, or which argument was out of range. */
#define CLOUDGEN_OK 0
#define CLOUDGEN_BAD_SIZE 1   /* size outside CLOUDGEN_MIN_SIZE..CLOUDGEN_MAX_SIZE */
#define CLOUDGEN_BAD_MODE 2   /* mode outside 0..2 */
#define CLOUDGEN_BAD_COLOUR 3 /* r, g or b outside 0..255 */
#define CLOUDGEN_BAD_SCALE 4  /* scale not finite or past CLOUDGEN_MAX_SCALE */
#define CLOUDGEN_BAD_BUFFER 5 /* no parameters, no buffer, or a buffer too small */
#define CLOUDGEN_BAD_CURVE 6  /* with the cover curve: coverage or sharpness outside 0..1 */
#define CLOUDGEN_NO_MEMORY 7  /* the working storage could not be had */
#define CLOUDGEN_INTERNAL_ERROR 8 /* a fault of the generator itself */
#define CLOUDGEN_BAD_RULES 9  /* rules neither CLOUDGEN_RULES_1_1 nor CLOUDGEN_RULES_CURRENT */
#define CLOUDGEN_BAD_SHAPE 10 /* cloud_scale or detail outside its range */
#define CLOUDGEN_BAD_TIME 11  /* shape_time not finite */
#define CLOUDGEN_BAD_RECORD 13 /* struct_size below the first record's: not made by cloudgen_default_params */
#define CLOUDGEN_BAD_STRENGTH 12 /* a normal map's strength not finite or past CLOUDGEN_MAX_NORMAL_STRENGTH */
/* The largest strength of a normal map's slopes, either way. */
#define CLOUDGEN_MAX_NORMAL_STRENGTH 1.0e6f

/* The parameter record. Made by cloudgen_default_params, which sets
 * struct_size to the record's size as the caller was built: a library that
 * knows more fields takes the defaults for those a record lacks, so that
 * later fields need no new soname. */
typedef struct cloudgen_params {
  uint32_t struct_size; /* sizeof(cloudgen_params) of the caller's build */
  int32_t size;       /* texels along each side */
  float scale;        /* strength of the noise */
  int32_t r, g, b;    /* colour of height 255 */
  int32_t mode;       /* interpolation rule: CLOUDGEN_MODE_DENSE_BANKS, _BROKEN_PUFFS or _SOFT_HAZE */
  uint32_t seed;      /* the random generator's seed */
  int32_t seamless;   /* non-zero: the picture tiles with no seam */
  /* The cover curve (off unless curve is non-zero): a height h becomes the
   * density 255 * (1 - sharpness^v), rounded and at least 1, where
   * v = h + 1 - T > 0, and 0 (clear sky) where v <= 0; T is the picture's
   * threshold that makes the share of texels with any cloud come nearest
   * coverage (under CLOUDGEN_RULES_1_1, T = 256 * (1 - coverage)). */
  int32_t curve;
  float coverage;     /* share of the texels with density > 0, 0..1 */
  float sharpness;    /* softness of the clouds' edges, 0 (hard)..1 */
  int32_t straight;   /* non-zero: straight alpha, every texel's colour the full one */
  int32_t rules;      /* CLOUDGEN_RULES_CURRENT, or CLOUDGEN_RULES_1_1 for 1.1.0's pictures */
  float cloud_scale;  /* 1, or 2, 4, ...: clouds that many times smaller */
  float detail;       /* how much the fine levels add: the noise falls with the
                       * cell edge to the power 2 - detail (1 the classic) */
  float shape_time;   /* on the clouds' closed path of shapes: 0 (and every
                       * whole number) the still picture, 1 the same again */
} cloudgen_params;

/* Sets the STRUCT_SIZE bytes of *PARAMS (a record as the caller knows it,
 * of at least the size of this version's first one) to the defaults, and
 * struct_size to STRUCT_SIZE; nothing for a smaller size or no record.
 * cloudgen_default_params does it for the record of the caller's build.
 * The defaults: 256 x 256, scale 8, grey 150, mode 0, seed 0, not seamless,
 * no cover curve (coverage 0.5 and sharpness 0.96 when it is switched on),
 * the colour multiplied by the density, this version's rules, cloud
 * scale 1, detail 1 and shape time 0. */
CLOUDGEN_API void cloudgen_init_params(cloudgen_params* params, size_t struct_size);
static inline void cloudgen_default_params(cloudgen_params* params) {
  cloudgen_init_params(params, sizeof(cloudgen_params));
}

/* Bytes of a SIZE x SIZE picture (SIZE * SIZE * 4), 0 for a size out of range. */
CLOUDGEN_API size_t cloudgen_buffer_size(int32_t size);

/* Fills RGBA (RGBA_SIZE bytes, at least cloudgen_buffer_size(params->size))
 * with the picture: row by row, 4 bytes a texel (red, green, blue, alpha =
 * height). The same parameters always give the same bytes. Returns CLOUDGEN_OK
 * or an error code; for a bad argument RGBA is left untouched. */
CLOUDGEN_API int cloudgen_generate(const cloudgen_params* params, uint8_t* rgba, size_t rgba_size);

/* Fills RGBA as cloudgen_generate does with the tangent-space normal map of
 * the picture's density: the density (0..1) times STRENGTH taken as a height
 * in texels, its slopes by central differences (wrapping around the edges of
 * a seamless picture, held at the edges of another). Each texel is
 * (x, y, z, 255), every axis from -1..1 to 0..255, x along the columns, y
 * along the rows, z out of the picture. Returns CLOUDGEN_OK or an error code. */
CLOUDGEN_API int cloudgen_normal_map(const cloudgen_params* params, float strength, uint8_t* rgba, size_t rgba_size);

/* A seed for picture INDEX made from one seed a user gives; distinct indices
 * always give distinct seeds. */
CLOUDGEN_API uint32_t cloudgen_derived_seed(uint32_t seed, int32_t index);

/* A short English text for an error code, never NULL. */
CLOUDGEN_API const char* cloudgen_error_text(int code);

/* The library's version as its build names it (CLOUDGEN_VERSION_STRING and
 * CLOUDGEN_VERSION_NUMBER of its build, which a program built against another
 * header may compare with its own). */
CLOUDGEN_API const char* cloudgen_version(void);
CLOUDGEN_API int cloudgen_version_number(void);

/* The library's interface version, CLOUDGEN_INTERFACE_VERSION of its build. */
CLOUDGEN_API int cloudgen_interface_version(void);

#ifdef __cplusplus
}
#endif

#endif /* CLOUDGEN_CLOUDGEN_H */
