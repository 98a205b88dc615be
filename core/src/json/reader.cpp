#include "json/reader.h"

#include <algorithm>
#include <cstring>

#include "json/unescape.h"

namespace core::json {

std::unexpected<Fault> Reader::itemFault(int c, const Container& container) const {
  if (c < 0) return failAtEnd(container.eof);
  return failHere(container.expectedEnd);
}

std::unexpected<Fault> Reader::afterCommaFault(int c, const Container& container) const {
  if (c == container.close) return failHere(kTrailingComma);
  return failAtEnd(kEofValue);
}

std::unexpected<Fault> Reader::keyFault() const {
  return failHere(kKeyMustBeString);
}

Result<> Reader::readColon() {
  const int c = peek();
  if (c == ':') {
    ++pos_;
    return {};
  }
  if (c < 0) return failAtEnd(kEofObject);
  return failHere(kExpectedColon);
}

Result<> Reader::readEnd() {
  if (peek() >= 0) return failHere(kTrailingCharacters);
  return {};
}

// One string for all that is decoded, reserved once for all that is left of
// the text: decoding never makes a string longer, so the buffer never moves
// and the views into it stay valid.
std::string& Reader::arena() {
  if (arena_ == nullptr) {
    arena_ = &decoded_.emplace_front();
    // The first call comes with pos_ just after the opening quote of the string to decode. Later
    // strings lie further on in the text, so what is already decoded plus what is left to read
    // still fits.
    arena_->reserve(static_cast<std::size_t>(end_ - pos_));
  }
  return *arena_;
}

Result<std::string_view> Reader::readString() {
  const char* const start = ++pos_;
  // Most strings, keys and names above all, are plain ASCII up to their quote.
  const char* const plainEnd = findStringSpecial<NonAscii::Stop>(start, end_);
  if (plainEnd != end_ && *plainEnd == '"') {
    pos_ = plainEnd + 1;
    return std::string_view(start, static_cast<std::size_t>(plainEnd - start));
  }
  const auto stop = findQuoteOrEscape(plainEnd, end_);
  if (!stop) return std::unexpected(stop.error());
  if (**stop == '\\') return decodeString(start, *stop, unescape);
  pos_ = *stop + 1;
  return std::string_view(start, static_cast<std::size_t>(*stop - start));
}

Result<std::string_view> Reader::readWritten() {
  const char* const start = ++pos_;
  const auto stop = findRewrite(start, end_);
  if (!stop) return std::unexpected(stop.error());
  if (**stop == '\\') return decodeString(start, *stop, rewriteEscapes);
  pos_ = *stop + 1;
  return std::string_view(start, static_cast<std::size_t>(*stop - start));
}

// The rest of a string from the escape at `escape` on, through `kernel`;
// [start, escape) is copied as it is. It is decoded at the end of the arena.
Result<std::string_view> Reader::decodeString(const char* start, const char* escape,
                                              EscapeKernel kernel) {
  std::string& out = arena();
  const std::size_t first = out.size();
  Result<const char*> done;
  // What is left of the text bounds the result, and the arena's reserve
  // already holds that much.
  out.resize_and_overwrite(first + static_cast<std::size_t>(end_ - start),
                           [&](char* buffer, std::size_t) {
                             // Earlier strings keep their place below `first`, as views into them
                             // may still be in use.
                             char* written = buffer + first;
                             const auto plain = static_cast<std::size_t>(escape - start);
                             std::memcpy(written, start, plain);
                             written += plain;
                             done = kernel(escape, end_, written);
                             // On a fault the size goes back to `first`, which drops the
                             // half-decoded string.
                             return done ? static_cast<std::size_t>(written - buffer) : first;
                           });
  if (!done) return std::unexpected(std::move(done.error()));
  pos_ = *done;
  return std::string_view(out).substr(first);
}

Result<std::size_t> Reader::readKey(std::span<const std::string_view> keys) {
  const std::size_t kept = arena_ != nullptr ? arena_->size() : 0;
  const auto key = readString();
  if (!key) return std::unexpected(key.error());
  // The lookup must come before the arena is cut back, since the key may be a view into it.
  const auto index =
      static_cast<std::size_t>(std::find(keys.begin(), keys.end(), *key) - keys.begin());
  if (arena_ != nullptr) arena_->resize(kept);
  return index;
}

Result<> Reader::readLiteral(std::string_view word) {
  ++pos_;
  for (const char expected : word.substr(1)) {
    // A word cut short by the end of the text is a fault at the end, as for `nul`; a wrong letter
    // is a fault at that letter. What follows the word is left to the next step, so `nullx` is not
    // refused here.
    if (pos_ == end_) return failAtEnd(kEofValue);
    if (*pos_ != expected) return failHere(kExpectedIdent);
    ++pos_;
  }
  return {};
}

Result<bool> Reader::readNull() {
  const int c = peek();
  if (c < 0) return failAtEnd(kEofValue);
  if (c != 'n') return false;
  MORLIN_TRY(readLiteral("null"));
  return true;
}

Result<Number> Reader::readNumber() {
  const char* const start = pos_;
  const auto numberEnd = scanNumber(start, end_);
  if (!numberEnd) return std::unexpected(numberEnd.error());
  pos_ = *numberEnd;
  return evaluateNumber(std::string_view(start, static_cast<std::size_t>(pos_ - start)));
}

// Needs a byte at pos_, which it reads without an end check. A scalar is read in full first, so a
// syntax fault inside it is reported instead of the wrong type.
std::unexpected<Fault> Reader::wrongType(std::string_view expected) {
  std::string found;
  const char* at = pos_;
  switch (*pos_) {
    case 'n':
    case 't':
    case 'f': {
      const std::string_view word = *pos_ == 'n' ? "null" : *pos_ == 't' ? "true" : "false";
      if (auto read = readLiteral(word); !read) return std::unexpected(std::move(read.error()));
      found = word == "null" ? "null" : "boolean `" + std::string(word) + "`";
      at = pos_ - 1;
      break;
    }
    case '"': {
      const auto text = readString();
      if (!text) return std::unexpected(text.error());
      found = "string " + json::quoted(*text);
      at = pos_ - 1;
      break;
    }
    case '[':
      // Lists and objects are not read any further, so `at` stays on the opening bracket.
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default: {
      if (*pos_ != '-' && !isDigit(*pos_)) return failHere(kExpectedValue);
      const auto number = readNumber();
      if (!number) return std::unexpected(number.error());
      found = describe(*number);
      at = pos_ - 1;
    }
  }
  return fail(at, invalidType(found, expected));
}

Result<> Reader::skipString() {
  const auto after = skipStringBody(pos_ + 1, end_);
  if (!after) return std::unexpected(after.error());
  pos_ = *after;
  return {};
}

// A key of a skipped object (at its opening quote) and the colon after it.
Result<> Reader::skipKey() {
  MORLIN_TRY(skipString());
  return readColon();
}

// Each pass of the outer loop reads a scalar or opens a container; the inner loop then closes what
// is complete. For [1,{"a":2}] the stack grows to [ and {, and after the 2 both are popped in one
// run of the inner loop.
Result<> Reader::skipValue() {
  // An earlier call that ended in a fault may have left brackets behind.
  nesting_.clear();
  for (;;) {
    bool opened = false;
    const int c = peek();
    switch (c) {
      case -1:
        return failAtEnd(kEofValue);
      case '"':
        MORLIN_TRY(skipString());
        break;
      case 'n':
        MORLIN_TRY(readLiteral("null"));
        break;
      case 't':
        MORLIN_TRY(readLiteral("true"));
        break;
      case 'f':
        MORLIN_TRY(readLiteral("false"));
        break;
      case '[':
      case '{':
        ++pos_;
        nesting_.push_back(static_cast<char>(c));
        opened = true;
        break;
      default: {
        if (c != '-' && !isDigit(c)) return failHere(kExpectedValue);
        // Only the form is checked, so a number too large for a double, such as 1e999, passes when
        // it is skipped.
        const auto numberEnd = scanNumber(pos_, end_);
        if (!numberEnd) return std::unexpected(numberEnd.error());
        pos_ = *numberEnd;
      }
    }
    // Close the containers that are complete, then go on to the next item of
    // the innermost one that is not, if any.
    for (bool first = opened;; first = false) {
      // An empty stack means the outermost value is finished, which for a scalar is at once.
      if (nesting_.empty()) return {};
      const bool inList = nesting_.back() == '[';
      const auto follows = inList ? itemFollows(first, kList) : memberFollows(first);
      if (!follows) return std::unexpected(follows.error());
      if (*follows) {
        // The key and colon are read here so that the outer loop starts on the member's value,
        // just as it does on a list item.
        if (!inList) MORLIN_TRY(skipKey());
        break;
      }
      // The closing bracket was left unread by the check above. The container now counts as a
      // finished item of the one around it, so the next round asks for a comma or another closing
      // bracket.
      ++pos_;
      nesting_.pop_back();
    }
  }
}

}  // namespace core::json
