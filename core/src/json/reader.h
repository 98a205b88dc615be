#pragma once

#include <array>
#include <cstddef>
#include <forward_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/fault.h"
#include "json/number.h"
#include "json/scan.h"
#include "json/wording.h"

// A strict reader of one JSON text in a single forward pass: the steps that a
// reader of a particular document is made of. Values that the document does
// not need are checked as strictly as the rest but not stored, and their
// nesting is tracked on a stack of its own, so no input depth can exhaust the
// call stack.
//
// Faults are placed at the byte at which the reader decided: the offending
// byte of a syntax fault; the last byte of a wrongly typed scalar (closing
// quote, last digit, last letter), which had to be read to describe it; the
// opening bracket of a wrongly typed list or object. A fault at the end of the
// text sits just past its last byte.

namespace core::json {

// What closes an array or an object, and the words for a fault between items.
struct Container {
  char close;
  std::string_view eof;
  std::string_view expectedEnd;
};
inline constexpr Container kList{']', kEofList, kExpectedListEnd};
inline constexpr Container kObject{'}', kEofObject, kExpectedObjectEnd};

class Reader {
 public:
  // Strings that hold escapes are decoded into a string added to `decoded`,
  // which never moves once made: the views given out stay valid while
  // `decoded` and the text live.
  Reader(std::string_view text, std::forward_list<std::string>& decoded)
      : pos_(text.data()), end_(text.data() + text.size()), decoded_(decoded) {}

  // Skips whitespace; the next byte, or -1 at the end of the text.
  int peek() {
    while (pos_ != end_ && isWhitespace(*pos_)) ++pos_;
    return pos_ != end_ ? static_cast<unsigned char>(*pos_) : -1;
  }
  // Moves past the byte that peek gave.
  void advance() { ++pos_; }

  // Before an item of an array or object: true when an item follows, false
  // when the closing bracket is next (left unread). After the first item a
  // ',' must come.
  Result<bool> itemFollows(bool first, const Container& container) {
    int c = peek();
    if (c == container.close) return false;
    if (c >= 0) {
      if (first) return true;
      if (c == ',') {
        ++pos_;
        c = peek();
        if (c >= 0 && c != container.close) return true;
        return afterCommaFault(c, container);
      }
    }
    return itemFault(c, container);
  }
  // As itemFollows for an object, whose members start with a key: true with
  // the key's opening quote next.
  Result<bool> memberFollows(bool first) {
    auto follows = itemFollows(first, kObject);
    if (follows && *follows && *pos_ != '"') return keyFault();
    return follows;
  }
  Result<> readColon();

  // The string at the current byte, its opening quote. Without escapes the
  // result is a view into the text, otherwise into the decoded strings.
  Result<std::string_view> readString();
  // As readString, giving the string in written form (see json/unescape.h):
  // a view into the text when it is in that form already, as most are,
  // otherwise rewritten into the decoded strings.
  Result<std::string_view> readWritten();
  // The key at the current byte: its index among `keys`, or keys.size() when
  // it is none of them. A decoded key is not kept.
  Result<std::size_t> readKey(std::span<const std::string_view> keys);
  // `word` is null, true or false; its first letter is the current byte.
  Result<> readLiteral(std::string_view word);
  // Whether the value at the current byte is null, which is then read.
  Result<bool> readNull();
  // The number at the current byte ('-' or a digit), evaluated.
  Result<Number> readNumber();
  // Checks one whole value of any depth and moves past it.
  Result<> skipValue();

  // null, given as false, or an array, given as true once `item()` has read
  // each of its items (called with the item's first byte next). Any other
  // value is refused as not `expected`.
  template <class Item>
  Result<bool> readNullOrItems(std::string_view expected, Item&& item);

