#pragma once
// The typed-record kit: declare a record or an enumeration once and get a
// reader from JSON text (streaming, every failure with its position), a reader
// from an in-memory value (no positions) and a writer (keys in declaration
// order). See json_kit.hpp for a worked example.
//
// Records. Specialise `Record<T>` with the record's `name` (used in
// "struct {name}") and its `fields` in declaration order:
//
//   template <> struct vp::json::Record<BindEdge> {
//     static constexpr std::string_view name = "BindEdge";
//     static constexpr auto fields = std::tuple{
//         field("parent", &BindEdge::parent),
//         field("child", &BindEdge::child),
//         field("rank", &BindEdge::rank).defaulted()};
//   };
//
// A record is read from an object (keys compared byte for byte; unknown keys
// skipped whatever their value; from text a known key given twice fails with
// "duplicate field `k`"; after the object the first missing required field in
// declaration order fails with "missing field `k`") or from an array holding
// the field values in declaration order (a short array fails with "invalid
// length n, expected struct Foo with K elements"; a long one fails from text
// with "trailing characters", from a value with "invalid length n, expected
// fewer elements in array"). Anything else fails with "invalid type: {found},
// expected struct Foo".
//
// Field kinds:
//   field(key, &T::m)              required (missing: "missing field `key`")
//   std::optional<M> member        missing or null reads as none in an object;
//                                  in an array its place must be present (null is fine)
//   .defaulted()                   missing (object or end of array) keeps the value the
//                                  member has in a value-initialised T (its initializer)
//   .omit_if_none()                writer: leave the key out when the optional is none
//                                  (otherwise none is written as null)
// Reading always fills a value-initialised T, so member initializers are the defaults.
//
// Enumerations (unit variants only). Specialise `Enum<E>` with its `variants`
// in table order; a variant is read from a string equal to its name or from a
// one-key object {"Name": null}, and written as its name:
//
//   template <> struct vp::json::Enum<AssetSourceKind> {
//     static constexpr Variant<AssetSourceKind> variants[] = {
//         {"blob", AssetSourceKind::Blob}, {"composite", AssetSourceKind::Composite}};
//   };
//
// Field types with built-in support: std::string, bool, every integer type
// (range-checked: "invalid value: integer `-1`, expected u32"; a fraction or an
// exponent is "invalid type: floating point `40.5`, expected u32"), double
// (accepts integers), Json (any value, kept as read), std::optional<T>,
// std::vector<T>, std::map / std::unordered_map / nlohmann::ordered_map keyed by
// std::string (a repeated key replaces the earlier value), records and enums.
//
// Other types join by specialising `Codec<T>` with the three functions below;
// a text-mode read that refuses a value it has consumed reports through
// `TextReader::fail_here`, a value-mode read fills `error` and returns false:
//
//   template <> struct vp::json::Codec<Uuid> {
//     static bool read(TextReader& r, Uuid& out);
//     static bool read(const Json& v, Uuid& out, std::string& error);
//     static Json write(const Uuid& v);
//   };

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json_errors.hpp"
#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/result.hpp"

namespace vp::json {

template <class T>
struct Record {};
template <class E>
struct Enum {};
template <class T>
struct Codec;

template <class T>
concept record_type = requires {
  Record<T>::name;
  Record<T>::fields;
};
template <class E>
concept enum_type = std::is_enum_v<E> && requires {
  Enum<E>::variants;
};

inline constexpr unsigned field_defaulted = 1u;
inline constexpr unsigned field_omit_none = 2u;

template <class C, class M>
struct Field {
  using class_type = C;
  using member_type = M;
  std::string_view key;
  M C::*member;
  unsigned flags = 0;

