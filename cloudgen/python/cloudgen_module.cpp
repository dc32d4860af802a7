// SPDX-License-Identifier: MIT
// The compiled part of the Python package cloudgen (cloudgen._cloudgen):
// generate() makes a cloud picture (normal_map() its normal map, density16()
// and density_float() its density at higher precision) and hands it to Python as a NumPy array
// that takes over the library's own buffer, so no byte is copied, or fills an
// array the caller gives; bad arguments raise ValueError (cloudgen::Error is a
// std::invalid_argument, which pybind11 raises as ValueError). The package's
// __init__.py checks for NumPy first. Builds on pybind11, NumPy's array
// interface and the cloudgen library's public interface.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cloudgen/cloudgen.hpp"

namespace py = pybind11;

namespace {

using Rgb = std::tuple<long long, long long, long long>;

// A Python integer as the library's 32-bit value, or ValueError naming it.
template <class T>
T narrow(const char* name, long long value) {
  // Both 32-bit types used here fit in long long, so the bounds are compared without wrapping. A
  // size of 4294967552 (2**32 + 256) is refused here; a bare cast would turn it into 256 and make
  // a picture nobody asked for.
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
    throw py::value_error(std::string(name) + " " + std::to_string(value) + " is out of range");
  return static_cast<T>(value);
}

// A Python float as the library's. One past float's range goes in as an
// infinity, which the checks refuse by name (narrowing it would be undefined).
float to_float(double value) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // NaN needs its own test because every comparison with it is false: without isnan it would fall
  // through to the last line and come out as -inf. Kept as NaN, it reaches the library's checks as
  // what it is.
  const bool fits = std::isnan(value) || std::fabs(value) <= std::numeric_limits<float>::max();
  // 1e39 is past float's largest value (about 3.4e38) and becomes inf, and -1e39 becomes -inf.
  return fits ? static_cast<float>(value) : (value > 0 ? inf : -inf);
}

// The caller's array to fill: uint8, C-contiguous, writeable, and either
// (size, size, 4) or flat with exactly the picture's bytes.
std::uint8_t* target(py::array& out, const cloudgen::Params& p) {
  // This compares the identity of the dtype objects, which works because NumPy keeps one shared
  // object for each built-in type.
  if (!out.dtype().is(py::dtype::of<std::uint8_t>()))
    throw py::value_error("out must have dtype uint8, not " + std::string(py::str(out.dtype())));
  // The library writes through one plain pointer with no strides, so a view with gaps, such as
  // a[:, ::2], would have the wrong bytes overwritten.
  if (!(out.flags() & py::array::c_style)) throw py::value_error("out must be C-contiguous");
  if (!out.writeable()) throw py::value_error("out must be writeable");
  const py::ssize_t side = p.size;
  // ndim() is tested first because shape(i) throws for an axis the array does not have; the &&
  // stops before that happens.
  const bool picture = out.ndim() == 3 && out.shape(0) == side && out.shape(1) == side && out.shape(2) == 4;
  // Size 256 needs 256 * 256 * 4 = 262144 bytes. The size must have passed check() before this:
  // bytes_for gives 0 for a size out of range, and an empty flat array would then match.
  const bool flat = out.ndim() == 1 && static_cast<std::size_t>(out.shape(0)) == cloudgen::bytes_for(p.size);
  if (!picture && !flat)
    throw py::value_error("out must have shape (" + std::to_string(side) + ", " + std::to_string(side) +
                          ", 4) or (" + std::to_string(cloudgen::bytes_for(p.size)) + ",)");
  // The pointer is borrowed from the array, so the caller must keep a reference to out for as long
  // as it writes.
  return static_cast<std::uint8_t*>(out.mutable_data());
}

