#pragma once

#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "huge_pages.h"
#include "json/escape.h"
#include "thresholds.h"

// A JSON text written at its exact size: the same code emits the document
// twice, once into a Measure and then into a Write over a buffer of the
// measured size, so a text of tens of MB is neither zeroed first nor copied
// as it grows. Texts of a MB or more (source contents of large bundles) are
// measured and escaped, or copied when already in written form, in pieces on
// the worker pool; the measure keeps the escaped length of each piece, so the
// write does not escape anything twice.

namespace core::json {

class Measure {
 public:
  void raw(std::string_view text) { size_ += text.size(); }
  void written(std::string_view body) { size_ += body.size() + 2; }
  void string(std::string_view text) {
    size_ += 2;
    if (text.size() < pool::kWriteTextBytes) {
      const std::size_t length = escapedLength(text);
      escapes_ = escapes_ || length != text.size();
      size_ += length;
    } else {
      measureLarge(text);
    }
  }

  std::size_t size() const { return size_; }
  // Whether any string measured is escaped; when none is, each is its own
  // written form.
  bool escapes() const { return escapes_; }
  // The escaped length of each piece of the large strings, in the order they came.
  const std::vector<std::vector<std::size_t>>& pieces() const { return pieces_; }

 private:
  void measureLarge(std::string_view text);

  std::size_t size_ = 0;
  bool escapes_ = false;
  std::vector<std::vector<std::size_t>> pieces_;
};

class Write {
 public:
  // `out` has room for what `measure` measured; the document must come the same.
  Write(char* out, const Measure& measure)
      : out_(out), pieces_(measure.pieces()), escapes_(measure.escapes()) {}

  void raw(std::string_view text) {
    std::memcpy(out_, text.data(), text.size());
    out_ += text.size();
  }
  void string(std::string_view text) {
    if (!escapes_) return written(text);
    *out_++ = '"';
    out_ = text.size() < pool::kWriteTextBytes ? writeEscaped(text, out_) : writeLarge(text);
    *out_++ = '"';
  }
  // A string already in written form (see json/unescape.h): copied as it is.
  void written(std::string_view body) {
    *out_++ = '"';
    if (body.size() < pool::kWriteTextBytes) {
      raw(body);
    } else {
      copyLarge(body);
    }
    *out_++ = '"';
  }

 private:
  char* writeLarge(std::string_view text);
  void copyLarge(std::string_view body);

  char* out_;
  const std::vector<std::vector<std::size_t>>& pieces_;
  std::size_t nextLarge_ = 0;
  const bool escapes_;
};

// `"key":` of an object member, after a comma unless it is the first.
template <class Sink>
void member(Sink& sink, std::string_view key, bool first = false) {
  sink.raw(first ? "\"" : ",\"");
  sink.raw(key);
  sink.raw("\":");
}

// An array of strings.
template <class Sink>
void strings(Sink& sink, std::span<const std::string> items) {
  sink.raw("[");
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) sink.raw(",");
    sink.string(items[i]);
  }
  sink.raw("]");
}

// An array of strings held in written form.
template <class Sink>
void writtenStrings(Sink& sink, std::span<const std::string> bodies) {
  sink.raw("[");
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (i > 0) sink.raw(",");
    sink.written(bodies[i]);
  }
  sink.raw("]");
}

// The text that `emit(sink)` emits, written at its measured size into
// `text`, replacing what it held (its storage is reused).
template <class Emit>
void writeMeasured(const Emit& emit, std::string& text) {
  Measure measure;
  emit(measure);
  const std::size_t size = measure.size();
  // The size measured, not the one handed to the writer: growing a text
  // that holds something, libstdc++ 12 hands over its new capacity.
  text.resize_and_overwrite(size, [&](char* buffer, std::size_t) {
    pool::adviseHugePages(buffer, size);
    Write write(buffer, measure);
    emit(write);
    return size;
  });
}

// As above into a new text.
template <class Emit>
std::string writeMeasured(const Emit& emit) {
  std::string text;
  writeMeasured(emit, text);
  return text;
}

}  // namespace core::json