  constexpr Field defaulted() const noexcept { return {key, member, flags | field_defaulted}; }
  constexpr Field omit_if_none() const noexcept { return {key, member, flags | field_omit_none}; }
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member) noexcept {
  return {key, member, 0};
}

template <class E>
struct Variant {
  std::string_view name;
  E value;
};

// ---- Entry points -------------------------------------------------------

// Reads a whole document of type T from JSON text; only whitespace may follow.
template <class T>
Result<T> from_text(std::string_view text);
// Reads T from an in-memory value; failures carry no position.
template <class T>
Result<T> from_value(const Json& value);
// Writes T as a value (records: an object with keys in declaration order).
template <class T>
Json to_json(const T& value);

// Reads one T from a reader positioned before it (for hand-written readers).
template <class T>
bool read_text(TextReader& reader, T& out) {
  return Codec<T>::read(reader, out);
}
template <class T>
bool read_value(const Json& value, T& out, std::string& error) {
  return Codec<T>::read(value, out, error);
}

// The name of an enumeration value ("" for a value not in the table), and the
// value of a name.
template <enum_type E>
std::string_view enum_name(E value) noexcept;
template <enum_type E>
std::optional<E> enum_from_name(std::string_view name) noexcept;
// The variant names in table order.
template <enum_type E>
constexpr std::span<const std::string_view> enum_names() noexcept;

// ---- Implementation -----------------------------------------------------

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool is_optional_v = is_optional<T>::value;

template <class E>
constexpr auto make_variant_names() {
  constexpr std::size_t n = std::size(Enum<E>::variants);
  std::array<std::string_view, n> names{};
  for (std::size_t i = 0; i < n; ++i) names[i] = Enum<E>::variants[i].name;
  return names;
}
template <class E>
inline constexpr auto variant_names = make_variant_names<E>();

// Integers as the reader met them, checked against the target type.
template <class I>
bool integer_from_number(const Number& n, I& out, std::string& error) {
  constexpr std::string_view name = integer_name<I>();
  switch (n.kind) {
    case Number::Kind::floating:
      error = invalid_type(found_float(n.f), name);
      return false;
    case Number::Kind::unsigned_int:
      if (n.u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
        error = invalid_value(found_unsigned(n.u), name);
        return false;
      }
      out = static_cast<I>(n.u);
      return true;
    case Number::Kind::signed_int:
      if constexpr (std::is_unsigned_v<I>) {
        error = invalid_value(found_signed(n.i), name);
        return false;
      } else {
        if (n.i < static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
          error = invalid_value(found_signed(n.i), name);
          return false;
        }
        out = static_cast<I>(n.i);
        return true;
      }
  }
  return false;
}

// The number held by an in-memory value, or false when it holds none.
inline bool number_of(const Json& v, Number& n) {
  switch (v.type()) {
    case Json::value_t::number_unsigned:
      n.kind = Number::Kind::unsigned_int;
      n.u = v.get<std::uint64_t>();
      return true;
    case Json::value_t::number_integer: {
      const auto i = v.get<std::int64_t>();
      if (i >= 0) {
        n.kind = Number::Kind::unsigned_int;
        n.u = static_cast<std::uint64_t>(i);
      } else {
        n.kind = Number::Kind::signed_int;
        n.i = i;
      }
      return true;
    }
    case Json::value_t::number_float:
      n.kind = Number::Kind::floating;
      n.f = v.get<double>();
      return true;
    default:
      return false;
  }
}

template <class Map, class V>
void map_put(Map& m, std::string&& key, V&& value) {
  if constexpr (requires { m.insert_or_assign(std::move(key), std::forward<V>(value)); }) {
    m.insert_or_assign(std::move(key), std::forward<V>(value));
  } else {
    m[std::move(key)] = std::forward<V>(value);
  }
}

}  // namespace detail

template <>
struct Codec<std::string> {
  static bool read(TextReader& r, std::string& out) { return r.read_string(out); }
  static bool read(const Json& v, std::string& out, std::string& error) {
    if (v.is_string()) {
      out = v.get_ref<const std::string&>();
      return true;
    }
    error = invalid_type_of(v, expect::string);
    return false;
  }
  static Json write(const std::string& v) { return Json(v); }
};

template <>
struct Codec<bool> {
  static bool read(TextReader& r, bool& out) { return r.read_bool(out); }
  static bool read(const Json& v, bool& out, std::string& error) {
    if (v.is_boolean()) {
      out = v.get<bool>();
      return true;
    }
    error = invalid_type_of(v, expect::boolean);
    return false;
  }
  static Json write(bool v) { return Json(v); }
};

template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool> &&
         !std::is_same_v<I, char>) struct Codec<I> {
  static bool read(TextReader& r, I& out) {
    Number n;
    if (!r.read_number(n, integer_name<I>())) return false;
    std::string error;
    if (!detail::integer_from_number(n, out, error)) return r.fail_here(std::move(error));
    return true;
  }
  static bool read(const Json& v, I& out, std::string& error) {
    Number n;
    if (!detail::number_of(v, n)) {
      error = invalid_type_of(v, integer_name<I>());
      return false;
    }
    return detail::integer_from_number(n, out, error);
  }
  static Json write(I v) { return Json(v); }
};