// The picture's parameters from generate()'s and normal_map()'s arguments.
cloudgen::Params params_of(long long size, long long mode, long long seed, bool seamless, double roughness,
                           std::optional<Rgb> color, std::optional<double> coverage,
                           std::optional<double> sharpness, bool straight_alpha, long long rules,
                           double cloud_scale, double detail, double shape_time, std::optional<Rgb> colour) {
  // Giving both is a TypeError even when the two are equal, unlike the ValueError raised for bad
  // values.
  if (color && colour) throw py::type_error("give color or colour, not both");
  // With neither given the colour is the grey 150, 150, 150, the same default as in CLOUDPARAMS.
  const Rgb rgb = color ? *color : colour ? *colour : Rgb{150, 150, 150};
  cloudgen::Params p;
  // narrow only makes sure that the value fits its 32-bit field. The real limits are left to the
  // library: a size of 1 or a color of 256 passes here and is refused later by its check.
  p.size = narrow<std::int32_t>("size", size);
  // A mode such as 7 is carried as an enum value without a name, so that the library's check can
  // refuse it.
  p.mode = static_cast<cloudgen::Mode>(narrow<std::int32_t>("mode", mode));
  p.seed = narrow<std::uint32_t>("seed", seed);
  p.seamless = seamless;
  p.roughness = to_float(roughness);
  p.color = {narrow<std::int32_t>("color", std::get<0>(rgb)), narrow<std::int32_t>("color", std::get<1>(rgb)),
             narrow<std::int32_t>("color", std::get<2>(rgb))};
  // Either value switches the cover curve on; the other keeps its default.
  p.cover_curve = coverage.has_value() || sharpness.has_value();
  // Assigned only when given, so that coverage=0.3 alone leaves sharpness at the default that
  // Params holds.
  if (coverage) p.coverage = to_float(*coverage);
  if (sharpness) p.sharpness = to_float(*sharpness);
  p.straight_alpha = straight_alpha;
  p.rules = narrow<std::int32_t>("rules", rules);
  p.cloud_scale = to_float(cloud_scale);
  p.detail = to_float(detail);
  p.shape_time = to_float(shape_time);
  return p;
}

// The caller's array for a density field: dtype T, C-contiguous, writeable,
// and either (size, size) or flat with size * size values.
template <class T>
T* field_target(py::array& out, const cloudgen::Params& p) {
  // The identity test also refuses a byte-swapped dtype such as '>u2', which is a different object
  // from the native uint16; the values are copied in native order.
  if (!out.dtype().is(py::dtype::of<T>()))
    throw py::value_error("out must have dtype " + std::string(py::str(py::dtype::of<T>())) + ", not " +
                          std::string(py::str(out.dtype())));
  if (!(out.flags() & py::array::c_style)) throw py::value_error("out must be C-contiguous");
  if (!out.writeable()) throw py::value_error("out must be writeable");
  const py::ssize_t side = p.size;
  const bool square = out.ndim() == 2 && out.shape(0) == side && out.shape(1) == side;
  // Counted in values, not bytes: size 256 takes 65536 of them whatever T is. The product is
  // formed in ssize_t, and the largest size, 8192, gives 67108864.
  const bool flat = out.ndim() == 1 && out.shape(0) == side * side;
  if (!square && !flat)
    throw py::value_error("out must have shape (" + std::to_string(side) + ", " + std::to_string(side) + ") or (" +
                          std::to_string(side * side) + ",)");
  return static_cast<T*>(out.mutable_data());
}

// make(p) as an array of SHAPE that owns the values made.
template <class Make>
py::array owned(const cloudgen::Params& p, Make make, std::vector<py::ssize_t> shape) {
  using T = typename decltype(make(p))::value_type;
  // The vector object itself lives on the heap because it must outlast this call: the array will
  // point into its storage. Until the capsule takes over, the unique_ptr frees it if anything
  // throws, make(p) included.
  auto values = std::make_unique<std::vector<T>>();
  {
    // The values need no Python object: other threads run meanwhile.
    py::gil_scoped_release unlocked;
    *values = make(p);
  }
  // Read only after the assignment above, which replaces the vector's storage; a pointer taken
  // earlier would not point at the values.
  T* data = values->data();
  // The capsule's function deletes the vector when the last reference to the capsule goes. The
  // capsule is built while the unique_ptr still owns the vector, so a failure to build it leaks
  // nothing; releasing first would.
  py::capsule owner(values.get(), [](void* v) { delete static_cast<std::vector<T>*>(v); });
  values.release();  // the capsule owns it now
  // Passing a base object makes pybind11 wrap the memory instead of copying it, and the array then
  // keeps the capsule alive. The product of shape must equal the number of values: nothing here
  // compares them.
  return py::array_t<T>(shape, data, owner);
}

// make(p) as a (size, size, 4) array that owns the bytes made.
template <class Make>
py::array owned(const cloudgen::Params& p, Make make) {
  const py::ssize_t side = p.size;
  // The third argument selects the overload above. The 4 is the bytes of one texel, so size 256
  // gives 256 * 256 * 4 = 262144 values.
  return owned(p, make, {side, side, py::ssize_t{4}});
}

