/*
 * Rebuilds a document tree from JSON by recursive descent, with one set of rules for JSON text and
 * for a value already in memory. IrReader is a template over its source, either TextReader or
 * ValueCursor, and the parse functions at the end differ just in source and starting method. A
 * node picks its payload reader by kind, and payloads lead back into node and element, with a
 * depth count handed down that limits nesting. A false return means failure, and the message stays
 * with the source until from_text or from_value turns it into a failed Result. Keys may come in
 * either order, so a payload met before its kind is held and then read by a second IrReader in
 * buffered mode, which accepts a few more forms.
 */
#include "document/ir_reader.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/json_reader.hpp"
#include "base/value_cursor.hpp"
#include "document/ir_kind_fields.hpp"
#include "document/ir_writer.hpp"

namespace vp::document {
namespace {

namespace jk = vp::json;
using jk::Number;
using jk::TextReader;
using jk::ValueCursor;
using Next = TextReader::Next;

constexpr std::string_view kNodeExpected = "adjacently tagged enum KvzIrNode";
constexpr std::string_view kUuidExpected = "a formatted UUID string";
constexpr std::string_view kTwoInSequence = "2 elements in sequence";
constexpr std::string_view kNodeFileExpected = "a node file object";

// The number of members in the object about to be read, or -1 when it can't be known in advance,
// as with text that is still being scanned. Callers must treat -1 as unknown, not as empty.
std::ptrdiff_t object_size(const TextReader&) { return -1; }
std::ptrdiff_t object_size(const ValueCursor& c) { return c.object_size(); }
// Room to reserve for the items of the array about to be read (0: unknown).
std::size_t array_size(const TextReader&) { return 0; }
std::size_t array_size(const ValueCursor& c) { return c.array_size(); }

// A payload met before the node's kind: kept as a value until the kind is
// known, then read in buffered mode.
struct Held {
  // Filled just for text input, where the payload has to be parsed into a value of its own.
  Json storage;
  // Points into storage or into the caller's tree, and null means no payload has been met yet.
  // Because it may point into this same object, a filled Held must not be copied or moved.
  Json* value = nullptr;
};
bool hold(TextReader& r, Held& h) {
  if (!r.read_json(h.storage)) return false;
  h.value = &h.storage;
  return true;
}
// The value already exists in memory, so its address is enough and nothing is copied. The tree
// must outlive the Held.
bool hold(ValueCursor& c, Held& h) {
  h.value = c.current();
  return true;
}

bool is_number_start(int c) { return c == '-' || (c >= '0' && c <= '9'); }

// Narrows a parsed number to I, or fills error and leaves out untouched. A number classed as
// floating is refused whatever its value. For an 8-bit unsigned I, 255 passes, 256 exceeds the
// maximum, and -1 is below the minimum of 0.
template <class I>
bool integer_in_range(const Number& n, I& out, std::string& error) {
  constexpr std::string_view name = jk::integer_name<I>();
  switch (n.kind) {
    case Number::Kind::floating:
      error = jk::invalid_type(jk::found_float(n.f), name);
      return false;
    case Number::Kind::unsigned_int:
      // Compared as 64-bit unsigned before the cast, since casting first would wrap 256 to 0 in an
      // 8-bit type and hide the overflow.
      if (n.u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
        error = jk::invalid_value(jk::found_unsigned(n.u), name);
        return false;
      }
      out = static_cast<I>(n.u);
      return true;
    case Number::Kind::signed_int:
      if (n.i < static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
        error = jk::invalid_value(jk::found_signed(n.i), name);
        return false;
      }
      out = static_cast<I>(n.i);
      return true;
  }
  return false;
}

// Returns N, one past the last valid index, when the key is unknown, so callers must test for it
// before indexing.
template <std::size_t N>
std::size_t index_of(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (keys[i] == key) return i;
  }
  return N;
}

// Built on first use and kept for the life of the program, so the returned reference stays valid
// for the messages that use it. The three functions after it work the same way.
const std::string& element_expected() {
  static const std::string text = jk::struct_expected("KvzIrElement");
  return text;
}
const std::string& element_length() {
  static const std::string text = jk::struct_length_expected("KvzIrElement", 2);
  return text;
}
const std::string& attributes_expected() {
  static const std::string text = jk::struct_expected("KvzIrAttributes");
  return text;
}
const std::string& attributes_length() {
  static const std::string text = jk::struct_length_expected("KvzIrAttributes", 2);
  return text;
}

// "struct variant KvzIrNode::{variant}" for each kind, made once.
const std::string& struct_variant_expected(KvzIrKind kind) {
  // Filled by casting 0 to kKindCount - 1 to kinds and read back through ir_kind_index, so the two
  // numberings must agree. A gap or reordering in one of them would put the wrong variant name in
  // messages.
  static const std::array<std::string, kKindCount> texts = [] {
    std::array<std::string, kKindCount> all;
    for (std::size_t i = 0; i < kKindCount; ++i) {
      all[i] =
          fmt::format("struct variant KvzIrNode::{}", ir_kind_variant(static_cast<KvzIrKind>(i)));
    }
    return all;
  }();
  return texts[ir_kind_index(kind)];
}

// Reads one tree from source R, which it refers to but does not own. The out parameters have
// meaning just when a method returns true, as a failure may leave them partly filled.
template <class R>
class IrReader {
 public:
  IrReader(R& r, bool buffered) : r_(r), buffered_(buffered) {}