  // The members of the object whose '{' is next, up to its closing brace,
  // which is left next: the place of a refusal of what the object lacks.
  // Each key is looked up among `keys`. One of them that `counted(index)`
  // takes (it may refuse the key just read instead) is refused when it comes
  // again ("duplicate field `key`", at its closing quote), has its closing
  // quote kept in `places` and its value read by `member(index)`. Every other
  // value is checked and skipped.
  template <std::size_t N, class Counted, class Member>
  Result<> readMembers(const std::array<std::string_view, N>& keys,
                       std::array<const char*, N>& places, Counted&& counted, Member&& member);
  // As above with every key of `keys` counted.
  template <std::size_t N, class Member>
  Result<> readMembers(const std::array<std::string_view, N>& keys,
                       std::array<const char*, N>& places, Member&& member) {
    return readMembers(
        keys, places, [](std::size_t) -> Result<bool> { return true; },
        std::forward<Member>(member));
  }
  // Only whitespace may be left.
  Result<> readEnd();

  // Reads the value at the current byte only to describe it, and refuses it:
  // "invalid type: <what it is>, expected <expected>".
  std::unexpected<Fault> wrongType(std::string_view expected);

  std::unexpected<Fault> failHere(std::string_view description) const {
    return fail(pos_, std::string(description));
  }
  std::unexpected<Fault> failAtEnd(std::string_view description) const {
    return fail(end_, std::string(description));
  }
  // The last byte of the value just read, where a later refusal of it sits.
  const char* lastByte() const { return pos_ - 1; }
  // At the last byte of the value just read.
  std::unexpected<Fault> failAtLast(std::string description) const {
    return fail(pos_ - 1, std::move(description));
  }

 private:
  // The refusals of itemFollows: of the byte `c` where an item or the closing
  // bracket should be, and of the one after a comma.
  std::unexpected<Fault> itemFault(int c, const Container& container) const;
  std::unexpected<Fault> afterCommaFault(int c, const Container& container) const;
  // Of a member that does not start with a key.
  std::unexpected<Fault> keyFault() const;

  using EscapeKernel = Result<const char*> (*)(const char*, const char*, char*&);
  Result<std::string_view> decodeString(const char* start, const char* escape, EscapeKernel kernel);
  Result<> skipString();
  Result<> skipKey();
  std::string& arena();

  const char* pos_;
  const char* const end_;
  std::forward_list<std::string>& decoded_;
  std::string* arena_ = nullptr;
  // The open brackets of the value being skipped: held in the string itself
  // up to the depth that maps nest to.
  std::string nesting_;
};

template <class Item>
Result<bool> Reader::readNullOrItems(std::string_view expected, Item&& item) {
  const auto null = readNull();
  if (!null) return std::unexpected(null.error());
  if (*null) return false;
  if (peek() != '[') return wrongType(expected);
  ++pos_;
  for (bool first = true;; first = false) {
    const auto follows = itemFollows(first, kList);
    if (!follows) return std::unexpected(follows.error());
    if (!*follows) break;
    MORLIN_TRY(item());
  }
  ++pos_;
  return true;
}

template <std::size_t N, class Counted, class Member>
Result<> Reader::readMembers(const std::array<std::string_view, N>& keys,
                             std::array<const char*, N>& places, Counted&& counted,
                             Member&& member) {
  ++pos_;
  for (bool first = true;; first = false) {
    const auto follows = memberFollows(first);
    if (!follows) return std::unexpected(follows.error());
    if (!*follows) return {};
    const auto index = readKey(keys);
    if (!index) return std::unexpected(index.error());
    bool read = false;
    if (*index < N) {
      const auto taken = counted(*index);
      if (!taken) return std::unexpected(taken.error());
      read = *taken;
    }
    if (read && places[*index] != nullptr) return failAtLast(duplicateField(keys[*index]));
    if (read) places[*index] = lastByte();
    MORLIN_TRY(readColon());
    if (read) {
      MORLIN_TRY(member(*index));
    } else {
      MORLIN_TRY(skipValue());
    }
  }
}

}  // namespace core::json