// Without out, owned() wraps a newly made vector; with it, the library writes straight into the
// caller's memory and the same array object is returned. out is a py::array and not an array_t, so
// pybind11 refuses a list rather than converting it to a temporary array that the caller would
// never see filled.
py::array generate(long long size, long long mode, long long seed, bool seamless, double roughness,
                   std::optional<Rgb> color, std::optional<double> coverage, std::optional<double> sharpness,
                   bool straight_alpha, long long rules, double cloud_scale, double detail, double shape_time,
                   std::optional<Rgb> colour, std::optional<py::array> out) {
  const cloudgen::Params p = params_of(size, mode, seed, seamless, roughness, color, coverage, sharpness,
                                       straight_alpha, rules, cloud_scale, detail, shape_time, colour);
  if (out) {
    // Checked before the array is looked at, so that a bad size is named as such.
    if (cloudgen::check(p) != cloudgen::ErrorCode::ok) cloudgen::generate(p, nullptr, 0);  // throws its Error
    // target() relies on the check above, since its length test means nothing for a size out of
    // range.
    std::uint8_t* data = target(*out, p);
    {
      // While the lock is released only p and the raw pointer are used; the out argument keeps the
      // array alive. The inner block ends before the return, because copying a Python reference
      // needs the lock again.
      py::gil_scoped_release unlocked;
      cloudgen::generate(p, data, cloudgen::bytes_for(p.size));
    }
    return *out;
  }
  // The lambda picks the library overload that returns a vector; an overloaded name cannot be
  // passed to a template by itself.
  return owned(p, [](const cloudgen::Params& q) { return cloudgen::generate(q); });
}

// A density field of T made by make(p), as a (size, size) array, or into out.
template <class T, class Make>
py::array density_field(const cloudgen::Params& p, std::optional<py::array>& out, Make make) {
  // owned() takes its element type from what make returns, so make must return a vector of the
  // same T that field_target checks for, or the two paths would give different dtypes.
  if (!out) return owned(p, make, {py::ssize_t{p.size}, py::ssize_t{p.size}});
  if (cloudgen::check(p) != cloudgen::ErrorCode::ok) make(p);  // throws its Error, naming the value
  T* data = field_target<T>(*out, p);
  {
    // The field is made in a vector of its own and then copied, so an exception from make leaves
    // out as it was. This costs a second buffer for a while: 134217728 bytes for uint16 at size
    // 8192. field_target has already made sure that out holds size * size values.
    py::gil_scoped_release unlocked;
    const std::vector<T> values = make(p);
    std::copy(values.begin(), values.end(), data);
  }
  return *out;
}

// Takes the whole argument list of generate() so that one set of arguments serves both. The
// colours are still converted, so giving color and colour together raises TypeError here too.
py::array density16(long long size, long long mode, long long seed, bool seamless, double roughness,
                    std::optional<Rgb> color, std::optional<double> coverage, std::optional<double> sharpness,
                    bool straight_alpha, long long rules, double cloud_scale, double detail, double shape_time,
                    std::optional<Rgb> colour, std::optional<py::array> out) {
  const cloudgen::Params p = params_of(size, mode, seed, seamless, roughness, color, coverage, sharpness,
                                       straight_alpha, rules, cloud_scale, detail, shape_time, colour);
  return density_field<std::uint16_t>(p, out,
                                      [](const cloudgen::Params& q) { return cloudgen::generate_density16(q); });
}

// The out array must be float32: one made by np.empty((n, n)) with no dtype is float64 and is
// refused.
py::array density_float(long long size, long long mode, long long seed, bool seamless, double roughness,
                        std::optional<Rgb> color, std::optional<double> coverage, std::optional<double> sharpness,
                        bool straight_alpha, long long rules, double cloud_scale, double detail, double shape_time,
                        std::optional<Rgb> colour, std::optional<py::array> out) {
  const cloudgen::Params p = params_of(size, mode, seed, seamless, roughness, color, coverage, sharpness,
                                       straight_alpha, rules, cloud_scale, detail, shape_time, colour);
  return density_field<float>(p, out,
                              [](const cloudgen::Params& q) { return cloudgen::generate_density_float(q); });
}

py::array normal_map(long long size, long long mode, long long seed, bool seamless, double roughness,
                     std::optional<Rgb> color, std::optional<double> coverage, std::optional<double> sharpness,
                     bool straight_alpha, long long rules, double cloud_scale, double detail, double shape_time,
                     double strength, std::optional<Rgb> colour) {
  const cloudgen::Params p = params_of(size, mode, seed, seamless, roughness, color, coverage, sharpness,
                                       straight_alpha, rules, cloud_scale, detail, shape_time, colour);
  // strength is no part of Params, so the lambda carries it to the library. 1e39 arrives as an
  // infinity.
  const float s = to_float(strength);
  return owned(p, [s](const cloudgen::Params& q) { return cloudgen::normal_map(q, s); });
}