  // Accepts {"type", "data"} or [kind, payload]. The depth passed in is the level of this object
  // or array itself. For a node at depth 1 whose payload is a node list, the list is at depth 2
  // and its nodes at depth 3.
  bool node(KvzIrNode& out, std::size_t depth) {
    const int c = r_.peek();
    if (c == '{') {
      if (!r_.begin_map(kNodeExpected)) return false;
      // The depth is checked before any member is read, so too deep a tree stops before the
      // recursion goes on. The outcome goes through end_map, which therefore sees success and
      // failure alike.
      const bool ok = deeper(depth) && node_members(out, depth, nullptr);
      return r_.end_map(ok);
    }
    if (c == '[') {
      if (!r_.begin_seq(kNodeExpected)) return false;
      const bool ok = deeper(depth) && node_array(out, depth);
      return r_.end_seq(ok);
    }
    return r_.invalid_type(kNodeExpected);
  }

  bool element(KvzIrElement& out, std::size_t depth) {
    const int c = r_.peek();
    if (c == '{') {
      if (!r_.begin_map(element_expected())) return false;
      const bool ok = deeper(depth) && element_members(out, depth, nullptr);
      return r_.end_map(ok);
    }
    if (c == '[') {
      if (!r_.begin_seq(element_expected())) return false;
      const bool ok = deeper(depth) && element_array(out, depth);
      return r_.end_seq(ok);
    }
    return r_.invalid_type(element_expected());
  }

  // A node file's content: a bare node, or an element whose node is taken.
  bool content(KvzIrNode& out) {
    if (r_.peek() != '{') return node(out, 1);
    if (!r_.begin_map(kNodeExpected)) return false;
    bool decided = false;
    // Skips members until one key settles whether this is a node or an element, then hands that
    // key and the rest of the object to the matching member reader. With {"x": 1, "node": …}, "x"
    // is skipped and "node" chooses an element, so a "type" that came later would be skipped as
    // unknown.
    bool ok = deeper(1) && each_member([&](std::string_view key, bool& stop) {
                if (key == "type" || key == "data") {
                  // The key is a view obtained from the reader, so it is copied before reading
                  // goes on. The copy lives until node_members returns, as its pending pointer
                  // requires.
                  const std::string pending(key);
                  stop = decided = true;
                  return node_members(out, 1, &pending);
                }
                if (key == "attributes" || key == "node") {
                  const std::string pending(key);
                  stop = decided = true;
                  KvzIrElement element;
                  if (!element_members(element, 1, &pending)) return false;
                  out = std::move(element.node);
                  return true;
                }
                return r_.colon() && r_.skip_value();
              });
    if (ok && !decided) ok = r_.fail_deferred(jk::missing_field("type"));
    return r_.end_map(ok);
  }