template <>
struct Codec<double> {
  static bool read(TextReader& r, double& out) { return r.read_f64(out); }
  static bool read(const Json& v, double& out, std::string& error) {
    if (v.is_number()) {
      out = v.get<double>();
      return true;
    }
    error = invalid_type_of(v, expect::f64);
    return false;
  }
  static Json write(double v) { return Json(v); }
};

template <>
struct Codec<Json> {
  static bool read(TextReader& r, Json& out) { return r.read_json(out); }
  static bool read(const Json& v, Json& out, std::string&) {
    out = v;
    return true;
  }
  static Json write(const Json& v) { return v; }
};

template <class T>
struct Codec<std::optional<T>> {
  static bool read(TextReader& r, std::optional<T>& out) {
    const int null = r.take_null();
    if (null < 0) return false;
    if (null == 1) {
      out.reset();
      return true;
    }
    out.emplace();
    return Codec<T>::read(r, *out);
  }
  static bool read(const Json& v, std::optional<T>& out, std::string& error) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    out.emplace();
    return Codec<T>::read(v, *out, error);
  }
  static Json write(const std::optional<T>& v) { return v ? Codec<T>::write(*v) : Json(nullptr); }
};

template <class T, class A>
struct Codec<std::vector<T, A>> {
  static bool read(TextReader& r, std::vector<T, A>& out) {
    if (!r.begin_seq(expect::sequence)) return false;
    bool ok = true;
    for (;;) {
      const auto next = r.next_element();
      if (next == TextReader::Next::end) break;
      if (next == TextReader::Next::fail) {
        ok = false;
        break;
      }
      T item{};
      if (!Codec<T>::read(r, item)) {
        ok = false;
        break;
      }
      out.push_back(std::move(item));
    }
    return r.end_seq(ok);
  }
  static bool read(const Json& v, std::vector<T, A>& out, std::string& error) {
    if (!v.is_array()) {
      error = invalid_type_of(v, expect::sequence);
      return false;
    }
    out.reserve(v.size());
    for (const Json& e : v) {
      T item{};
      if (!Codec<T>::read(e, item, error)) return false;
      out.push_back(std::move(item));
    }
    return true;
  }
  static Json write(const std::vector<T, A>& v) {
    Json j = Json::array();
    auto& a = j.get_ref<Json::array_t&>();
    a.reserve(v.size());
    for (const auto& e : v) a.push_back(Codec<T>::write(e));
    return j;
  }
};

// Maps keyed by text: a JSON object, each value read as V.
template <class M>
struct TextMapCodec {
  using V = typename M::mapped_type;
  static bool read(TextReader& r, M& out) {
    if (!r.begin_map(expect::map)) return false;
    bool ok = true;
    for (;;) {
      std::string_view key_view;
      const auto next = r.next_key(key_view);
      if (next == TextReader::Next::end) break;
      if (next == TextReader::Next::fail) {
        ok = false;
        break;
      }
      std::string key(key_view);
      V item{};
      if (!r.colon() || !Codec<V>::read(r, item)) {
        ok = false;
        break;
      }
      detail::map_put(out, std::move(key), std::move(item));
    }
    return r.end_map(ok);
  }
  static bool read(const Json& v, M& out, std::string& error) {
    if (!v.is_object()) {
      error = invalid_type_of(v, expect::map);
      return false;
    }
    for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
      V item{};
      if (!Codec<V>::read(value, item, error)) return false;
      detail::map_put(out, std::string(key), std::move(item));
    }
    return true;
  }
  static Json write(const M& m) {
    Json j = Json::object();
    auto& o = j.get_ref<Json::object_t&>();
    o.reserve(m.size());
    for (const auto& [key, value] : m) o.emplace_back(key, Codec<V>::write(value));
    return j;
  }
};

template <class V, class C, class A>
struct Codec<std::map<std::string, V, C, A>> : TextMapCodec<std::map<std::string, V, C, A>> {};
template <class V, class H, class E, class A>
struct Codec<std::unordered_map<std::string, V, H, E, A>>
    : TextMapCodec<std::unordered_map<std::string, V, H, E, A>> {};
template <class V, class L, class A>
struct Codec<nlohmann::ordered_map<std::string, V, L, A>>
    : TextMapCodec<nlohmann::ordered_map<std::string, V, L, A>> {};

template <record_type T>
struct Codec<T> {
  using R = Record<T>;
  static constexpr std::size_t N = std::tuple_size_v<std::remove_cvref_t<decltype(R::fields)>>;
  static_assert(N > 0, "a record needs at least one field");

