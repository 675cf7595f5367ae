#pragma once
// The export writers: one operation from a document root to the whole output
// text. Plain text writes the bare text, Aozora text writes Aozora Bunko
// notation, RTF writes a code-page-932 document for Japanese word processors.
// Ruby is written in the export's notation by each of them.
//
// Imported Aozora books keep some annotations as marker texts (the block forms
// of emphasis and side lines, font scales); the Aozora writer turns them back
// into the annotations they came from, the other writers into their own
// formatting or into nothing, so that no marker reaches a reader.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "document/ir_node.hpp"
#include "interchange/export/text_encoding.hpp"
#include "interchange/ruby/ruby_style.hpp"

namespace vp::interchange {

class Exporter {
 public:
  virtual ~Exporter() = default;
  // The whole output text (UTF-8) of a document root.
  virtual Result<std::string> render(const document::KvzIrNode& root) const = 0;
  // The same, and the line feeds of the text (ascending offsets) that an
  // imported book had alone among CR LF line ends, for with_crlf_line_ends.
  // Only Aozora text keeps them.
  virtual Result<std::string> render_with_bare_line_feeds(
      const document::KvzIrNode& root, std::vector<std::size_t>& bare_line_feeds) const {
    bare_line_feeds.clear();
    return render(root);
  }
};

// Plain text: ruby as base and reading in ASCII parentheses unless the export
// chose another notation.
// A gaiji whose note names its code point (U+XXXX) is that character where
// the encoding the text is written in holds it, its note elsewhere.
class PlainTextExporter final : public Exporter {
 public:
  explicit PlainTextExporter(RubyStyle style = RubyStyle::narou_parentheses_half,
                             OutputEncoding encoding = OutputEncoding::utf8)
      : style_(style), encoding_(encoding) {}
  Result<std::string> render(const document::KvzIrNode& root) const override;

 private:
  RubyStyle style_;
  OutputEncoding encoding_;
};

class AozoraExporter final : public Exporter {
 public:
  explicit AozoraExporter(RubyStyle style = RubyStyle::aozora) : style_(style) {}
  Result<std::string> render(const document::KvzIrNode& root) const override;
  Result<std::string> render_with_bare_line_feeds(
      const document::KvzIrNode& root, std::vector<std::size_t>& bare_line_feeds) const override;

 private:
  RubyStyle style_;
};

class RtfExporter final : public Exporter {
 public:
  explicit RtfExporter(RubyStyle style = RubyStyle::aozora) : style_(style) {}
  Result<std::string> render(const document::KvzIrNode& root) const override;

 private:
  RubyStyle style_;
};

// The writers behind render, appending to `out`.
void write_plain_text(const document::KvzIrNode& root, std::string& out, RubyStyle style,
                      OutputEncoding encoding = OutputEncoding::utf8);
void write_aozora_text(const document::KvzIrNode& root, std::string& out, RubyStyle style,
                       std::vector<std::size_t>* bare_line_feeds = nullptr);

// Every line feed of `text` as CR LF, but those at `bare_line_feeds`
// (ascending offsets) and those a CR already stands before.
std::string with_crlf_line_ends(std::string_view text,
                                std::span<const std::size_t> bare_line_feeds = {});
void write_rtf_body(const document::KvzIrNode& root, std::string& out, RubyStyle style);

// RTF text with every character outside ASCII as "\uN" (a signed 16-bit unit)
// followed by its code-page-932 bytes, or "?" where that code page has none;
// "\ucN" announces each change of the fallback length. Starts and ends in the
// "\uc1" state of the prologue.
std::string escape_rtf_text(std::string_view text);

// The exporter of a format id ("txt", "aozora", "rtf"; exact), or null. Without
// a chosen style each takes its own default; `encoding` is the one the text
// will be written in.
std::unique_ptr<Exporter> make_exporter(std::string_view format, std::optional<RubyStyle> style,
                                        OutputEncoding encoding = OutputEncoding::utf8);

}  // namespace vp::interchange