  // A whole node file {"id", "format_version", "content"}: its content, the
  // other members skipped. Of a key given twice the last value counts, as in
  // the JSON reader's tree.
  bool node_file(KvzIrNode& out) {
    if (!r_.begin_map(kNodeFileExpected)) return false;
    bool found = false;
    bool ok = each_member([&](std::string_view key, bool&) {
      if (key != "content") return r_.colon() && r_.skip_value();
      found = true;
      return r_.colon() && content(out);
    });
    if (ok && !found) ok = r_.fail_deferred(jk::missing_field("content"));
    return r_.end_map(ok);
  }

  // Walks the members of the open object: `member(key, stop)` reads one
  // member after its key, its colon included, and sets `stop` to leave the
  // rest for the caller.
  template <class F>
  bool each_member(F&& member) {
    for (bool stop = false; !stop;) {
      std::string_view key;
      const Next n = r_.next_key(key);
      if (n == Next::fail) return false;
      if (n == Next::end) return true;
      if (!member(key, stop)) return false;
    }
    return true;
  }

  // Reads the value of "data" in the form its kind calls for. The node is made after the payload
  // has been read completely, so out is not replaced by a half-read payload here.
  bool payload(KvzIrKind kind, KvzIrNode& out, std::size_t depth) {
    switch (ir_kind_payload_form(kind)) {
      case PayloadForm::Elements: {
        ElementList list;
        if (!element_list(list, depth)) return false;
        out = KvzIrNode::make(kind, std::move(list));
        return true;
      }
      case PayloadForm::Nodes: {
        NodeList list;
        if (!node_list(list, depth)) return false;
        out = KvzIrNode::make(kind, std::move(list));
        return true;
      }
      case PayloadForm::Text: {
        std::string text;
        if (!r_.read_string(text)) return false;
        out = KvzIrNode::make(kind, std::move(text));
        return true;
      }
      // The inner node is the payload itself, with no list around it, so it takes the payload's
      // own depth.
      case PayloadForm::OneNode: {
        KvzIrNode inner;
        if (!node(inner, depth)) return false;
        out = KvzIrNode::make(kind, Owned<KvzIrNode>(std::move(inner)));
        return true;
      }
      case PayloadForm::None: {
        // Three outcomes: negative is a read failure, 0 means something other than null stands
        // here, and anything else means null was taken.
        const int null = r_.take_null();
        if (null < 0) return false;
        if (null == 0)
          return r_.invalid_type(fmt::format("unit variant KvzIrNode::{}", ir_kind_variant(kind)));
        out = KvzIrNode::make(kind, std::monostate{});
        return true;
      }
      case PayloadForm::Fields:
        return fields(kind, out, depth);
    }
    return false;
  }

 private:
  // A depth equal to kMaxContentDepth still passes, and one more fails. As every nested level here
  // is a nested call, this also bounds the stack that reading needs.
  bool deeper(std::size_t depth) {
    if (depth > kMaxContentDepth) return r_.fail_here(std::string(kDepthLimitText));
    return true;
  }