  static constexpr std::array<std::string_view, N> keys = [] {
    std::array<std::string_view, N> k{};
    std::size_t i = 0;
    std::apply([&](const auto&... f) { ((k[i++] = f.key), ...); }, R::fields);
    return k;
  }();

  static const std::string& expected() {
    static const std::string text = struct_expected(R::name);
    return text;
  }
  static const std::string& expected_length() {
    static const std::string text = struct_length_expected(R::name, N);
    return text;
  }

  static std::size_t index_of(std::string_view key) noexcept {
    for (std::size_t i = 0; i < N; ++i) {
      if (keys[i] == key) return i;
    }
    return N;
  }

  // ---- from text
  static bool read(TextReader& r, T& out) {
    const auto shape = r.begin_struct(expected());
    if (shape == TextReader::Shape::fail) return false;
    if (shape == TextReader::Shape::seq) {
      const bool ok = read_seq(r, out, std::make_index_sequence<N>{});
      return r.end_seq(ok);
    }
    const bool ok = read_object(r, out);
    return r.end_map(ok);
  }

  template <std::size_t... Is>
  static bool read_seq(TextReader& r, T& out, std::index_sequence<Is...>) {
    return (seq_field<Is>(r, out) && ...);
  }

  template <std::size_t I>
  static bool seq_field(TextReader& r, T& out) {
    constexpr auto f = std::get<I>(R::fields);
    using M = typename decltype(f)::member_type;
    const auto next = r.next_element();
    if (next == TextReader::Next::fail) return false;
    if (next == TextReader::Next::end) {
      if (f.flags & field_defaulted) return true;
      return r.fail_deferred(invalid_length(I, expected_length()));
    }
    return Codec<M>::read(r, out.*(f.member));
  }

  template <std::size_t... Is>
  static bool text_field_at(std::size_t i, TextReader& r, T& out, std::index_sequence<Is...>) {
    bool ok = true;
    (void)((i == Is ? (ok = text_field<Is>(r, out), true) : false) || ...);
    return ok;
  }
  template <std::size_t I>
  static bool text_field(TextReader& r, T& out) {
    constexpr auto f = std::get<I>(R::fields);
    using M = typename decltype(f)::member_type;
    return Codec<M>::read(r, out.*(f.member));
  }

  static bool read_object(TextReader& r, T& out) {
    std::array<bool, N> seen{};
    for (;;) {
      std::string_view key;
      const auto next = r.next_key(key);
      if (next == TextReader::Next::fail) return false;
      if (next == TextReader::Next::end) break;
      const std::size_t i = index_of(key);
      if (i == N) {
        if (!r.colon() || !r.skip_value()) return false;
        continue;
      }
      if (seen[i]) return r.fail_deferred(duplicate_field(keys[i]));
      seen[i] = true;
      if (!r.colon() || !text_field_at(i, r, out, std::make_index_sequence<N>{})) return false;
    }
    std::string error;
    if (!settle_missing(seen, out, error, std::make_index_sequence<N>{})) {
      return r.fail_deferred(std::move(error));
    }
    return true;
  }

  // After an object: absent optional fields become none, absent defaulted
  // fields keep their initial value, the first absent required field fails.
  template <std::size_t... Is>
  static bool settle_missing(const std::array<bool, N>& seen, T& out, std::string& error,
                             std::index_sequence<Is...>) {
    return (settle_one<Is>(seen[Is], out, error) && ...);
  }
  template <std::size_t I>
  static bool settle_one(bool seen, T& out, std::string& error) {
    if (seen) return true;
    constexpr auto f = std::get<I>(R::fields);
    using M = typename decltype(f)::member_type;
    if (f.flags & field_defaulted) return true;
    if constexpr (detail::is_optional_v<M>) {
      (out.*(f.member)).reset();
      return true;
    } else {
      error = missing_field(f.key);
      return false;
    }
  }

