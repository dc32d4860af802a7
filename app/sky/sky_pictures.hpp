// SPDX-License-Identifier: MIT
// The one place that makes the three pictures of a sky: generated at once on
// the shared worker pool (the generator is pure and shares nothing), each
// level's rows in bands that a worker with nothing of its own to do takes up
// too, and, for an export, each encoded as PNG in parts compressed at once
// too, so that two cores stay busy with three pictures to the end. Work that
// is asked to stop ends at the next band or part it would begin. The
// pictures' buffers of one sky are kept for the next when small, already
// faulted in. The panel asks and then polls it from the frame loop; the
// start-up and the export wait for it.
// Builds on the cloud generator, the PNG writer's parts and the work pool.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloudgen/src/cloud_params.hpp"
#include "clouds/cloud_light.hpp"

namespace app {

using SkyParams = std::array<cloudgen::CLOUDPARAMS, 3>;

// Which of a sky's three pictures to make: bit I for picture I. Evolving
// shapes make only the texture in view anew.
using SkyPictureSet = std::uint8_t;
inline constexpr SkyPictureSet ALL_SKY_PICTURES = 0b111;
constexpr SkyPictureSet only_sky_picture(std::int32_t INDEX) { return static_cast<SkyPictureSet>(1u << INDEX); }
constexpr bool has_sky_picture(SkyPictureSet SET, std::size_t INDEX) { return (SET >> INDEX) & 1u; }

// Where the pictures' buffers come from and go back to. A few freed buffers
// of one sky are kept for the next (see sky_pictures.cpp); new ones are left unset.
std::uint8_t* take_picture_buffer(std::size_t BYTES);
void give_back_picture_buffer(std::uint8_t* AT, std::size_t BYTES) noexcept;

// An allocator that leaves new bytes unset: the generator clears a picture's
// buffer itself, in bands on the workers, where a zero-filled vector would
// have one thread clear (and fault in) the whole of it first; and that
// takes the buffers of the sky before, already faulted in, when it can.
template <class T>
struct LeaveUnset : std::allocator<T> {
  static_assert(sizeof(T) == 1, "picture buffers are bytes");
  template <class U>
  struct rebind {
    using other = LeaveUnset<U>;
  };
  LeaveUnset() = default;
  template <class U>
  LeaveUnset(const LeaveUnset<U>&) noexcept {}
  T* allocate(std::size_t n) { return reinterpret_cast<T*>(take_picture_buffer(n)); }
  void deallocate(T* at, std::size_t n) noexcept {
    give_back_picture_buffer(reinterpret_cast<std::uint8_t*>(at), n);
  }
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... ARGS>
  void construct(U* at, ARGS&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<ARGS>(args)...);
  }
};

// A picture's RGBA bytes as the sky's work hands them over.
using SkyPicture = std::vector<std::uint8_t, LeaveUnset<std::uint8_t>>;

// How the pictures are written as PNG files (see ExportSettings; STRAIGHT is
// already in the pictures' parameters).
struct SkyEncoding {
  std::int32_t level = -1;  // zlib level, -1 the writer's default
  bool zlib_parts = false;  // parts deflated as 1.1.0 did (PngPicture::zlib_parts)
  std::string text_key, text;  // a text chunk each file carries (TEXTKEY "" none)
  std::optional<clouds::SunLight> light;  // each picture lit from this sun before it is encoded
};

// What a picture's work throws when it was asked to stop (SkyMaker::stop, or
// its STOPPED answering true) before it was done.
struct SkyStopped : std::exception {
  const char* what() const noexcept override { return "the sky's making was stopped"; }
};

// The words for a sky of SIZE x SIZE that did not fit in memory.
inline constexpr const char* NO_MEMORY_FOR_CLOUDS = "not enough memory for clouds of ";
std::string no_memory_for_clouds(std::int32_t size);

// How far each picture of a sky is: the bands of its levels made so far, its
// PNG parts (PARTS 0 until it is encoded) and those compressed, whether it is
// done; and when the first part began, in seconds since the work began (-1 none).
struct SkyProgress {
  struct Picture {
    std::int32_t bands = 0, parts = 0, parts_done = 0;
    bool done = false;
  };
  std::array<Picture, 3> pictures;
  double encoding_from = -1;
};

class SkyMaker {
 public:
  // Starts making the sky of PARAMS: the pixels, and with ENCODING the PNG
  // files too (the pixels are then let go as soon as they are encoded).
  // BACKGROUND: on the workers that yield to the frames. STOPPED, when given,
  // is asked (from the workers) before every band and part: a true answer
  // stops the work as stop() does. Only the pictures in PICTURES are made;
  // the others' pixels and files stay empty.
  SkyMaker(const SkyParams& PARAMS, std::optional<SkyEncoding> ENCODING, bool BACKGROUND,
           std::function<bool()> STOPPED = {}, SkyPictureSet PICTURES = ALL_SKY_PICTURES);
  SkyMaker(const SkyMaker&) = delete;
  SkyMaker& operator=(const SkyMaker&) = delete;
  // Waits for the work still running: the workers never outlive what they fill.
  ~SkyMaker();

  // Whether all those asked for are made; never waits.
  bool ready() const;
  // Waits until all those asked for are made.
  void wait() const;
  // How far the work is; never waits.
  SkyProgress progress() const;

  // Asks the work to end early: each picture stops at its next band or part
  // (its take_pixels and take_file then throw SkyStopped). Never waits.
  void stop();

  // Once READY: picture I's pixels, taken out (rethrows what its generation
  // threw, as the generator says it).
  SkyPicture take_pixels(std::size_t I);
  // Once READY, with ENCODING: picture I's file, taken out, or "" and ERROR
  // set to why it could not be made.
  std::string take_file(std::size_t I, std::string& ERROR);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The three pictures of PARAMS, made at once, waited for.
std::array<SkyPicture, 3> sky_pixels(const SkyParams& PARAMS);

}  // namespace app