  // Calls `read(i)` for each member whose key is keys[i], after its colon;
  // other members are skipped unread and a key given twice is refused.
  // `pending` is a key already taken from the reader by the caller.
  template <std::size_t N, class F>
  bool members(const std::array<std::string_view, N>& keys, std::array<bool, N>& seen,
               const std::string* pending, F&& read) {
    for (bool first = true;; first = false) {
      std::string_view key;
      // The caller has already consumed this key but not its colon, so the first round starts from
      // it and goes through the same lookup, duplicate check and colon as the others.
      if (first && pending != nullptr) {
        key = *pending;
      } else {
        const Next n = r_.next_key(key);
        if (n == Next::fail) return false;
        if (n == Next::end) return true;
      }
      const std::size_t i = index_of(keys, key);
      if (i == N) {
        if (!r_.colon() || !r_.skip_value()) return false;
        continue;
      }
      // Checked before the value is read, so a repeat can't overwrite what the first one stored.
      // Unknown keys have no slot in seen, so this loop does not count their repeats.
      if (seen[i]) return r_.fail_deferred(jk::duplicate_field(keys[i]));
      seen[i] = true;
      if (!r_.colon() || !read(i)) return false;
    }
  }

  // Reports the first missing key in the order of keys, not in the order of the input, so the
  // message does not depend on how the members were arranged.
  template <std::size_t N>
  bool require_all(const std::array<std::string_view, N>& keys, const std::array<bool, N>& seen) {
    for (std::size_t i = 0; i < N; ++i) {
      if (!seen[i]) return r_.fail_deferred(jk::missing_field(keys[i]));
    }
    return true;
  }

  bool node_members(KvzIrNode& out, std::size_t depth, const std::string* pending) {
    static constexpr std::array<std::string_view, 2> keys = {"type", "data"};
    std::array<bool, 2> seen{};
    // Root is just a starting value. It can't reach a node, because the payload is read once
    // "type" has been seen and a missing "type" fails.
    KvzIrKind kind = KvzIrKind::Root;
    Held held;
    // With "type" first, the payload is read straight from the source. With "data" first, it is
    // held, and reading the kind then triggers buffered_payload. A failed kind ends the loop, so
    // when seen[0] is set at "data" the kind is valid.
    const bool ok = members(keys, seen, pending, [&](std::size_t i) {
      if (i == 0) {
        if (!kind_value(kind, depth + 1)) return false;
        if (held.value != nullptr) return buffered_payload(kind, held, out, depth + 1);
        return true;
      }
      if (seen[0]) return payload(kind, out, depth + 1);
      return hold(r_, held);
    });
    if (!ok) return false;
    if (!seen[0]) return r_.fail_deferred(jk::missing_field("type"));
    if (!seen[1]) {
      // These two kinds may leave out "data", so the kind alone makes a complete node. For other
      // kinds, even an empty payload must be written.
      if (kind == KvzIrKind::PageBreak || kind == KvzIrKind::Rule) {
        out = KvzIrNode::make(kind, std::monostate{});
        return true;
      }
      return r_.fail_deferred(jk::missing_field("data"));
    }
    return true;
  }

  // A payload that stood before "type", read in buffered mode. Its failure
  // is placed where reading stopped: just after the kind.
  bool buffered_payload(KvzIrKind kind, Held& held, KvzIrNode& out, std::size_t depth) {
    // The depth carries on from the outer reader, so putting "data" first does not gain extra
    // nesting. Buffered mode covers the whole held subtree, as the inner reader also reads its
    // nested nodes. The cursor's message is copied to the outer reader, because the caller looks
    // for the error there.
    ValueCursor cursor(*held.value);
    IrReader<ValueCursor> inner(cursor, true);
    if (!inner.payload(kind, out, depth)) return r_.fail_here(cursor.error_message());
    return true;
  }

  // The positional form needs both items for every kind. A PageBreak or Rule, which may omit
  // "data" as an object, must give null as the second item here.
  bool node_array(KvzIrNode& out, std::size_t depth) {
    Next n = r_.next_element();
    if (n == Next::fail) return false;
    if (n == Next::end) return r_.fail_deferred(jk::invalid_length(0, kNodeExpected));
    KvzIrKind kind = KvzIrKind::Root;
    if (!array_kind(kind)) return false;
    n = r_.next_element();
    if (n == Next::fail) return false;
    if (n == Next::end) return r_.fail_deferred(jk::invalid_length(1, kNodeExpected));
    if (!payload(kind, out, depth + 1)) return false;
    return no_more_items(2);
  }