  // ---- from a value
  static bool read(const Json& v, T& out, std::string& error) {
    if (v.is_object()) {
      std::array<bool, N> seen{};
      for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
        const std::size_t i = index_of(key);
        if (i == N) continue;
        seen[i] = true;
        if (!value_field_at(i, value, out, error, std::make_index_sequence<N>{})) return false;
      }
      return settle_missing(seen, out, error, std::make_index_sequence<N>{});
    }
    if (v.is_array()) {
      const auto& a = v.get_ref<const Json::array_t&>();
      if (!value_seq(a, out, error, std::make_index_sequence<N>{})) return false;
      if (a.size() > N) {
        error = invalid_length(a.size(), expect::fewer_in_array);
        return false;
      }
      return true;
    }
    error = invalid_type_of(v, expected());
    return false;
  }

  template <std::size_t... Is>
  static bool value_field_at(std::size_t i, const Json& v, T& out, std::string& error,
                             std::index_sequence<Is...>) {
    bool ok = true;
    (void)((i == Is ? (ok = value_field<Is>(v, out, error), true) : false) || ...);
    return ok;
  }
  template <std::size_t I>
  static bool value_field(const Json& v, T& out, std::string& error) {
    constexpr auto f = std::get<I>(R::fields);
    using M = typename decltype(f)::member_type;
    return Codec<M>::read(v, out.*(f.member), error);
  }

  template <std::size_t... Is>
  static bool value_seq(const Json::array_t& a, T& out, std::string& error,
                        std::index_sequence<Is...>) {
    return (value_seq_field<Is>(a, out, error) && ...);
  }
  template <std::size_t I>
  static bool value_seq_field(const Json::array_t& a, T& out, std::string& error) {
    constexpr auto f = std::get<I>(R::fields);
    if (I >= a.size()) {
      if (f.flags & field_defaulted) return true;
      error = invalid_length(I, expected_length());
      return false;
    }
    return value_field<I>(a[I], out, error);
  }

  // ---- writer
  static Json write(const T& v) {
    Json j = Json::object();
    auto& o = j.get_ref<Json::object_t&>();
    o.reserve(N);
    std::apply([&](const auto&... f) { (write_field(o, f, v), ...); }, R::fields);
    return j;
  }
  template <class F>
  static void write_field(Json::object_t& o, const F& f, const T& v) {
    using M = typename F::member_type;
    const M& m = v.*(f.member);
    if constexpr (detail::is_optional_v<M>) {
      if ((f.flags & field_omit_none) && !m) return;
    }
    o.emplace_back(std::string(f.key), Codec<M>::write(m));
  }
};

template <enum_type E>
struct Codec<E> {
  static constexpr std::size_t N = std::size(Enum<E>::variants);

  static bool read(TextReader& r, E& out) {
    std::size_t index = 0;
    if (!r.read_unit_variant(detail::variant_names<E>, index)) return false;
    out = Enum<E>::variants[index].value;
    return true;
  }
  static bool read(const Json& v, E& out, std::string& error) {
    const std::string* name = nullptr;
    const Json* content = nullptr;
    if (v.is_string()) {
      name = &v.get_ref<const std::string&>();
    } else if (v.is_object()) {
      const auto& o = v.get_ref<const Json::object_t&>();
      if (o.size() != 1) {
        error = invalid_value(found_map, expect::single_key_map);
        return false;
      }
      name = &o.front().first;
      content = &o.front().second;
    } else {
      error = invalid_type_of(v, expect::string_or_map);
      return false;
    }
    const auto found = enum_from_name<E>(*name);
    if (!found) {
      error = unknown_variant(*name, detail::variant_names<E>);
      return false;
    }
    if (content != nullptr && !content->is_null()) {
      error = invalid_type_of(*content, expect::unit_variant);
      return false;
    }
    out = *found;
    return true;
  }
  static Json write(E v) { return Json(std::string(enum_name(v))); }
};

template <enum_type E>
std::string_view enum_name(E value) noexcept {
  for (const auto& variant : Enum<E>::variants) {
    if (variant.value == value) return variant.name;
  }
  return {};
}

template <enum_type E>
std::optional<E> enum_from_name(std::string_view name) noexcept {
  for (const auto& variant : Enum<E>::variants) {
    if (variant.name == name) return variant.value;
  }
  return std::nullopt;
}

template <enum_type E>
constexpr std::span<const std::string_view> enum_names() noexcept {
  return detail::variant_names<E>;
}

template <class T>
Result<T> from_text(std::string_view text) {
  TextReader reader(text);
  T value{};
  if (!Codec<T>::read(reader, value) || !reader.finish()) {
    reader.fix_position();
    return fail(reader.error());
  }
  return value;
}

template <class T>
Result<T> from_value(const Json& value) {
  T out{};
  std::string error;
  if (!Codec<T>::read(value, out, error)) return fail(std::move(error));
  return out;
}

template <class T>
Json to_json(const T& value) {
  return Codec<T>::write(value);
}

}  // namespace vp::json