// Defines name(f) with the picture's arguments (positional or keyword, in
// this order), then the extra ones and the doc string.
template <class F, class... Extra>
void def_with_picture(py::module_& m, const char* name, F f, const Extra&... extra) {
  // pybind11 matches these names to the C++ parameters by position alone. The order must therefore
  // be the same here and in all four functions: swapping two of one type, such as cloud_scale and
  // detail, would still compile and exchange their values. None as the default lets params_of tell
  // a value left out from one given.
  m.def(name, f, py::arg("size") = 256, py::arg("mode") = 0, py::arg("seed") = 0, py::arg("seamless") = false,
        py::arg("roughness") = 8.0, py::arg("color") = py::none(), py::arg("coverage") = py::none(),
        py::arg("sharpness") = py::none(), py::arg("straight_alpha") = false,
        py::arg("rules") = cloudgen::rules_current, py::arg("cloud_scale") = 1.0, py::arg("detail") = 1.0,
        py::arg("shape_time") = 0.0, extra...);
}

}  // namespace

// The name must equal the last part of the import name, cloudgen._cloudgen, as Python looks for an
// init function called after it. The body runs at import.
PYBIND11_MODULE(_cloudgen, m) {
  m.doc() = "The compiled part of cloudgen; import cloudgen, not this.";
  // The functions take mode as an integer, so a member is passed through its integer value and a
  // plain 0, 1 or 2 works as well.
  py::enum_<cloudgen::Mode>(m, "Mode", py::arithmetic(), "The three kinds of cloud, named by how they look.")
      .value("DENSE_BANKS", cloudgen::Mode::dense_banks, "dense banks of fine-grained cloud in diagonal drifts")
      .value("BROKEN_PUFFS", cloudgen::Mode::broken_puffs, "broken, lumpy puffs with clear sky between")
      .value("SOFT_HAZE", cloudgen::Mode::soft_haze, "a soft, smooth haze with blurred edges");
  // Everything after kw_only() can be given by name only, so colour and out cannot be filled by a
  // stray positional value. The extra arguments must follow the order of the C++ parameters after
  // shape_time.
  def_with_picture(m, "generate", &generate, py::kw_only(), py::arg("colour") = py::none(),
                   py::arg("out") = py::none(),
                   "A size x size cloud picture as a NumPy array of shape (size, size, 4), dtype\n"
                   "uint8, rows first: a[i, j] is (red, green, blue, alpha) of row i, column j,\n"
                   "alpha the cloud's density, the colour a ramp from black at density 0 to\n"
                   "`color` at 255. The array owns the generator's buffer (nothing is copied).\n\n"
                   "size            texels along each side, MIN_SIZE..MAX_SIZE\n"
                   "mode            Mode.DENSE_BANKS (0), Mode.BROKEN_PUFFS (1) or\n"
                   "                Mode.SOFT_HAZE (2)\n"
                   "seed            0..2**32 - 1; the same seed gives the same picture\n"
                   "seamless        wrap around: the picture tiles with no seam\n"
                   "roughness       strength of the noise (the demo's --roughness), at most\n"
                   "                MAX_ROUGHNESS either way\n"
                   "color           (red, green, blue) of the densest cloud, each 0..255;\n"
                   "                colour= is the same (give one of them)\n"
                   "coverage        share of the texels with any cloud (density > 0), 0..1,\n"
                   "                through the cover curve: height h becomes density\n"
                   "                255 * (1 - sharpness**v), at least 1, where\n"
                   "                v = h + 1 - T > 0, else 0 (clear sky), T the picture's\n"
                   "                threshold for that share\n"
                   "sharpness       softness of the clouds' edges under the cover curve,\n"
                   "                0 (hard)..1. Giving either switches the curve on (coverage\n"
                   "                0.5 and sharpness 0.96 where one is not given).\n"
                   "straight_alpha  every texel's colour is the full `color` and only alpha\n"
                   "                carries the density, as image programs expect\n"
                   "rules           RULES_CURRENT, or RULES_1_1 for the pictures of 1.1.0 (its\n"
                   "                coverage, T = 256 * (1 - coverage), and its seamless heights)\n"
                   "cloud_scale     1 as always, or 2, 4 ... MAX_CLOUD_SCALE: clouds that many\n"
                   "                times smaller, up to a quarter of size; MIN_CLOUD_SCALE\n"
                   "                (0.5): twice as large, at size 1024, 2048, 4096 or 8192\n"
                   "detail          how much the fine levels add, MIN_DETAIL (soft, smooth)..\n"
                   "                MAX_DETAIL (fine, ragged); 1 as always\n"
                   "shape_time      where the clouds are on their closed path of shapes: 0 (and\n"
                   "                every whole number) the still picture, 1 the same again\n"
                   "out             (keyword) a NumPy array to fill instead: dtype uint8,\n"
                   "                C-contiguous, shape (size, size, 4) or (size * size * 4,);\n"
                   "                it is returned\n\n"
                   "Raises ValueError for a value out of its range or an unfit `out`.");
  // strength stands before kw_only(), so it may also be given by position, as the fourteenth
  // argument.
  def_with_picture(m, "normal_map", &normal_map, py::arg("strength") = 8.0, py::kw_only(),
                   py::arg("colour") = py::none(),
                   "The tangent-space normal map of generate()'s picture of the same arguments,\n"
                   "as an array of the same shape: the density (0..1) times `strength` taken as\n"
                   "a height in texels, slopes by central differences (wrapping around the edges\n"
                   "of a seamless picture). a[i, j] is (x, y, z, 255), each axis -1..1 as 0..255,\n"
                   "x along the columns, y along the rows, z out of the picture.\n\n"
                   "Raises ValueError for a value out of its range.");
  // The factor 257 in the text is 65535 / 255, so the full value 65535 matches alpha 255.
  def_with_picture(m, "density16", &density16, py::kw_only(), py::arg("colour") = py::none(),
                   py::arg("out") = py::none(),
                   "generate()'s density alone at 16 bits, from the same arguments: a NumPy array\n"
                   "of shape (size, size), dtype uint16, 0..65535. The same field as the\n"
                   "picture's alpha grown in 16-bit heights, so the fine levels' steps are not\n"
                   "rounded to whole bytes: a value v lies where the alpha v / 257 does (within\n"
                   "a few steps of it). color, colour and straight_alpha play no part.\n\n"
                   "out             (keyword) a NumPy array to fill instead: dtype uint16,\n"
                   "                C-contiguous, shape (size, size) or (size * size,); it is\n"
                   "                returned\n\n"
                   "Raises ValueError for a value out of its range or an unfit `out`.");
  def_with_picture(m, "density_float", &density_float, py::kw_only(), py::arg("colour") = py::none(),
                   py::arg("out") = py::none(),
                   "density16()'s values / 65535 as float32, 0..1 (16 bits of precision), of\n"
                   "shape (size, size); out= as for density16() with dtype float32.\n\n"
                   "Raises ValueError for a value out of its range or an unfit `out`.");
  // narrow keeps distinct seeds distinct: a bare cast would turn 4294967296 into 0 and return the
  // seeds of seed 0. A negative index is taken down to -2**31.
  m.def(
      "derived_seed",
      [](long long seed, long long index) {
        return cloudgen::derived_seed(narrow<std::uint32_t>("seed", seed), narrow<std::int32_t>("index", index));
      },
      py::arg("seed"), py::arg("index"),
      "A seed for picture `index` made from one seed a user gives: distinct indices\n"
      "always give distinct seeds. The demo's three clouds of seed s use\n"
      "derived_seed(s, i) with mode i, for i = 0, 1, 2.");
  // Two kinds of bad size end differently: 9000 fits 32 bits and gives 0, while 2**32 raises
  // ValueError from narrow.
  m.def(
      "bytes_for", [](long long size) { return cloudgen::bytes_for(narrow<std::int32_t>("size", size)); },
      py::arg("size"), "Bytes of a size x size picture, 0 for a size out of range.");
  // These attributes are Python copies of the library's constants, so assigning to one from Python
  // does not move the limit that the library checks.
  m.attr("MIN_SIZE") = cloudgen::min_size;
  m.attr("MAX_SIZE") = cloudgen::max_size;
  m.attr("MAX_ROUGHNESS") = cloudgen::max_roughness;
  m.attr("MAX_CLOUD_SCALE") = cloudgen::max_cloud_scale;
  m.attr("MIN_CLOUD_SCALE") = cloudgen::min_cloud_scale;
  m.attr("MIN_DETAIL") = cloudgen::min_detail;
  m.attr("MAX_DETAIL") = cloudgen::max_detail;
  m.attr("MAX_NORMAL_STRENGTH") = cloudgen::max_normal_strength;
  m.attr("RULES_1_1") = cloudgen::rules_1_1;
  m.attr("RULES_CURRENT") = cloudgen::rules_current;
  // This number is a macro fixed when the module is compiled, while __version__ is what version()
  // returns at import.
  m.attr("INTERFACE_VERSION") = CLOUDGEN_INTERFACE_VERSION;
  m.attr("__version__") = cloudgen::version();
}