  // After the items a two-item form takes: more are refused with the length
  // of the whole array.
  bool no_more_items(std::size_t taken) {
    Next n = r_.next_element();
    if (n == Next::fail) return false;
    if (n == Next::end) return true;
    // Counts on to the end so that the message can name the full length. For an array of four,
    // taken is 2, the item just found makes 3 and the next makes 4.
    std::size_t count = taken;
    while (n == Next::item) {
      ++count;
      if (!r_.skip_value()) return false;
      n = r_.next_element();
    }
    if (n == Next::fail) return false;
    return r_.fail_deferred(
        jk::invalid_length(count, buffered_ ? kTwoInSequence : jk::expect::fewer_in_array));
  }

  // The kind as first item of an array: a name, or in buffered mode also its non-negative index.
  // The one-member object that "type" allows is refused here.
  bool array_kind(KvzIrKind& kind) {
    const int c = r_.peek();
    if (c == '"') {
      std::string name;
      if (!r_.read_string(name, jk::expect::variant_identifier)) return false;
      auto found = ir_kind_from_name(name);
      if (!found) return r_.fail_here(std::move(found.error()));
      kind = *found;
      return true;
    }
    if (buffered_ && is_number_start(c)) {
      Number n;
      if (!r_.read_number(n, jk::expect::variant_identifier)) return false;
      if (n.kind != Number::Kind::unsigned_int) {
        return r_.fail_here(jk::invalid_type(n.describe(), jk::expect::variant_identifier));
      }
      auto found = ir_kind_from_index(n.u);
      if (!found) return r_.fail_here(std::move(found.error()));
      kind = *found;
      return true;
    }
    return r_.invalid_type(jk::expect::variant_identifier);
  }

  bool kind_value(KvzIrKind& kind, std::size_t depth) {
    return unit_variant(kind, depth, &ir_kind_from_name);
  }

  // A kind or a feature: its name as a string, or an object whose single
  // member is named by it and holds null (or, in buffered mode, {}).
  template <class E>
  bool unit_variant(E& out, std::size_t depth, Result<E> (*from_name)(std::string_view)) {
    const int c = r_.peek();
    if (c == '"') {
      std::string name;
      if (!r_.read_string(name, jk::expect::string_or_map)) return false;
      auto found = from_name(name);
      if (!found) return r_.fail_here(std::move(found.error()));
      out = *found;
      return true;
    }
    if (c != '{') return r_.invalid_type(jk::expect::string_or_map);
    // Asked before begin_map, while the object itself is still the current value.
    const std::ptrdiff_t size = object_size(r_);
    if (!r_.begin_map(jk::expect::string_or_map)) return false;
    const bool ok = deeper(depth) && unit_variant_members(out, depth, size, from_name);
    return r_.end_map(ok);
  }

  template <class E>
  bool unit_variant_members(E& out, std::size_t depth, std::ptrdiff_t size,
                            Result<E> (*from_name)(std::string_view)) {
    // One message serves for no members and for more than one. An in-memory object is refused by
    // its size at once, while for text the same error appears on reaching the end or a second key.
    const std::string single = jk::invalid_value(jk::found_map, jk::expect::single_key_map);
    // An in-memory object shows its size before any member is read.
    if (size >= 0 && size != 1) return r_.fail_here(single);
    std::string_view key;
    Next n = r_.next_key(key);
    if (n == Next::fail) return false;
    if (n == Next::end) return r_.fail_deferred(single);
    // Resolved before the next next_key call reuses the key variable. The result waits in found,
    // and out is set at the very end, once no second member has turned up.
    auto found = from_name(key);
    if (!found) return r_.fail_here(std::move(found.error()));
    if (!r_.colon()) return false;
    const int null = r_.take_null();
    if (null < 0) return false;
    if (null == 0) {
      // The empty object stands in for null in buffered mode alone. Its size is tested first, so
      // the next_key below is expected to report the end straight away.
      if (!(buffered_ && r_.peek() == '{' && object_size(r_) == 0))
        return r_.invalid_type(jk::expect::unit);
      if (!r_.begin_map(jk::expect::unit)) return false;
      bool ok = deeper(depth + 1);
      if (ok) {
        std::string_view inner;
        ok = r_.next_key(inner) == Next::end;
      }
      if (!r_.end_map(ok)) return false;
    }
    n = r_.next_key(key);
    if (n == Next::fail) return false;
    if (n == Next::item) return r_.fail_deferred(single);
    out = *found;
    return true;
  }

  // Reads each item directly into its final place in the list. On failure the list keeps the items
  // read so far, and the callers drop it by returning false.
  bool node_list(NodeList& list, std::size_t depth) {
    list.reserve(array_size(r_));
    if (!r_.begin_seq(jk::expect::sequence)) return false;
    // The list takes one level and its items the next, which is why nodes are read with depth + 1.
    bool ok = deeper(depth);
    while (ok) {
      const Next n = r_.next_element();
      if (n == Next::end) break;
      if (n == Next::fail) {
        ok = false;
        break;
      }
      list.emplace_back();
      ok = node(list.back(), depth + 1);
    }
    return r_.end_seq(ok);
  }

  bool element_list(ElementList& list, std::size_t depth) {
    list.reserve(array_size(r_));
    if (!r_.begin_seq(jk::expect::sequence)) return false;
    bool ok = deeper(depth);
    while (ok) {
      const Next n = r_.next_element();
      if (n == Next::end) break;
      if (n == Next::fail) {
        ok = false;
        break;
      }
      list.emplace_back();
      ok = element(list.back(), depth + 1);
    }
    return r_.end_seq(ok);
  }

  bool element_members(KvzIrElement& out, std::size_t depth, const std::string* pending) {
    static constexpr std::array<std::string_view, 2> keys = {"attributes", "node"};
    std::array<bool, 2> seen{};
    const bool ok = members(keys, seen, pending, [&](std::size_t i) {
      // Both parts sit one level below the element, whichever comes first. Neither depends on the
      // other, so nothing has to be held as it is for a node.
      return i == 0 ? attributes(out.attributes, depth + 1) : node(out.node, depth + 1);
    });
    if (!ok) return false;
    // Fresh attributes are made just when the member is absent, so reading the same input twice
    // gives different ids. Attributes that are present but lack an "id" fail instead.
    if (!seen[0]) out.attributes = KvzIrAttributes::fresh();
    if (!seen[1]) return r_.fail_deferred(jk::missing_field("node"));
    return true;
  }

  // Attributes can't be left out by position: the first item is read as attributes, so a lone node
  // in an array is not taken for an element. An empty array and one with a single item both fail
  // with length 1.
  bool element_array(KvzIrElement& out, std::size_t depth) {
    Next n = r_.next_element();
    if (n == Next::fail) return false;
    if (n == Next::end) {
      out.attributes = KvzIrAttributes::fresh();
      return r_.fail_deferred(jk::invalid_length(1, element_length()));
    }
    if (!attributes(out.attributes, depth + 1)) return false;
    n = r_.next_element();
    if (n == Next::fail) return false;
    if (n == Next::end) return r_.fail_deferred(jk::invalid_length(1, element_length()));
    if (!node(out.node, depth + 1)) return false;
    return no_more_items(2);
  }

  // Takes an object or the array [id, extra]. In both forms "id" is required, and "extra" may be
  // missing, which leaves the map as it was in out.
  bool attributes(KvzIrAttributes& out, std::size_t depth) {
    const int c = r_.peek();
    if (c == '{') {
      if (!r_.begin_map(attributes_expected())) return false;
      static constexpr std::array<std::string_view, 2> keys = {"id", "extra"};
      std::array<bool, 2> seen{};
      bool ok = deeper(depth) && members(keys, seen, nullptr, [&](std::size_t i) {
                  return i == 0 ? uuid(out.id) : extra(out.extra, depth + 1);
                });
      if (ok && !seen[0]) ok = r_.fail_deferred(jk::missing_field("id"));
      return r_.end_map(ok);
    }
    if (c == '[') {
      if (!r_.begin_seq(attributes_expected())) return false;
      return r_.end_seq(deeper(depth) && attributes_array(out, depth));
    }
    return r_.invalid_type(attributes_expected());
  }

  bool attributes_array(KvzIrAttributes& out, std::size_t depth) {
    Next n = r_.next_element();
    if (n == Next::fail) return false;
    if (n == Next::end) return r_.fail_deferred(jk::invalid_length(0, attributes_length()));
    if (!uuid(out.id)) return false;
    n = r_.next_element();
    if (n == Next::fail) return false;
    if (n == Next::end) return true;
    if (!extra(out.extra, depth + 1)) return false;
    return no_more_items(2);
  }

  bool uuid(Uuid& out) {
    if (r_.peek() != '"') return r_.invalid_type(kUuidExpected);
    std::string text;
    if (!r_.read_string(text, kUuidExpected)) return false;
    auto parsed = parse_uuid(text);
    // The parser's reason is appended to a fixed prefix, so the message says both that the id
    // failed and why.
    if (!parsed) return r_.fail_here(std::string(kUuidParseFailed) + parsed.error());
    out = *parsed;
    return true;
  }

  // A flat map from string to string, where a value of another type fails. Entries are added to
  // out without clearing it first.
  bool extra(std::map<std::string, std::string>& out, std::size_t depth) {
    if (!r_.begin_map(jk::expect::map)) return false;
    bool ok = deeper(depth);
    while (ok) {
      std::string_view key_view;
      const Next n = r_.next_key(key_view);
      if (n == Next::end) break;
      if (n == Next::fail) {
        ok = false;
        break;
      }
      // Copied before the value is read, because the view comes from the reader and the reader is
      // about to move on.
      std::string key(key_view);
      std::string value;
      ok = r_.colon() && r_.read_string(value);
      // A repeated key that gets this far replaces the earlier value: "a" given as "1" and then
      // "2" leaves "2".
      if (ok) out.insert_or_assign(std::move(key), std::move(value));
    }
    return r_.end_map(ok);
  }

  // Two steps that can fail separately: the source checks that a number stands here, and
  // integer_in_range checks that it fits I.
  template <class I>
  bool integer(I& out) {
    Number n;
    if (!r_.read_number(n, jk::integer_name<I>())) return false;
    std::string error;
    if (!integer_in_range(n, out, error)) return r_.fail_here(std::move(error));
    return true;
  }

  bool feature(Feature& out, std::size_t depth) {
    return unit_variant(out, depth, &feature_from_name);
  }

  // The records of the fourteen kinds with fields.
  bool fields(KvzIrKind kind, KvzIrNode& out, std::size_t depth) {
    // Unlike nodes, elements and attributes, a record has no array form, so anything but an object
    // fails here.
    if (!r_.begin_map(struct_variant_expected(kind))) return false;
    const bool ok = deeper(depth) && field_members(kind, out, depth + 1);
    return r_.end_map(ok);
  }

  bool field_members(KvzIrKind kind, KvzIrNode& out, std::size_t depth) {
    // Turns the kind, known at run time, into its compile-time field declaration, so one body
    // serves all the records. The key at index i must belong to field i, since members finds the
    // index by name and with_field uses it to choose the member to fill.
    return with_kind_fields(kind, false, [&]<class Decl>(Decl) {
      static constexpr auto keys = field_names<Decl>();
      RecordOf<Decl> data;
      std::array<bool, keys.size()> seen{};
      const bool ok = members(keys, seen, nullptr, [&](std::size_t i) {
        return with_field<Decl>(i, [&](const auto& f) { return value(data.*f.member, depth); });
      });
      // Every declared field is required, so a default value left in data never ends up in a node.
      if (!ok || !require_all(keys, seen)) return false;
      out = KvzIrNode::make(kind, std::move(data));
      return true;
    });
  }

  // One field's value, by the type of its member.
  bool value(NodeList& out, std::size_t depth) { return node_list(out, depth); }
  // Read as an ordinary node list first. RubyBase then chooses its own form, holding a single text
  // node as plain text and keeping other lists as nodes.
  bool value(RubyBase& out, std::size_t depth) {
    NodeList list;
    if (!node_list(list, depth)) return false;
    out = RubyBase(std::move(list));
    return true;
  }
  bool value(ElementList& out, std::size_t depth) { return element_list(out, depth); }
  // Reads into the node that the default-made record already owns, so no second node is allocated
  // and moved in.
  bool value(Owned<KvzIrNode>& out, std::size_t depth) { return node(*out, depth); }
  bool value(std::string& out, std::size_t) { return r_.read_string(out); }
  bool value(Feature& out, std::size_t depth) { return feature(out, depth); }
  template <std::integral I>
  bool value(I& out, std::size_t) {
    return integer(out);
  }

  // Held by reference, so the source must outlive this reader and keeps the error after it.
  R& r_;
  // True just for the reader made in buffered_payload. A ValueCursor alone does not imply it:
  // from_value passes false, so a value in memory follows the same rules as text.
  bool buffered_;
};

// Reads from a value the caller owns and may take strings out of it, so the value should be
// treated as used up afterwards, even on failure.
template <class T, class F>
Result<T> from_value(Json& value, F&& read) {
  ValueCursor cursor(value);
  IrReader<ValueCursor> reader(cursor, false);
  T out;
  if (!read(reader, out)) return fail(cursor.error_message());
  return out;
}

template <class T, class F>
Result<T> from_text(std::string_view text, F&& read) {
  TextReader r(text);
  IrReader<TextReader> reader(r, false);
  T out;
  // finish runs just after a successful read and refuses anything but whitespace behind the value.
  // After a failed read it is skipped, so the first error is the one reported.
  if (!read(reader, out) || !r.finish()) return fail(r.error());
  return out;
}

}  // namespace

// Taken by value because reading consumes it. A caller that no longer needs its value can move it
// in and spare a deep copy.
Result<KvzIrNode> parse_ir_node(Json value) {
  return from_value<KvzIrNode>(value, [](auto& r, KvzIrNode& out) { return r.node(out, 1); });
}

Result<KvzIrElement> parse_ir_element(Json value) {
  return from_value<KvzIrElement>(value,
                                  [](auto& r, KvzIrElement& out) { return r.element(out, 1); });
}

Result<KvzIrNode> parse_ir_node_text(std::string_view text) {
  return from_text<KvzIrNode>(text, [](auto& r, KvzIrNode& out) { return r.node(out, 1); });
}

Result<KvzIrElement> parse_ir_element_text(std::string_view text) {
  return from_text<KvzIrElement>(text,
                                 [](auto& r, KvzIrElement& out) { return r.element(out, 1); });
}

// For input that may be a bare node or an element. parse_ir_node, by contrast, fails on an element
// object, which has no "type".
Result<KvzIrNode> parse_ir_content(Json value) {
  return from_value<KvzIrNode>(value, [](auto& r, KvzIrNode& out) { return r.content(out); });
}

Result<KvzIrNode> parse_ir_content_text(std::string_view text) {
  return from_text<KvzIrNode>(text, [](auto& r, KvzIrNode& out) { return r.content(out); });
}

Result<KvzIrNode> parse_node_file_content_text(std::string_view text) {
  return from_text<KvzIrNode>(text, [](auto& r, KvzIrNode& out) { return r.node_file(out); });
}

}  // namespace vp::document
